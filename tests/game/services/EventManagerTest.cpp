// The analytics facade: events into analytics.jsonl and the history, the remote values
// into the save store, and the consent handed to the app-analytics service.
#include "ServicesFixture.h"
#include "game/core/SaveManager.h"
#include "game/services/EventManager.h"
#include "sdk/analytics/AnalyticsClient.h"
#include "sdk/analytics/AppAnalytics.h"

using namespace engine;
using namespace game;
using sdk::analytics::AdAction;
using sdk::analytics::AppAnalytics;
using sdk::analytics::ConsentType;

namespace {

// Sends events through the facade and reads them back from the history and from the records file,
// then feeds it remote configuration files and stored consent to see what it saves and grants. The
// facade and the analytics client start separately: creating the component is enough to send
// events, but records and remote values need the client started and its first read delivered.
// Configuration and consent therefore have to be in place before the start, or be followed by an
// explicit refresh. Table tests rebuild the whole fixture for each row, since the services and the
// store outlive a single facade.
class EventManagerTest : public ServicesTest {
protected:
    EventManager* Facade() {
        GameObject* go = Make("EventManager");
        return go->AddComponent<EventManager>();
    }
    // The five stored values in key order of the facade.
    static std::vector<int> Stored() {
        // The order matters: expected rows list advert seconds, cutscene, power-ups, app-open
        // advert and banner, and are compared by position.
        return {SaveManager::GetIAdTimerVal(), Prefs::GetInt(SaveManager::canShowCutscene),
                Prefs::GetInt(SaveManager::canActivatePowerups), SaveManager::GetCanShowAOAValue(),
                Prefs::GetInt(SaveManager::canShowBannerAdRemoteKey)};
    }
    // The analytics client started, its first remote read delivered.
    void StartAnalytics(EventManager* em) {
        em->ManuallyInitializeGA();
        // The configuration is read outside the frame loop, so stored values may be checked only
        // after this wait.
        ASSERT_TRUE(FramesUntil([] { return sdk::analytics::AnalyticsClient::Instance().IsRemoteConfigsReady(); }));
    }
};

TEST(EventManagerParse, DecimalIntegers) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Blanks around the number and one sign are accepted, but the rest must be digits to the end,
    // so "30.5" and "12abc" give nothing instead of 30 and 12. A number beyond the int range, such
    // as 99999999999, also gives nothing and is not clamped to 2147483647.
    const Case cases[] = {{"60", 60},   {" 30 ", 30},      {"+7", 7},           {"-5", -5},
                          {"0", 0},     {"abc", {}},       {"", {}},            {"  ", {}},
                          {"30.5", {}}, {"1e3", {}},       {"+-3", {}},         {"12abc", {}},
                          {"0x10", {}}, {"99999999999", {}}, {"2147483647", 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(EventManager::ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(EventManagerTest, EventsReachTheAnalyticsFileAndTheHistory) {
    EventManager* em = Facade();
    em->SendDesignEvent("Gameplay:", "Milestone1:Started");  // before the client starts: kept
    StartAnalytics(em);
    em->SendProgressionEvent(ProgressionStatus::Complete, "Milestone1");
    em->SendInterstitialAdEvent(AdAction::Show, "AutoAd");
    em->SendRewardedAdEvent(AdAction::Request, "Default");
    em->SendAOAdEvent(AdAction::Loaded, "Default");
    EXPECT_TRUE(em->WasSent("design:Gameplay:Milestone1:Started"));
    // The history writes the progression status in lower case, while the record in the file keeps
    // "Complete".
    EXPECT_TRUE(em->WasSent("progression:complete:Milestone1"));
    EXPECT_TRUE(em->WasSent("ad:Show:Interstitial:AutoAd"));

    std::vector<std::string> seen;
    std::string session;
    for (const auto& r : Records("analytics.jsonl")) {
        // The file is shared with the app-analytics service and also records remote configuration
        // reads; neither belongs to the events sent here.
        if (r["source"] != "product" || r["kind"] == "remote_config") continue;
        // The ordered JSON type keeps the keys as they stand in the file, so the dumped fields can
        // be compared as plain text.
        seen.push_back(r["kind"].get<std::string>() + " " + r["name"].get<std::string>() + " " + r["fields"].dump());
        EXPECT_TRUE(r["ts"].is_string());
        EXPECT_EQ(r["session"].get<std::string>().size(), 32u);
    }
    const std::vector<std::string> expected = {
        R"(design Gameplay:Milestone1:Started {})",
        R"(progression Milestone1 {"status":"Complete"})",
        R"(ad Show {"ad_type":"Interstitial","network":"Admob","placement":"AutoAd"})",
        R"(ad Request {"ad_type":"RewardedVideo","network":"Admob","placement":"Default"})",
        R"(ad Loaded {"ad_type":"AppOpen","network":"Admob","placement":"Default"})",
    };
    // Comparing the whole list checks the order too: the event sent before the client started must
    // come first, exactly once.
    EXPECT_EQ(seen, expected);
}

TEST_F(EventManagerTest, HistoryKeepsTheMostRecentEvents) {
    EventManager* em = Facade();
    // Ten more than fit are sent, numbered from 0. Events 0 to 9 drop out, leaving 10 at the front
    // and HistoryLength + 9 at the back. The client is never started, so the history works without
    // it.
    for (size_t i = 0; i < EventManager::HistoryLength + 10; ++i) em->SendDesignEvent("Gameplay:", std::to_string(i));
    ASSERT_EQ(em->History().size(), EventManager::HistoryLength);
    EXPECT_EQ(em->History().front(), "design:Gameplay:10");
    EXPECT_EQ(em->History().back(), "design:Gameplay:" + std::to_string(EventManager::HistoryLength + 9));
}

TEST_F(EventManagerTest, RemoteValuesAreStoredWithTheirDefaults) {
    struct Case {
        const char* name;
        const char* file;  // remote-config.json, or null
        std::vector<int> stored;
        size_t warnings;
    };
    // A bad value costs only its own key: "soon" and "1.5" warn once each and fall back to 60 and
    // 0, while "2" is stored as 2 because whole numbers are not limited to 0 and 1. A malformed
    // file costs everything, so even its readable "30" is dropped for the default 60.
    const Case cases[] = {
        {"no file: the defaults", nullptr, {60, 1, 0, 0, 0}, 0},
        {"every key", R"({"autoAdTime": "30", "ShowIntroScene": "0", "showPowerUps": "1", "showAOA": "1", "bAdActive": "1"})",
         {30, 0, 1, 1, 1}, 0},
        {"numbers are taken as their text", R"({"autoAdTime": 45, "bAdActive": 1})", {45, 1, 0, 0, 1}, 0},
        {"values that are not whole numbers", R"({"autoAdTime": "soon", "ShowIntroScene": "2", "bAdActive": "1.5"})",
         {60, 2, 0, 0, 0}, 2},
        {"a value of the wrong kind", R"({"showAOA": true, "showPowerUps": "1"})", {60, 1, 1, 0, 0}, 1},
        {"a malformed file", "{\"autoAdTime\": \"30\",\n  \"bAdActive\" \"1\"}", {60, 1, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.file) Write("remote-config.json", c.file);
        // Capturing starts before the facade exists, so warnings from start-up count towards the
        // row's total.
        LogCapture log;
        EventManager* em = Facade();
        StartAnalytics(em);
        EXPECT_EQ(Stored(), c.stored);
        size_t warnings = 0;
        // The comparison adds 0 or 1 for each line. Every warning counts, whatever its source, so
        // a new one anywhere in start-up changes the expected numbers.
        for (const auto& l : log.Lines()) warnings += l.level == LogLevel::Warning;
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_TRUE(log.Contains("KX >> RemoteConfigsValue: iAdTimer: " + std::to_string(c.stored[0])));
        EXPECT_TRUE(log.Contains("KX >> RemoteConfigsValue: can show BannerAd: " + std::to_string(c.stored[4])));
    }
}

TEST_F(EventManagerTest, BadRemoteConfigurationIsReportedWithItsPlace) {
    Write("remote-config.json", "{\"autoAdTime\": \"30\",\n  \"bAdActive\" \"1\"}");
    LogCapture log;
    StartAnalytics(Facade());
    // The missing colon is on the second line of the text, hence the 2; the column is left open.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, Path("remote-config.json") + ":2:", true));
    Write("remote-config.json", R"({"showAOA": true})");
    sdk::analytics::AnalyticsClient::Instance().RefreshRemoteConfig();
    sdk::analytics::WaitForIdle();
    // Column 13 is where the value starts: the brace is column 1, the quoted key takes 2 to 10,
    // the colon 11 and the blank 12.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, Path("remote-config.json") + ":1:13: \"showAOA\" takes a text value", true));
}

TEST_F(EventManagerTest, EveryUpdateStoresAllFiveValuesAgainAndTheScheduledReadFollows) {
    Write("remote-config.json", R"({"autoAdTime": "40"})");
    EventManager* em = Facade();
    StartAnalytics(em);
    EXPECT_EQ(Stored(), (std::vector<int>{40, 1, 0, 0, 0}));
    // Values changed elsewhere are written back by the read 5 s after the start.
    SaveManager::SetCanShowBannerValue(1);
    SaveManager::SetIAdTimerVal(5);
    // The two runs fall on either side of the 5 s read: after 4.5 s the changed value still
    // stands, and after 5.1 s in all the file's 40 is back. The banner returns to 0 although the
    // file does not name it, because missing keys are stored as their defaults.
    Run(4.5f);
    EXPECT_EQ(SaveManager::GetIAdTimerVal(), 5);
    Run(0.6f);
    EXPECT_EQ(Stored(), (std::vector<int>{40, 1, 0, 0, 0}));

    // A changed file is a new update: all five again, unchanged keys too.
    SaveManager::SetCanShowBannerValue(1);
    Write("remote-config.json", R"({"autoAdTime": "30", "showAOA": "1"})");
    sdk::analytics::AnalyticsClient::Instance().RefreshRemoteConfig();
    // The store holds 40 until the update arrives, so waiting for 30 cannot end early.
    ASSERT_TRUE(FramesUntil([] { return SaveManager::GetIAdTimerVal() == 30; }));
    EXPECT_EQ(Stored(), (std::vector<int>{30, 1, 0, 1, 0}));
}

TEST_F(EventManagerTest, AppAnalyticsGetsTheStoredConsent) {
    struct Case {
        const char* name;
        int stored;             // UMPConsentStatus
        const char* answer;     // consent.json answer, or null
        bool ads, analytics;    // granted
    };
    // The stored status decides first: 0 and 2 refuse everything and 1 grants everything, with no
    // answer consulted. Only 3 looks at the answer, where adverts and statistics are granted
    // separately.
    const Case cases[] = {
        {"unknown", 0, nullptr, false, false},
        {"required, not given", 2, nullptr, false, false},
        {"not required", 1, nullptr, true, true},
        {"obtained, all accepted", 3, R"({"personalisedAds": true, "analytics": true})", true, true},
        {"obtained by refusing", 3, R"({"personalisedAds": false, "analytics": false})", false, false},
        {"obtained, statistics only", 3, R"({"personalisedAds": false, "analytics": true})", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.answer) {
            Write("consent-settings.json", R"({"region": "EEA"})");
            Write("consent.json", std::string(R"({"answer": )") + c.answer + "}");
            // The client has to load the answer from the file before the facade starts, so the
            // update is requested and waited for here.
            sdk::consent::ConsentInformation::Instance().Update({}, nullptr);
            sdk::consent::ConsentInformation::Instance().WaitForIdle();
        }
        // Saved before the start below, so that the consent handed over is worked out from this
        // row's status.
        SaveManager::SaveConsentStatus(c.stored);
        EventManager* em = Facade();
        em->InitializeFirebase();
        ASSERT_TRUE(FramesUntil([] { return AppAnalytics::Instance().CollectionEnabled(); }));
        const AppAnalytics& app = AppAnalytics::Instance();
        // One advert answer governs all three advert types, so they are expected to agree in every
        // row.
        EXPECT_EQ(app.Granted(ConsentType::AdStorage), c.ads);
        EXPECT_EQ(app.Granted(ConsentType::AdUserData), c.ads);
        EXPECT_EQ(app.Granted(ConsentType::AdPersonalization), c.ads);
        EXPECT_EQ(app.Granted(ConsentType::AnalyticsStorage), c.analytics);
        // Without analytics storage the service's records carry no session id.
        for (const auto& r : Records("analytics.jsonl")) {
            if (r["source"] != "app") continue;
            // Checked in both directions: the id must be missing when statistics are refused and
            // present when they are granted.
            EXPECT_EQ(r["session"].is_null(), !c.analytics) << r.dump();
        }
    }
}

}  // namespace
