// The weather of the game controller: what each weather switches, the thunder before the
// rain music, the full and dummy forms, the quotes, and low-end devices.
#include "WeatherFixture.h"
#include "engine/core/Log.h"
#include "game/environment/Subtitles.h"
#include "game/environment/WeatherHandler.h"
#include "game/services/LowMemoryHandler.h"
#include "engine/ui/Text.h"

using namespace engine;
using game::SoundManager;
using game::WeatherType;

// These tests drive the game controller's weather by direct calls, then compare the effect
// objects, the sun, the skybox and the log of started sounds. Most sound checks take a mark from
// PlayedTotal first, so that PlayedSince returns just what one action started. Run moves game time
// on, which matters for rain, whose music and effect come 2 s after its thunder. Later tests reach
// the same controller through trigger volumes and zones, and the last one uses a controller with
// nothing assigned.
TEST_F(WeatherTest, EachWeatherSwitchesItsEffectSunSkyAndMusic) {
    struct Row {
        WeatherType weather;
        GameObject* effect;
        bool sun;
        Material* sky;
        const char* music;
    };
    // The rows run in order on one controller, so each also checks that the weather before it was
    // cleared away. Rain is listed twice: it is entered once from wind and once from sunshine.
    const Row rows[] = {{WeatherType::Snow, snow, false, stormSky.get(), "BG_Snow"},
                        {WeatherType::Windy, wind, false, stormSky.get(), "BG_Wind"},
                        {WeatherType::Rain, rain, false, stormSky.get(), "BG_Rain"},
                        {WeatherType::Sunny, nullptr, true, daySky.get(), "BG_Sound"},
                        {WeatherType::Rain, rain, false, stormSky.get(), "BG_Rain"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.weather));
        gc->currentWeather = r.weather;
        gc->UpdateWeather(r.weather);
        // Rain needs this wait: 2.1 s just outlasts its 2 s of silence. The other weathers are
        // simply checked late.
        Run(2.1f);
        // Sunny has a null effect, which equals none of the three objects, so all of them must be
        // off in that row.
        for (GameObject* e : {rain, snow, wind}) EXPECT_EQ(e->ActiveSelf(), e == r.effect);
        EXPECT_EQ(sun->ActiveSelf(), r.sun);
        EXPECT_EQ(RenderSettings::skybox(), r.sky);
        EXPECT_EQ(Playing(), r.music);
        EXPECT_TRUE(Music()->loop);
    }
}

TEST_F(WeatherTest, RainIsAThunderClapAndTwoSecondsOfSilenceBeforeItsMusic) {
    uint64_t mark = SoundManager::PlayedTotal();
    gc->UpdateWeather(WeatherType::Rain);
    // The music, sun and sky change within the call itself; the rain object stays off until its
    // music starts.
    EXPECT_EQ(Playing(), "");
    EXPECT_FALSE(sun->ActiveSelf());
    EXPECT_EQ(RenderSettings::skybox(), stormSky.get());
    EXPECT_FALSE(rain->ActiveSelf());
    // The two end steps restart the day music, then the rain silences it and claps; a
    // weather of its own brings the next quote.
    EXPECT_EQ(PlayedSince(mark), (std::deque<std::string>{"BG_Sound", "BG_Sound", "ThunderSound", "quotes[0]"}));
    // 1.9 s and then 0.2 s more bracket the 2 s delay: still silent at 1.9 s, raining at 2.1 s.
    Run(1.9f);
    EXPECT_EQ(Playing(), "");
    EXPECT_FALSE(rain->ActiveSelf());
    Run(0.2f);
    EXPECT_EQ(Playing(), "BG_Rain");
    EXPECT_TRUE(rain->ActiveSelf());
}

TEST_F(WeatherTest, SnowOverRainRestartsTheDayMusicThenPlaysSnow) {
    gc->UpdateWeather(WeatherType::Rain);
    Run(2.1f);
    // Taken once the rain has settled, so its thunder, music and quote stay out of the list below.
    uint64_t mark = SoundManager::PlayedTotal();
    gc->UpdateWeather(WeatherType::Snow);
    EXPECT_FALSE(rain->ActiveSelf());
    EXPECT_TRUE(snow->ActiveSelf());
    // Snow has no thunder and no delay, so its music follows at once. Rain used up quotes[0],
    // which makes this quote quotes[1].
    EXPECT_EQ(PlayedSince(mark), (std::deque<std::string>{"BG_Sound", "BG_Sound", "BG_Snow", "quotes[1]"}));
    EXPECT_EQ(Playing(), "BG_Snow");
}

