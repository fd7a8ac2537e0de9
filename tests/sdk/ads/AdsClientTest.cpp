// The ad-network client: its settings file, the worker thread and the main-thread
// executor, loads against the local network, the full-screen overlay and the banner.
#include "support/EngineFixture.h"
#include "engine/application/Application.h"
#include "engine/application/Paths.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "sdk/ads/AdOverlay.h"
#include "sdk/ads/AdSettings.h"
#include "sdk/ads/BannerView.h"
#include "sdk/ads/FullScreenAd.h"
#include "sdk/ads/MainThreadExecutor.h"
#include "sdk/ads/MobileAds.h"
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

using namespace engine;
using namespace sdk::ads;

namespace {

// Drives the ad client from settings to screen, with engine frames as the clock. A test edits the
// shared settings and hands them to the client. It then asks for an advert and steps frames until
// the answer comes, from the worker or, with the main-thread option on, through the executor's
// queue. Shown adverts are examined as UI objects: their texts, buttons, sorting order and events.
// The client, time scale, reachability and data folder are process-wide, so set-up and tear-down
// put them back around the fixture's tests. The settings-file tests need no engine and call the
// parser directly.
class AdsClientTest : public EngineTest {
protected:
    // The base set-up comes first because the rest changes engine state. The fixed screen size is
    // what the banner's pixel positions and the overlay's hit test are worked out from.
    void SetUp() override {
        EngineTest::SetUp();
        Input::SetScreenSize(1920, 1080);
        Application::ResetSettings();
        settings.seed = 7;
        // Half a second is 30 frames of 1/60 s: long enough to observe that nothing arrives early,
        // and well inside the time limits the tests pass to StepUntil.
        for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::AppOpen, AdFormat::Banner})
            settings.For(f).latency = 0.5;
        settings.initLatency = 0.25;
    }
    // The time scale and data folder are global and outlive a test: one test stops time and
    // another points the folder at its own directory.
    void TearDown() override {
        Time::SetTimeScale(1.0f);
        EngineTest::TearDown();  // the client forgets everything with its engine
        Application::ResetSettings();
        Paths::SetDataDir("");
    }
    // One frame (the worker answers what falls due at its start), then the worker is idle.
    void Step(float dt = 1.0f / 60.0f) {
        // The wait makes each step repeatable: an answer that fell due in this frame has been
        // handled by the worker when Step returns, so a test can read what a worker-side callback
        // wrote. An answer posted to the main thread runs only in a later frame, so it can take
        // one more Step.
        Frame(dt);
        MobileAds::WaitUntilIdle();
    }
    // Looks at the condition before each step and once more after the last, so a result that
    // arrives in the final frame still counts. The limit is engine time, not wall time: 2 seconds
    // means about 120 steps. Returns false when the time runs out.
    bool StepUntil(const std::function<bool()>& done, float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    template <class Ad>
    std::shared_ptr<Ad> LoadOne(const std::string& unit = "unit/test") {
        std::shared_ptr<Ad> got;
        std::optional<AdError> err;
        bool done = false;
        Ad::Load(unit, AdRequest{}, [&](std::shared_ptr<Ad> ad, std::optional<AdError> e) {
            got = ad;
            err = e;
            done = true;
        });
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this
        // function must return one. After a failed load the result is therefore null, and callers
        // assert on it before using it.
        EXPECT_TRUE(StepUntil([&] { return done; }, 5.0f));
        EXPECT_FALSE(err) << (err ? err->message : "");
        return got;
    }

    // Takes a path below the overlay's transform, such as "Creative/Line", and finds inactive
    // objects too; the tests fetch "Close" before it is active. It gives null both when no overlay
    // is up and when the name is absent, so a caller that dereferences the result at once relies
    // on an open overlay.
    GameObject* OverlayChild(const std::string& name) {
        AdOverlay* o = AdOverlay::Current();
        if (!o) return nullptr;
        Transform* t = o->transform->Find(name);
        return t ? t->gameObject : nullptr;
    }

    // Tests change this before passing it to UseSettings, and later use it as the expected values.
    // The initialisation test never passes it on, so there the client reads ads.json.
    AdSettings settings;
};

// ---------------------------------------------------------------- settings file

