// The shipped start-up scene run as a start of the game: loading screen, consent, the
// services in their order and waits, then the game scene with the remote values in force.
#include "ServicesFixture.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/services/EventManager.h"
#include "game/services/LowMemoryHandler.h"
#include "game/services/SDKInitializer.h"
#include "game/services/SolarInitializer.h"
#include "game/ui/NotificationCanvas.h"
#include "game/ui/UIController.h"
#include "sdk/analytics/AnalyticsClient.h"
#include "sdk/analytics/AppAnalytics.h"

using namespace engine;
using namespace game;

// Follows the path down from the form on screen and presses the button found there. With no form,
// no such child or no button on it, the result is false and nothing is pressed, so a caller should
// assert on it before waiting for an answer.
bool ServicesTest::PressForm(const std::string& path) {
    GameObject* root = sdk::consent::ConsentForm::OnScreen();
    Transform* t = root ? root->transform->Find(path) : nullptr;
    ui::Button* b = t ? t->gameObject->GetComponent<ui::Button>() : nullptr;
    if (!b) return false;
    b->Press();
    return true;
}

namespace {

// Runs the shipped start-up scene from the build list and drives it frame by frame. The tests take
// the moment consent is stored as time zero and measure the services and the scene change from
// there. Start must come after any data files are written, because the services read them as they
// start.
class StartupTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        SoundsSO::SynthesiseGameClips();
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        // With the parse waited for, a load takes the same number of frames on a fast or a slow
        // machine. The time checks below allow only a frame or so and depend on this.
        SceneManager::SetWaitForParse(true);
    }
    void TearDown() override {
        // The setting belongs to SceneManager and not to the fixture, so it is put back before
        // other tests run.
        SceneManager::SetWaitForParse(false);
        ServicesTest::TearDown();
    }
    // Loads the start-up scene; its objects start in the second frame.
    void Start() {
        ASSERT_TRUE(SceneManager::LoadScene(0));
        Frame();
        Frame();
    }
    // The driver is gone once the game scene is in, and this is false again from then on. It can
    // tell that a load has begun only while the start-up scene is still there.
    static bool GameSceneLoadStarted() {
        SDKInitializer* si = SDKInitializer::Instance();
        return si && si->GameSceneLoad();
    }
    // Tests that an answer is present, whatever its value; the tests compare the value separately.
    static bool ConsentStored() { return Prefs::HasKey(SaveManager::consentStatus); }
    // The right build index is not enough: the controller must exist too, since the tests go on to
    // use it.
    static bool InGameScene() {
        Scene* s = SceneManager::GetActiveScene();
        return s && s->BuildIndex() == 1 && UIController::Instance();
    }
};