// Mended: a change of weather within the 2 s of silence used to start the rain music and
// the rain over the new weather.
TEST_F(WeatherTest, AWeatherChangeBeforeTheRainMusicCancelsIt) {
    gc->UpdateWeather(WeatherType::Rain);
    Run(1.0f);
    gc->UpdateWeather(WeatherType::Windy);
    // This ends 4 s after the rain was asked for, well past the 2 s at which its music was due.
    Run(3.0f);
    EXPECT_EQ(Playing(), "BG_Wind");
    EXPECT_FALSE(rain->ActiveSelf());
    EXPECT_TRUE(wind->ActiveSelf());
    // Rain applied twice starts its music once, 2 s after the latest clap.
    gc->UpdateWeather(WeatherType::Rain);
    Run(1.0f);
    gc->UpdateWeather(WeatherType::Rain);
    // The second clap comes 1 s after the first, and the mark follows it. After 1.5 s the first
    // clap is 2.5 s old, so silence proves its music was cancelled; 0.6 s later the second is 2.1
    // s old and the music starts once.
    uint64_t mark = SoundManager::PlayedTotal();
    Run(1.5f);
    EXPECT_TRUE(PlayedSince(mark).empty());
    Run(0.6f);
    EXPECT_EQ(PlayedSince(mark), (std::deque<std::string>{"BG_Rain"}));
}

TEST_F(WeatherTest, LowEndDevicesGetNoWeatherAtAll) {
    GameObject* lm = Make("LowMemory");
    lm->SetActive(false);
    auto* handler = lm->AddComponent<game::LowMemoryHandler>();
    game::LowMemoryHandler::instance = handler;
    handler->isLowEndDevice = true;
    // Both objects are set against what Sunny would do, so finding them unchanged shows that the
    // call was skipped, not that it had nothing to change.
    rain->SetActive(true);  // as a weather before left it
    sun->SetActive(false);
    uint64_t mark = SoundManager::PlayedTotal();
    for (WeatherType w : {WeatherType::Sunny, WeatherType::Snow, WeatherType::Rain}) gc->UpdateWeather(w);
    Run(2.5f);
    EXPECT_TRUE(rain->ActiveSelf());
    EXPECT_FALSE(snow->ActiveSelf());
    EXPECT_FALSE(sun->ActiveSelf());
    EXPECT_EQ(RenderSettings::skybox(), daySky.get());
    EXPECT_TRUE(PlayedSince(mark).empty());
    // The instance is static and would outlast this test, leaving later ones on a low-end device.
    game::LowMemoryHandler::instance = nullptr;
}

TEST_F(WeatherTest, VolumesShowTheFullOrDummyFormOfTheCurrentWeather) {
    GameObject* volume = Make("Volume");
    auto* shelter = volume->AddComponent<game::WeatherHandler>();
    // With WeatherCheck false the volume turns off the full form and leaves the dummy on; with
    // true it does the reverse. Wind has no dummy, so it just goes off.
    shelter->WeatherCheck = false;
    struct Row {
        WeatherType weather;
        bool rain, dummyRain, snow, dummySnow, wind;
    };
    // Everything starts on, so each row shows what the volume turned off.
    const Row rows[] = {{WeatherType::Rain, false, true, true, true, true},
                        {WeatherType::Snow, true, true, false, true, true},
                        {WeatherType::Windy, true, true, true, true, false},
                        {WeatherType::Sunny, true, true, true, true, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.weather));
        for (GameObject* g : {rain, dummyRain, snow, dummySnow, wind}) g->SetActive(true);
        gc->currentWeather = r.weather;
        shelter->OnTriggerEnter(Body(false));  // not the player: nothing
        EXPECT_TRUE(rain->ActiveSelf() && snow->ActiveSelf() && wind->ActiveSelf());
        shelter->OnTriggerEnter(Body(true));
        EXPECT_EQ(rain->ActiveSelf(), r.rain);
        EXPECT_EQ(dummyRain->ActiveSelf(), r.dummyRain);
        EXPECT_EQ(snow->ActiveSelf(), r.snow);
        EXPECT_EQ(dummySnow->ActiveSelf(), r.dummySnow);
        EXPECT_EQ(wind->ActiveSelf(), r.wind);
    }
    // The Sunny row turned nothing off, so rain and its dummy are both still on here, and only the
    // dummy may go.
    gc->currentWeather = WeatherType::Rain;
    shelter->WeatherCheck = true;
    shelter->OnTriggerEnter(Body(true));
    EXPECT_TRUE(rain->ActiveSelf());
    EXPECT_FALSE(dummyRain->ActiveSelf());
}