TEST(AdSettingsFile, ABadFileIsRefusedWithItsPlaceAndTheDefaultsStay) {
    struct Case {
        const char* text;
        // The column counts from 1 and points at the offending value, or at the key when the key
        // is unknown. In the first row the key "latency" starts at column 21 and -1 at column 32.
        // The last row leaves the column open and pins only the line.
        const char* where;   // file:line:col the error names
        const char* reason;  // part of the reason
    } cases[] = {
        {"{ \"interstitial\": { \"latency\": -1 } }", "ads.json:1:32", "from 0 to"},
        {"{ \"rewarded\": { \"fillRate\": 1.5 } }", "ads.json:1:29", "from 0 to 1"},
        {"{ \"banner\": { \"fillRate\": \"all\" } }", "ads.json:1:27", "must be a number"},
        {"{ \"seed\": 1.5 }", "ads.json:1:11", "whole number"},
        {"{\n  \"appOpen\": { \"failures\": [] } }", "ads.json:2:28", "at least one"},
        {"{ \"interstitial\": { \"currency\": \"usd\" } }", "ads.json:1:33", "three capital letters"},
        {"{ \"interstitial\": { \"precision\": \"Exact\" } }", "ads.json:1:34", "precision"},
        {"{ \"interstitial\": { \"latancy\": 1 } }", "ads.json:1:21", "unknown key \"latancy\""},
        {"{ \"rewarded\": 3 }", "ads.json:1:15", "must be an object"},
        {"[1, 2]", "ads.json:1:1", "must be an object"},
        {"{ \"seed\": 1, }x", "ads.json:1:", ""},
    };
    for (const Case& c : cases) {
        AdSettings s;
        // A marker no row writes. The last row holds a valid seed of 1 ahead of its syntax error,
        // so a parser that stored values as it went would be caught here.
        s.seed = 99;
        std::string error;
        EXPECT_FALSE(ParseAdSettings(c.text, "ads.json", s, error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " -> " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(s.seed, 99u) << "a refused file changes nothing";
    }
}

TEST(AdSettingsFile, AGoodFileSetsWhatItNamesAndKeepsTheRest) {
    AdSettings s;
    std::string error;
    // The zeros matter: they are the lowest values allowed for a latency and a rate, and must be
    // kept as given rather than taken for "not set".
    ASSERT_TRUE(ParseAdSettings(R"({
        // comments are fine
        "seed": 42, "initLatency": 0,
        "rewarded": { "latency": 2.5, "fillRate": 0, "failures": ["Nothing today.", "Try later."],
                      "valueMicros": 1500000, "currency": "EUR", "precision": "Precise", "adapter": "Mine" }
    })", "ads.json", s, error)) << error;
    EXPECT_EQ(s.seed, 42u);
    EXPECT_EQ(s.initLatency, 0.0);
    EXPECT_EQ(s.rewarded.latency, 2.5);
    EXPECT_EQ(s.rewarded.fillRate, 0.0);
    EXPECT_EQ(s.rewarded.failures, (std::vector<std::string>{"Nothing today.", "Try later."}));
    EXPECT_EQ(s.rewarded.valueMicros, 1500000);
    EXPECT_EQ(s.rewarded.currency, "EUR");
    EXPECT_EQ(s.rewarded.precision, AdValuePrecision::Precise);
    EXPECT_EQ(s.rewarded.adapter, "Mine");
    // Two kinds of omission: a key left out of an object that is present, and a format whose whole
    // object is left out.
    EXPECT_EQ(s.rewarded.duration, AdSettings::Defaults().rewarded.duration);
    EXPECT_EQ(s.interstitial.latency, AdSettings::Defaults().interstitial.latency);
}

TEST(AdSettingsFile, OversizedMissingAndNonRegularFilesAreRefused) {
    const std::string dir = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/ads_settings";
    std::filesystem::create_directories(dir);
    const std::string big = dir + "/big.json";
    {
        std::ofstream out(big);
        // Apart from its length this is valid JSON, and at 12 bytes over the limit only the size
        // check can refuse it. The enclosing block closes the stream, so everything is on disk
        // before the read.
        out << "{ \"seed\": 1" << std::string(MaxSettingsFileBytes, ' ') << "}";
    }
    AdSettings s;
    std::string error;
    EXPECT_FALSE(ReadAdSettingsFile(big, s, error));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;
    EXPECT_FALSE(ReadAdSettingsFile(dir + "/absent.json", s, error));
    EXPECT_FALSE(ReadAdSettingsFile(dir, s, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    // This device never reaches an end of file, so a reader that simply read until the end would
    // hang here instead of failing the test.
    EXPECT_FALSE(ReadAdSettingsFile("/dev/zero", s, error));
}

TEST_F(AdsClientTest, InitialisationReadsAdsJsonFromTheDataFolderOrSaysWhyNot) {
    const std::string dir = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/ads_data";
    std::filesystem::create_directories(dir);
    Paths::SetDataDir(dir);
    {
        std::ofstream(dir + "/ads.json") << "{\n  \"interstitial\": { \"fillRate\": 2 }\n}\n";
    }
    // The capture has to exist before Initialize, as the refusal is logged during that call.
    LogCapture log;
    MobileAds::Initialize(nullptr);
    EXPECT_EQ(MobileAds::Settings().interstitial.fillRate, AdSettings::Defaults().interstitial.fillRate);
    size_t errors = 0;
    for (const auto& l : log.Lines())
        if (l.level == LogLevel::Error) {
            ++errors;
            EXPECT_NE(l.text.find("ads.json:2:33"), std::string::npos) << l.text;
            EXPECT_NE(l.text.find("built-in ad settings"), std::string::npos) << l.text;
        }
    EXPECT_EQ(errors, 1u);

    // Returns the client to its state before initialisation, so the second Initialize reads the
    // rewritten file.
    MobileAds::Reset();
    { std::ofstream(dir + "/ads.json") << "{ \"interstitial\": { \"fillRate\": 0.25 } }"; }
    MobileAds::Initialize(nullptr);
    EXPECT_EQ(MobileAds::Settings().interstitial.fillRate, 0.25);
}

// ---------------------------------------------------------------- threading

TEST_F(AdsClientTest, AnswersComeFromTheWorkerAndPostedWorkRunsOnTheMainThreadNextFrame) {
    MobileAds::UseSettings(settings);
    const auto mainThread = std::this_thread::get_id();
    std::thread::id answeredOn, postedRanOn;
    // -1 stands for "has not happened yet"; real frame counts are not negative.
    int64_t postedFrame = -1, answeredFrame = -1;
    InterstitialAd::Load("unit/i", AdRequest{}, [&](std::shared_ptr<InterstitialAd> ad, std::optional<AdError>) {
        answeredOn = std::this_thread::get_id();
        answeredFrame = Time::FrameCount();
        // The advert is captured by value because the callback's parameter is gone by the time the
        // posted work runs. The references are to locals of the test, which waits for the work to
        // finish.
        MainThreadExecutor::Post([&, ad] {
            postedRanOn = std::this_thread::get_id();
            postedFrame = Time::FrameCount();
        });
    });
    // Nothing before the latency has passed on the engine's real time.
    for (int i = 0; i < 25; ++i) Step();
    // 25 frames make about 0.42 s, still short of the 0.5 s latency.
    EXPECT_EQ(answeredFrame, -1);
    // Waits for the posted work, not the answer: the post is made inside the answer, so once it
    // has run both thread ids are set.
    ASSERT_TRUE(StepUntil([&] { return postedFrame >= 0; }, 2.0f));
    EXPECT_NE(answeredOn, mainThread);
    EXPECT_EQ(postedRanOn, mainThread);
    EXPECT_GE(Time::FrameCount(), 30);  // 0.5 s at 60 frames a second

    // With the option on, the answer itself arrives on the main thread at a frame start.
    MobileAds::SetRaiseAdEventsOnMainThread(true);
    std::thread::id second;
    bool done = false;
    InterstitialAd::Load("unit/i", AdRequest{}, [&](std::shared_ptr<InterstitialAd>, std::optional<AdError>) {
        second = std::this_thread::get_id();
        done = true;
    });
    ASSERT_TRUE(StepUntil([&] { return done; }, 2.0f));
    EXPECT_EQ(second, mainThread);
}

TEST_F(AdsClientTest, ALoadThatNeverAnswersBlocksNoFrameAndResetDropsAnswersInFlight) {
    // A whole day, so the answer cannot fall due in the frames run here.
    settings.interstitial.latency = 86400;
    MobileAds::UseSettings(settings);
    MobileAds::SetRaiseAdEventsOnMainThread(true);
    bool answered = false;
    InterstitialAd::Load("unit/i", AdRequest{}, [&](auto, auto) { answered = true; });
    const auto start = std::chrono::steady_clock::now();
    // Uses Frame and not Step, so the time measured holds no wait for the worker and any blocking
    // would come from the frame itself.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(answered);

    // An answer already posted when the client is reset never runs.
    settings.interstitial.latency = 0;
    MobileAds::UseSettings(settings);
    bool late = false;
    InterstitialAd::Load("unit/i", AdRequest{}, [&](auto, auto) { late = true; });
    MobileAds::WaitUntilIdle();  // answered on the worker, waiting in the queue
    // The main-thread option set earlier still holds after the second UseSettings. Without it the
    // callback would already have run on the worker and nothing would be queued.
    EXPECT_GE(MainThreadExecutor::PendingCount(), 1u);
    MobileAds::Reset();
    // Gives the queue a frame in which a surviving answer would run; without it the check below
    // would prove nothing.
    Step();
    EXPECT_FALSE(late);
}

// ---------------------------------------------------------------- the local network

TEST_F(AdsClientTest, LoadsFillByTheRateAndFailWithTheTextsOfTheSettings) {
    settings.rewarded.fillRate = 0;
    // A single text makes the message certain, whichever entry the network picks.
    settings.rewarded.failures = {"Nothing to show."};
    MobileAds::UseSettings(settings);
    MobileAds::SetRaiseAdEventsOnMainThread(true);
    struct Case {
        const char* unit;
        // The offline row keeps the fill rate of 0 yet expects Network, so reachability must win
        // over the fill rate.
        bool online;
        int code;
        const char* message;
    } cases[] = {
        {"unit/r", true, ErrorCode::NoFill, "Nothing to show."},
        {"unit/r", false, ErrorCode::Network, "offline"},
        {"", true, ErrorCode::InvalidRequest, "empty"},
    };
    for (const Case& c : cases) {
        Application::SetInternetReachability(c.online ? NetworkReachability::ViaLocalArea
                                                      : NetworkReachability::NotReachable);
        std::optional<AdError> err;
        bool done = false;
        std::shared_ptr<RewardedAd> got;
        RewardedAd::Load(c.unit, AdRequest{}, [&](std::shared_ptr<RewardedAd> ad, std::optional<AdError> e) {
            got = ad;
            err = e;
            done = true;
        });
        ASSERT_TRUE(StepUntil([&] { return done; }, 3.0f));
        EXPECT_FALSE(got);
        // ASSERT, since the next lines dereference the error.
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, c.code);
        EXPECT_NE(err->message.find(c.message), std::string::npos) << err->message;
    }
    // The interstitial still fills, with the response of the settings.
    Application::SetInternetReachability(NetworkReachability::ViaLocalArea);
    auto ad = LoadOne<InterstitialAd>();
    ASSERT_TRUE(ad);
    EXPECT_TRUE(ad->CanShowAd());
    EXPECT_EQ(ad->GetResponseInfo().mediationAdapterClassName, "HouseAdapter");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(ad->GetResponseInfo().responseId.rfind("house-", 0), 0u);
}

TEST_F(AdsClientTest, TheSeedMakesTheSameFillsAgain) {
    settings.interstitial.fillRate = 0.5;
    settings.interstitial.latency = 0;
    auto run = [&] {
        // Each run starts from a reset client, so the random draws begin again from the seed.
        // Settings and the main-thread option are then applied afresh.
        MobileAds::Reset();
        MobileAds::UseSettings(settings);
        MobileAds::SetRaiseAdEventsOnMainThread(true);
        std::string fills;
        for (int i = 0; i < 24; ++i) {
            bool done = false;
            InterstitialAd::Load("unit/i", AdRequest{}, [&](auto ad, auto) {
                fills += ad ? '1' : '0';
                done = true;
            });
            // One load at a time keeps the digits in the order of the requests.
            StepUntil([&] { return done; }, 1.0f);
        }
        return fills;
    };
    const std::string a = run(), b = run();
    EXPECT_EQ(a, b);
    // Two equal strings would also come from a network that always or never fills; both digits
    // must appear for the comparison to mean anything.
    EXPECT_NE(a.find('1'), std::string::npos);
    EXPECT_NE(a.find('0'), std::string::npos);
}

// ---------------------------------------------------------------- showing

TEST_F(AdsClientTest, AnInterstitialIsAnOverlayAboveEverythingClosableAfterItsTimeEvenAtTimeScaleZero) {
    MobileAds::UseSettings(settings);
    MobileAds::SetRaiseAdEventsOnMainThread(true);
    auto ad = LoadOne<InterstitialAd>();
    ASSERT_TRUE(ad);
    std::vector<std::string> events;
    AdValue paid;
    ad->OnAdFullScreenContentOpened += [&] { events.push_back("opened"); };
    ad->OnAdImpressionRecorded += [&] { events.push_back("impression"); };
    ad->OnAdPaid += [&](AdValue v) {
        events.push_back("paid");
        paid = v;
    };
    ad->OnAdFullScreenContentClosed += [&] { events.push_back("closed"); };
    ad->OnAdClicked += [&] { events.push_back("clicked"); };

    // Set after the load, for the show alone. The countdown and the close button must then run on
    // unscaled time, or the advert could never be closed.
    Time::SetTimeScale(0.0f);  // a game paused under the advert
    ad->Show();
    EXPECT_FALSE(ad->CanShowAd());
    ASSERT_NE(AdOverlay::Current(), nullptr);
    auto* canvas = AdOverlay::Current()->GetComponent<ui::Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_GT(canvas->sortingOrder, 100);
    auto* label = OverlayChild("Label")->GetComponent<ui::Text>();
    EXPECT_EQ(label->text, "Advertisement");
    EXPECT_NE(OverlayChild("Creative/Line"), nullptr);
    // Comes from the interstitial's default closing time, which the fixture leaves alone; changing
    // that default breaks this text and the timings below.
    EXPECT_EQ(OverlayChild("Countdown")->GetComponent<ui::Text>()->text, "Close in 5");
    Step();
    // The order is part of the check: opened, then the impression, then its payment. The Step lets
    // the events through, as they are raised on the main thread.
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid"}));
    EXPECT_EQ(paid.valueMicros, settings.interstitial.valueMicros);
    EXPECT_EQ(paid.currencyCode, "USD");

    // The whole screen belongs to the advert: a press anywhere lands on it.
    ui::Graphic* hit = ui::UiSystem::Get()->Raycast({20, 20});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->transform->Root(), AdOverlay::Current()->transform);

    // A click on the creative is reported; the close button comes after 5 s of real time.
    OverlayChild("Creative")->GetComponent<ui::Button>()->Press();
    GameObject* close = OverlayChild("Close");
    // With the earlier Step this makes about 4.82 s on screen, just under the 5 s; the next 0.3 s
    // brings it to about 5.12 s.
    Run(4.8f);
    EXPECT_FALSE(close->ActiveSelf());
    close->GetComponent<ui::Button>()->Press();  // not there yet: nothing happens
    EXPECT_NE(AdOverlay::Current(), nullptr);
    Run(0.3f);
    EXPECT_TRUE(close->ActiveSelf());
    close->GetComponent<ui::Button>()->Press();
    Step();
    Step();
    EXPECT_EQ(AdOverlay::Current(), nullptr);
    EXPECT_EQ(events.back(), "closed");
    EXPECT_NE(std::find(events.begin(), events.end(), "clicked"), events.end());

    // Shown once only.
    std::optional<AdError> again;
    // Subscribed only now, so the error can come only from the second Show.
    ad->OnAdFullScreenContentFailed += [&](AdError e) { again = e; };
    ad->Show();
    Step();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, ErrorCode::AlreadyShown);
}

TEST_F(AdsClientTest, ARewardedAdvertPaysOnlyWhenItHasRunToItsEnd) {
    MobileAds::UseSettings(settings);
    MobileAds::SetRaiseAdEventsOnMainThread(true);
    for (bool watchToEnd : {false, true}) {
        // A new advert for each pass, because one that has been shown cannot be shown again.
        auto ad = LoadOne<RewardedAd>();
        ASSERT_TRUE(ad);
        int rewards = 0;
        ad->Show([&](const Reward&) { ++rewards; });
        GameObject* close = OverlayChild("Close");
        ASSERT_NE(close, nullptr);
        Run(static_cast<float>(settings.rewarded.closableAfter) + 0.1f);
        ASSERT_TRUE(close->ActiveSelf()) << "a rewarded advert may be closed early";
        // Rests on the default duration and closing time of the rewarded format; a change to
        // either can break this text.
        EXPECT_EQ(OverlayChild("Countdown")->GetComponent<ui::Text>()->text, "Reward in 10 s");
        if (watchToEnd) {
            // The extra 0.1 s from the first run carries over, so the total is 0.1 s past the full
            // duration.
            Run(static_cast<float>(settings.rewarded.duration - settings.rewarded.closableAfter));
            EXPECT_EQ(OverlayChild("Countdown")->GetComponent<ui::Text>()->text, "Reward earned");
        }
        close->GetComponent<ui::Button>()->Press();
        Step();
        Step();
        // Counted after closing, so a reward paid both at the end of the advert and again on close
        // would show up as 2.
        EXPECT_EQ(rewards, watchToEnd ? 1 : 0);
        EXPECT_EQ(AdOverlay::Current(), nullptr);
    }
}

TEST_F(AdsClientTest, AShowFailureIsReportedAndPutsNothingOnScreen) {
    // A rate of 1 fails every show while loading still succeeds, which separates this failure from
    // a failed load.
    settings.appOpen.showFailureRate = 1.0;
    settings.appOpen.showFailure = "Broken creative.";
    MobileAds::UseSettings(settings);
    MobileAds::SetRaiseAdEventsOnMainThread(true);
    auto ad = LoadOne<AppOpenAd>();
    ASSERT_TRUE(ad);
    std::optional<AdError> failed;
    bool opened = false;
    ad->OnAdFullScreenContentFailed += [&](AdError e) { failed = e; };
    ad->OnAdFullScreenContentOpened += [&] { opened = true; };
    ad->Show();
    Step();
    EXPECT_EQ(AdOverlay::Current(), nullptr);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, ErrorCode::ShowFailed);
    EXPECT_EQ(failed->message, "Broken creative.");
    EXPECT_FALSE(opened);
}