TEST_F(StartupTest, ServicesStartInTheirOrderAfterTheConsentAnswerThenTheGameSceneLoads) {
    // Starting from 1 makes the 0 read below a sign that the start-up cleared the flag.
    Prefs::SetInt("IsRestart", 1);
    Start();
    NotificationCanvas* nc = NotificationCanvas::Instance();
    ASSERT_NE(nc, nullptr);
    EXPECT_TRUE(nc->splashImage->ActiveSelf()) << "the loading screen is up from the first frame";
    EXPECT_EQ(Prefs::GetInt("IsRestart"), 0);

    // Consent is not required by default: no form, the answer comes at once.
    const double consent = TimeWhen(ConsentStored, 2.0f);
    // A negative time means the condition did not come true within its limit. The later
    // differences need a real starting point, so the test stops here without one.
    ASSERT_GE(consent, 0);
    EXPECT_EQ(sdk::consent::ConsentForm::OnScreen(), nullptr);
    EXPECT_EQ(Prefs::GetInt(SaveManager::consentStatus), 3);

    auto& client = sdk::analytics::AnalyticsClient::Instance();
    // Each wait runs frames until its own condition holds, so the waits stand in the order the
    // services start. Waiting for a later service first would give an earlier one too late a time.
    const double analytics = TimeWhen([&] { return client.IsInitialized(); }, 3.0f);
    const double app = TimeWhen([] { return sdk::analytics::AppAnalytics::Instance().HasInstance(); }, 5.0f);
    const double attribution =
        TimeWhen([] { return EventManager::Instance()->WasSent("design:Mediation:Solar:InitCalled"); }, 5.0f);
    // Headless loads wait for their parse: the game scene is in at the end of the frame its load begins.
    const double load = TimeWhen(InGameScene, 5.0f);
    // One and a half frames are 0.025 s, enough for a step that falls on the neighbouring frame
    // but far too little to hide a wrong wait.
    const float frame = 1.0f / 60.0f;
    EXPECT_NEAR(analytics - consent, 1.0, 1.5 * frame);
    // The app-analytics answer is continued on the main thread a frame or two after the call.
    EXPECT_NEAR(app - consent, 4.0, 3.5 * frame);
    // The times are all counted from consent: 1, 4, 6 and 8 seconds, so the waits between the
    // steps are 1, 3, 2 and 2 seconds. A change to one wait moves the numbers after it as well.
    EXPECT_NEAR(attribution - consent, 6.0, 1.5 * frame);
    EXPECT_NEAR(load - consent, 8.0, 1.5 * frame);

    ASSERT_GE(load, 0);
    // The services live on in the game scene; the driver stays behind.
    EXPECT_EQ(SDKInitializer::Instance(), nullptr);
    EXPECT_NE(EventManager::Instance(), nullptr);
    EXPECT_NE(NotificationCanvas::Instance(), nullptr);
    EXPECT_TRUE(UMPConsentManager::Instance);
    EXPECT_TRUE(LowMemoryHandler::instance);
    ASSERT_NE(SolarInitializer::Instance(), nullptr);
    EXPECT_TRUE(SolarInitializer::Instance()->isSolarEngineInitialized);
    // The loading screen is not gone in the frame the scene arrives; it gets half a second to come
    // down.
    Run(0.5f);
    EXPECT_FALSE(NotificationCanvas::Instance()->splashImage->ActiveSelf()) << "the game scene takes the loading screen down";

    for (const char* name : {"Mediation:Solar:InitCalled", "Mediation:Solar:Initialized"})
        EXPECT_TRUE(HasRecord("analytics.jsonl", "design", name)) << name;
    EXPECT_TRUE(HasRecord("analytics.jsonl", "startup", "session_start"));
    // Each consent record overwrites this, so the last one in the file decides. An earlier record
    // with other values does not fail the test.
    bool granted = false;
    for (const auto& r : Records("analytics.jsonl"))
        if (r["kind"] == "consent") granted = r["fields"]["analytics_storage"] == "granted" && r["fields"]["ad_storage"] == "granted";
    EXPECT_TRUE(granted) << "consent not required: every consent type is granted";
    EXPECT_TRUE(HasRecord("attribution.jsonl", "init", "initialized"));
}

TEST_F(StartupTest, WhereConsentIsRequiredTheFormWaitsForTheAnswerAboveTheLoadingScreen) {
    // The region setting makes consent required. It has to be on disk before Start.
    Write("consent-settings.json", R"({"region": "EEA"})");
    Start();
    ASSERT_TRUE(FramesUntil([] { return sdk::consent::ConsentForm::OnScreen() != nullptr; }));
    GameObject* form = sdk::consent::ConsentForm::OnScreen();
    // The higher sorting order is drawn on top, so the loading screen cannot cover the form.
    EXPECT_GT(form->GetComponent<ui::Canvas>()->sortingOrder,
              NotificationCanvas::Instance()->gameObject->GetComponent<ui::Canvas>()->sortingOrder);
    EXPECT_TRUE(NotificationCanvas::Instance()->splashImage->ActiveSelf());

    // Nothing starts while the form waits.
    Run(10.0f);
    EXPECT_FALSE(ConsentStored());
    EXPECT_FALSE(sdk::analytics::AnalyticsClient::Instance().IsInitialized());
    EXPECT_FALSE(GameSceneLoadStarted());

    ASSERT_TRUE(PressForm("Window/Main/Accept"));
    // The answer is the new time zero: the ten seconds spent waiting must not shorten the waits
    // that follow it.
    const double answered = TimeWhen(ConsentStored, 2.0f);
    ASSERT_GE(answered, 0);
    EXPECT_EQ(Prefs::GetInt(SaveManager::consentStatus), 3);
    EXPECT_TRUE(SaveManager::IsGDPRArea());
    EXPECT_EQ(sdk::consent::ConsentForm::OnScreen(), nullptr);
    const double analytics = TimeWhen([] { return sdk::analytics::AnalyticsClient::Instance().IsInitialized(); }, 3.0f);
    EXPECT_NEAR(analytics - answered, 1.0, 1.5 / 60.0);
    const double load = TimeWhen(InGameScene, 9.0f);
    EXPECT_NEAR(load - answered, 8.0, 1.5 / 60.0);
}