TEST_F(WeatherTest, AZoneChangesTheWeatherOnceForThePlayer) {
    auto* zone = Make("Zone")->AddComponent<game::WeatherZone>();
    zone->weather = WeatherType::Windy;
    zone->OnTriggerEnter(Body(false));
    EXPECT_EQ(gc->currentWeather, WeatherType::Sunny);
    zone->OnTriggerEnter(Body(true));
    EXPECT_EQ(gc->currentWeather, WeatherType::Windy);
    EXPECT_TRUE(wind->ActiveSelf());
    // Marked after the change to wind, so an empty list means that entering again restarts no
    // music and brings no quote.
    uint64_t mark = SoundManager::PlayedTotal();
    zone->OnTriggerEnter(Body(true));  // already windy
    EXPECT_TRUE(PlayedSince(mark).empty());
}

TEST_F(WeatherTest, QuotesPlayInOrderWrapAndDropWhileAVoiceOverPlays) {
    GameObject* holder = Make("Subtitles");
    holder->SetActive(false);
    auto* subs = holder->AddComponent<game::Subtitles>();
    GameObject* panel = Make("Panel");
    subs->panel = panel;
    subs->subtitleText = Make("Line")->AddComponent<ui::Text>();
    subs->quoteLines = {"first", "second", "third"};
    // Activated only after the panel, text and lines are set, so startup finds them in place.
    holder->SetActive(true);
    Frame();
    EXPECT_FALSE(panel->ActiveSelf());

    std::deque<std::string> heard;
    for (int i = 0; i < 4; ++i) {
        uint64_t mark = SoundManager::PlayedTotal();
        gc->PlayEnvVO();
        for (auto& s : PlayedSince(mark)) heard.push_back(s);
        if (i == 0) {
            EXPECT_TRUE(panel->ActiveSelf());
            EXPECT_EQ(subs->subtitleText->text, "first");
            // Asked again while it plays: dropped, but the next call skips to the third.
            gc->PlayEnvVO();
            EXPECT_EQ(subs->subtitleText->text, "first");
        }
        // Outlasts the quote and its subtitle, so the panel has closed and the next call is not
        // dropped.
        Run(table->quotes[0]->Length() + 3.6f);
        EXPECT_FALSE(panel->ActiveSelf());
    }
    // The count goes 0 to 1 with the first quote and to 2 with the dropped call, so the second
    // pass plays quotes[2]. It then wraps to quotes[0] and quotes[1], which leaves the count at 2.
    EXPECT_EQ(heard, (std::deque<std::string>{"quotes[0]", "quotes[2]", "quotes[0]", "quotes[1]"}));
    EXPECT_EQ(gc->count, 2);
}

// Mended: an empty quote list read its first entry.
TEST_F(WeatherTest, NoQuotesNoVoiceOver) {
    table->quotes.clear();
    gc->PlayEnvVO();
    EXPECT_EQ(gc->count, 0);
    EXPECT_FALSE(sm->_VOAudioSource->IsPlaying());
}

TEST_F(WeatherTest, AdjustRainHangsTheRainUnderTheMainCamera) {
    GameObject* camGo = Make("Camera");
    gc->MainCamera = camGo->AddComponent<Camera>();
    camGo->transform->SetPosition({3, 10, -2});
    rain->SetActive(true);
    gc->AdjustRain();
    EXPECT_FALSE(rain->ActiveSelf());
    EXPECT_EQ(rain->transform->Parent(), camGo->transform);
    // The offset is read in the camera's space, so the camera's own place at (3, 10, -2) does not
    // enter into it.
    Vector3 p = rain->transform->LocalPosition(), e = rain->transform->LocalEulerAngles();
    EXPECT_NEAR(p.x, -0.05f, 1e-4f);
    EXPECT_NEAR(p.y, 3.5f, 1e-4f);
    EXPECT_NEAR(p.z, 1.3f, 1e-4f);
    Quaternion want = math::Euler({-90, 0, -90});
    Quaternion got = math::Euler(e);
    // One rotation can be written with different Euler angles, such as -90 and 270, and a
    // quaternion and its negative turn alike. An absolute dot product near 1 accepts all of these.
    EXPECT_NEAR(std::abs(glm::dot(want, got)), 1.0f, 1e-4f);
}

TEST_F(WeatherTest, MissingObjectsAndSoundsMakeTheStepsDoNothing) {
    Object::DestroyImmediate(sm->gameObject);
    GameObject* bare = Make("Bare");
    bare->SetActive(false);
    auto* lone = bare->AddComponent<game::GameController>();
    bare->SetActive(true);
    for (WeatherType w : {WeatherType::Rain, WeatherType::Snow, WeatherType::Windy, WeatherType::Sunny}) {
        lone->currentWeather = w;
        lone->UpdateWeather(w);
        lone->CurrentWeatherFlag(false);
    }
    lone->AdjustRain();
    lone->PlayEnvVO();
    // Runs past the 2 s rain delay, so a step left waiting would also have to cope with the
    // missing objects.
    Run(2.5f);
    EXPECT_EQ(RenderSettings::skybox(), daySky.get());  // no skies set: the sky stays
}