// ---------------------------------------------------------------- banner

TEST_F(AdsClientTest, TheBannerIsAStripAtTheBottomShownHiddenAndPaidOncePerLoad) {
    MobileAds::UseSettings(settings);
    MobileAds::SetRaiseAdEventsOnMainThread(true);
    auto banner = BannerView::Create("unit/b", AdSize::Banner(), AdPosition::Bottom);
    int paid = 0;
    bool loaded = false;
    banner->OnAdPaid += [&](AdValue) { ++paid; };
    banner->OnBannerAdLoaded += [&] { loaded = true; };
    banner->Hide();  // hidden before the answer: it stays hidden once loaded
    banner->LoadAd(AdRequest{});
    ASSERT_TRUE(StepUntil([&] { return loaded; }, 3.0f));
    // The strip's object exists once loaded even while hidden, so a test for visibility must ask
    // IsOnScreen.
    ASSERT_NE(banner->Strip(), nullptr);
    EXPECT_FALSE(banner->IsOnScreen());
    // Loading alone earns nothing; the payment belongs to the first time the banner is seen.
    EXPECT_EQ(paid, 0);

    banner->Show();
    Step();
    Step();
    ASSERT_TRUE(banner->IsOnScreen());
    EXPECT_EQ(paid, 1);
    auto* canvas = banner->Strip()->GetComponent<ui::Canvas>();
    EXPECT_GT(canvas->sortingOrder, 100);
    // The banner lies above the game's own canvases but below a full-screen advert, which must
    // cover it.
    EXPECT_LT(canvas->sortingOrder, AdOverlay::SortingOrder);
    auto* strip = banner->Strip()->transform->Find("Strip")->gameObject->GetComponent<ui::RectTransform>();
    const ui::UiRect r = strip->ScreenRect();
    EXPECT_NEAR(r.y, 0.0f, 1.0f);                  // on the bottom edge
    EXPECT_NEAR(r.x + r.width / 2, 960.0f, 1.0f);  // centred
    // The expected numbers follow from the 1920 by 1080 screen of SetUp: the centre is 1920 / 2 =
    // 960, and 50 banner pixels at three screen pixels each give 150.
    EXPECT_NEAR(r.height, 150.0f, 1.0f);           // 50 banner pixels on the reference canvas

    // Hiding and showing again without a new load is what could wrongly count a second impression.
    banner->Hide();
    banner->Show();
    Step();
    EXPECT_EQ(paid, 1) << "one impression per load";
    banner->Destroy();
    Step();
    EXPECT_EQ(banner->Strip(), nullptr);
    banner->Show();  // nothing after destroy
    EXPECT_FALSE(banner->IsOnScreen());
}

}  // namespace
