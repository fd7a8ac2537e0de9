// The game controller's weather: effect objects, the sun, the sky and the background
// music of each weather, the full or dummy form of the effect, and the weather voice-overs.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "game/core/SoundManager.h"
#include "game/environment/EnviromentManager.h"
#include "game/environment/Subtitles.h"
#include "game/gameplay/GameController.h"
#include "game/services/LowMemoryHandler.h"

namespace game {

using engine::AudioClip;
using engine::GameObject;
using engine::Ref;

namespace {

// Hands out the manager through the parameter and its clip set as the result. A non-null result
// implies a non-null manager, which is why callers test only the result before using sm.
SoundsSO* Clips(SoundManager*& sm) {
    sm = SoundManager::Instance();
    return sm ? sm->Sounds.Get() : nullptr;
}

void StopMusic(const Ref<AudioClip>& clip) {
    SoundManager* sm = SoundManager::Instance();
    if (sm) sm->StopBackgroundMusic(clip.Get());
}

void PlayMusic(const Ref<AudioClip>& clip) {
    SoundManager* sm = SoundManager::Instance();
    if (sm) sm->PlayBackgroundMusic(clip.Get());
}

// An unassigned object is skipped, so a scene may leave out an effect, a dummy or the sun.
void SetActive(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

void SetSky(const Ref<engine::Material>& m) {
    if (m) engine::RenderSettings::SetSkybox(m.Get());
}

// These strings have to equal the asset names of the presets, since the environment manager looks
// them up by name. Any value without a case of its own counts as "Sunny".
const char* PresetOf(WeatherType w) {
    switch (w) {
        case WeatherType::Rain: return "Rain";
        case WeatherType::Snow: return "Snow";
        case WeatherType::Windy: return "Windy";
        default: return "Sunny";
    }
}

}  // namespace

void GameController::UpdateWeather(WeatherType weather) {
    // On a low-end device the whole change is dropped, including the light blend and the
    // voice-over.
    if (LowMemoryHandler::instance && LowMemoryHandler::instance->isLowEndDevice) return;
    // The End calls come before the start because each of them turns the sun on, sets the default
    // sky and asks for the normal music, whether or not its weather was active. For Snow, EndRain
    // and EndWind do this first, then StartSnow stops that music, sets the weather sky and hides
    // the sun. In the opposite order the new weather would be undone.
    switch (weather) {
        case WeatherType::Sunny: EndRain(); EndWind(); EndSnow(); break;
        case WeatherType::Rain: EndWind(); EndSnow(); RainStart(); break;
        case WeatherType::Snow: EndRain(); EndWind(); StartSnow(); break;
        case WeatherType::Windy: EndRain(); EndSnow(); StartWind(); break;
    }
    // The light and fog of the weather follow over two seconds, when the scene has a
    // preset for it; a weather of its own also brings the next voice-over quote.
    if (EnviromentManager* em = EnviromentManager::Instance())
        if (em->HasPreset(PresetOf(weather))) em->BlendEnviroment(PresetOf(weather), 2.0f);
    if (weather != WeatherType::Sunny) PlayEnvVO();
}

bool GameController::CurrentWeatherFlag() const { return currentWeather != WeatherType::Sunny; }

// True shows the full effect and hides its dummy, false does the reverse. Wind has no dummy, so
// false just hides it, and sunny weather has nothing to switch. The choice rests on
// currentWeather, which UpdateWeather does not set, so it must already be right when this is
// called.
void GameController::CurrentWeatherFlag(bool value) {
    switch (currentWeather) {
        case WeatherType::Rain: SetActive(rainEffect, value); SetActive(dummyRain, !value); break;
        case WeatherType::Snow: SetActive(snowEffect, value); SetActive(dummySnow, !value); break;
        case WeatherType::Windy: SetActive(windEffect, value); break;
        case WeatherType::Sunny: break;
    }
}

// Rain arrives in two steps: the thunder, the weather sky and the hidden sun come at once, while
// the rain music and the effect follow two seconds later in PlayRainBG.
void GameController::RainStart() {
    SoundManager* sm = nullptr;
    SoundsSO* s = Clips(sm);
    if (s) {
        StopMusic(s->BG_Sound);
        sm->PlayEffect(s->ThunderSound.Get());
    }
    CancelInvoke(&GameController::PlayRainBG);  // one pending start, from the latest clap
    Invoke(&GameController::PlayRainBG, 2.0f);
    SetActive(Sun, false);
    SetSky(weatherSkybox);
}

// The effect is switched on outside the sound check, so rain still falls when there is no sound
// manager or clip set.
void GameController::PlayRainBG() {
    SoundManager* sm = nullptr;
    if (SoundsSO* s = Clips(sm)) PlayMusic(s->BG_Rain);
    SetActive(rainEffect, true);
}

void GameController::EndRain() {
    // A rain that ends before its music started must not start it later.
    CancelInvoke(&GameController::PlayRainBG);
    SoundManager* sm = nullptr;
    if (SoundsSO* s = Clips(sm)) {
        StopMusic(s->BG_Rain);
        PlayMusic(s->BG_Sound);
    }
    SetSky(defaultSkybox);
    SetActive(rainEffect, false);
    SetActive(Sun, true);
}

// Snow has no delayed step: music and effect start together, so EndSnow has no pending call to
// cancel as EndRain does.
void GameController::StartSnow() {
    SoundManager* sm = nullptr;
    if (SoundsSO* s = Clips(sm)) {
        StopMusic(s->BG_Sound);
        PlayMusic(s->BG_Snow);
    }
    SetSky(weatherSkybox);
    SetActive(snowEffect, true);
    SetActive(Sun, false);
}

void GameController::EndSnow() {
    SoundManager* sm = nullptr;
    if (SoundsSO* s = Clips(sm)) {
        StopMusic(s->BG_Snow);
        PlayMusic(s->BG_Sound);
    }
    SetSky(defaultSkybox);
    SetActive(snowEffect, false);
    SetActive(Sun, true);
}

void GameController::StartWind() {
    SoundManager* sm = nullptr;
    if (SoundsSO* s = Clips(sm)) {
        StopMusic(s->BG_Sound);
        PlayMusic(s->BG_Wind);
    }
    SetSky(weatherSkybox);
    SetActive(windEffect, true);
    SetActive(Sun, false);
}

// Undoes StartWind and, like the other End functions, leaves the scene in its sunny state, ready
// for a following start to override.
void GameController::EndWind() {
    SoundManager* sm = nullptr;
    if (SoundsSO* s = Clips(sm)) {
        StopMusic(s->BG_Wind);
        PlayMusic(s->BG_Sound);
    }
    SetSky(defaultSkybox);
    SetActive(windEffect, false);
    SetActive(Sun, true);
}

// Hangs the rain on the camera so that it follows the view. The parent is set before the local
// position and angles, which are relative to it. The effect is left hidden until PlayRainBG or
// CurrentWeatherFlag shows it, and without a camera it is hidden but not moved.
void GameController::AdjustRain() {
    if (!rainEffect) return;
    rainEffect->SetActive(false);
    if (!MainCamera) return;
    rainEffect->transform->SetParent(MainCamera->transform, false);
    rainEffect->transform->SetLocalPosition({-0.05f, 3.5f, 1.3f});
    rainEffect->transform->SetLocalEulerAngles({-90.0f, 0.0f, -90.0f});
}

void GameController::PlayEnvVO() {
    SoundManager* sm = nullptr;
    SoundsSO* s = Clips(sm);
    if (!s || s->quotes.empty()) return;
    // The index is kept between calls, so it is checked against the present list before use and
    // falls back to the first quote.
    if (count < 0 || count >= static_cast<int>(s->quotes.size())) count = 0;
    const bool busy = sm->_VOAudioSource && sm->_VOAudioSource->IsPlaying();
    // A quote that comes due while another is playing is dropped, not queued, yet the index still
    // advances. With three quotes and count at 1, a busy call skips quote 1, the next call plays
    // quote 2 and the one after plays quote 0.
    if (!busy) {
        AudioClip* clip = s->quotes[static_cast<size_t>(count)].Get();
        sm->PlayEnvVO(clip);
        // The subtitle stays tied to the clip's length, so it needs a real clip. It is chosen by
        // the same index, so the subtitle quotes must keep the order of the sound list.
        if (clip)
            if (Subtitles* sub = Subtitles::Instance()) sub->ShowQuote(count, clip->Length());
    }
    count = (count + 1) % static_cast<int>(s->quotes.size());
}

// The timed call that starts the rain music is named in scene files and scripts too.
ENGINE_REGISTER_TYPE(GameController)
    .Method("PlayRainBG", &GameController::PlayRainBG)
    .Method("AdjustRain", &GameController::AdjustRain)
    .Method("PlayEnvVO", &GameController::PlayEnvVO)
    .Method("CurrentWeatherFlag", static_cast<void (GameController::*)(bool)>(&GameController::CurrentWeatherFlag));

}  // namespace game