// The remote configuration of the data folder decides the first entry of the game scene.
TEST_F(StartupTest, RemoteValuesReachTheGameScene) {
    struct Case {
        const char* config;  // null: no remote-config.json
        bool cutscenePlays;
        bool banner;
        int timer;
    };
    // The first row holds the defaults. The second changes all three values, so a remote value
    // that fails to arrive shows up as its default.
    const Case cases[] = {
        {nullptr, true, false, 60},
        {R"({"ShowIntroScene": "0", "bAdActive": "1", "autoAdTime": "45"})", false, true, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "no file");
        // The framework has already called SetUp once for this test, so each round first takes
        // that state down and then builds a fresh one. The framework's own TearDown at the end
        // pairs with the last SetUp here.
        TearDown();
        SetUp();
        // Written between SetUp and Start, so the file belongs to this round and is there when the
        // services read it.
        if (c.config) Write("remote-config.json", c.config);
        Start();
        ASSERT_GE(TimeWhen(InGameScene, 12.0f), 0);
        Frame();
        EXPECT_EQ(SaveManager::CanShowCutscene(), c.cutscenePlays);
        EXPECT_EQ(SaveManager::CanShowBanner(), c.banner);
        EXPECT_EQ(SaveManager::GetIAdTimerVal(), c.timer);
        // The cutscene object exists in the round that plays the cutscene and is empty in the
        // round that skips it.
        EXPECT_EQ(static_cast<bool>(UIController::Instance()->cutsceneObject), c.cutscenePlays);
        EXPECT_FALSE(SaveManager::CheckIfCutSceneNotShown()) << "played or skipped, it is marked seen";
    }
}

// An unusable data folder: each service says so once, keeps its defaults, and the game starts.
TEST_F(StartupTest, AnUnusableDataFolderLeavesTheDefaultsAndTheGameStarts) {
    // A plain file takes the place of a parent folder, so the data folder below it can be neither
    // made nor opened.
    Write("not-a-folder", "x");
    const std::string bad = Path("not-a-folder") + "/data";
    // The consent and analytics parts each hold their own folder setting, so both are pointed at
    // the bad path.
    sdk::consent::ConsentInformation::Instance().SetDataDir(bad);
    sdk::analytics::SetDataDir(bad);
    LogCapture log;
    Start();
    ASSERT_GE(TimeWhen(InGameScene, 12.0f), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Could not resolve all Firebase dependencies: UnavailableMissing"));
    EXPECT_TRUE(EventManager::Instance()->WasSent("design:Mediation:Solar:InitFailed"));
    EXPECT_EQ(SaveManager::GetIAdTimerVal(), 60);
    EXPECT_TRUE(SaveManager::CanShowCutscene());
    // Flushing first makes records that are still waiting try to reach the file, so their
    // complaints are in the log before the count.
    sdk::analytics::FlushAll();
    size_t analyticsLines = 0;
    for (const auto& l : log.Lines())
        if (l.text.find("Analytics: cannot open") != std::string::npos) ++analyticsLines;
    EXPECT_EQ(analyticsLines, 1u) << "one line, however many records are dropped";
}

}  // namespace
