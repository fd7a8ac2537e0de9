// The ads manager on the local network: load schedules and retries, the interstitial
// timer, showing each format, the freeze while a full-screen advert is open, the reward
// on the physics step, show failures, paid impressions and the banner.
#include "AdsFixture.h"
#include "engine/core/Engine.h"
#include "game/core/SaveManager.h"
#include "sdk/ads/BannerView.h"
#include <cmath>

using namespace engine;
using namespace game;

namespace {

// Runs the ads manager against the local network in steps of kFrame and reads the outcome from
// design events, the captured ad events and payments, and the log. A test calls Init() to go
// through the start-up schedule, or LoadAll() to have interstitial, backfill and rewarded adverts
// ready at once; then it shows one, closes it and lets the events settle. Interstitial and
// rewarded adverts stop game time, so delays are measured from the closed event, once time runs
// again. Timers fire on frame boundaries, hence the usual tolerance of two frames.
constexpr float kFrame = 1.0f / 60.0f;

// ---------------------------------------------------------------- schedules

TEST_F(AdsTest, FirstLoadsFollowInitialisationAt3And9And14Seconds) {
    const float t0 = Init();
    // WhenSent gives -1 when the event never came, which would make the differences below
    // meaningless.
    ASSERT_GE(t0, 0.0f);
    // WhenSent steps the game forward until its event appears, so the waits must follow the
    // expected order of 3, 9 and 14 seconds. Asking for the backfill first would report the two
    // earlier requests too late.
    const float i = WhenSent("design:Admob:iAD:Request", 20.0f);
    EXPECT_TRUE(analytics->WasSent("design:Admob:FirstTimeIADSend"));
    const float r = WhenSent("design:Admob:rAd:Request", 20.0f);
    const float b = WhenSent("design:Admob:backfilliAD:Request", 20.0f);
    EXPECT_NEAR(i - t0, 3.0f, 2 * kFrame);
    EXPECT_NEAR(r - t0, 9.0f, 2 * kFrame);
    EXPECT_NEAR(b - t0, 14.0f, 2 * kFrame);
    EXPECT_TRUE(analytics->WasSent("design:Admob:FirstTimeRADSend"));
    EXPECT_TRUE(HasAdEvent(AdEventType::Interstitial, AdEventAction::Request, "Default"));
    EXPECT_TRUE(HasAdEvent(AdEventType::Interstitial, AdEventAction::Request, "Backfill"));
    EXPECT_TRUE(HasAdEvent(AdEventType::RewardedVideo, AdEventAction::Request, "Default"));
    // The backfill is requested last and the formats share one latency, so once it is ready the
    // other two must be as well.
    ASSERT_TRUE(StepUntil([&] { return ads->CanShowBackfillIAD(); }, 3.0f));
    EXPECT_TRUE(ads->CanShowIAD() && ads->CanShowRewarded());
    EXPECT_TRUE(analytics->WasSent("design:Admob:iAD:Loaded"));
    EXPECT_TRUE(HasAdEvent(AdEventType::RewardedVideo, AdEventAction::Loaded, "Default"));
    EXPECT_TRUE(HasAdEvent(AdEventType::Interstitial, AdEventAction::Loaded, "Backfill"));
}

TEST_F(AdsTest, LaterLoadsWait8And10And6SecondsAndASchedulerCalledTwiceSchedulesOnce) {
    LoadAll();
    struct Case {
        const char* name;
        std::function<void()> show;
        const char* closed;
        const char* request;
        float wait;
    } cases[] = {
        {"interstitial", [&] { ads->ShowInterstitialAd("Test", false); }, "design:Admob:iAD:Closed",
         "design:Admob:iAD:Request", 8.0f},
        {"rewarded", [&] { ads->ShowRewardedAd(RewardedTypes::Revive); }, "design:Admob:rAd:Closed",
         "design:Admob:rAd:Request", 10.0f},
        {"backfill", [&] { ads->ShowBackfillInterstitialAd(); }, "design:Admob:backfilliAD:Closed",
         "design:Admob:backfilliAD:Request", 6.0f},
    };
    for (const Case& c : cases) {
        // LoadAll has already sent a request of each kind, so a new one shows only as a higher
        // count.
        const size_t before = Sent(c.request);
        c.show();
        CloseAdvert(false);
        const float closed = WhenSent(c.closed, 3.0f);
        ASSERT_GE(closed, 0.0f) << c.name;
        // Elapsed stands still while time is frozen, so the wait can be measured only if the game
        // has resumed by now.
        ASSERT_EQ(Time::TimeScale(), 1.0f) << c.name;
        // Asking again while the load is scheduled adds nothing.
        ads->LoadInterstitialAdWithDelay();
        ads->LoadRewardedAdWithDelay();
        ads->LoadBackfillInterstitialAdWithDelay();
        ASSERT_TRUE(StepUntil([&] { return Sent(c.request) > before; }, c.wait + 2.0f)) << c.name;
        EXPECT_NEAR(Time::Elapsed() - closed, c.wait, 2 * kFrame) << c.name;
        // Twelve seconds is more than the longest wait of 10, so a load scheduled a second time
        // would have been sent by now.
        Steps(12.0f);
        EXPECT_EQ(Sent(c.request), before + 1) << c.name;
        // The next case needs its own advert, so the reload has to finish first.
        ASSERT_TRUE(StepUntil([&] { return ads->CanShowIAD() && ads->CanShowBackfillIAD() && ads->CanShowRewarded(); },
                              5.0f));
    }
}

TEST_F(AdsTest, WithoutNetworkEachFormatRetriesOnItsOwnBeatAndSendsNoRequest) {
    Application::SetInternetReachability(NetworkReachability::NotReachable);
    // Marks the first loads as done, so the start-up delays of 3 and 9 seconds do not apply.
    AdsManager::isStartI_AD_Dealy = AdsManager::isStartR_AD_Dealy = true;
    struct Case {
        const char* line;
        std::function<void()> start;
        float period;
    } cases[] = {
        {"Admob:InternetConnectivity: IAD False", [&] { ads->LoadInterstitialAdWithDelay(); }, 13.0f},
        {"Admob:InternetConnectivity: RAD False", [&] { ads->LoadRewardedAdWithDelay(); }, 15.0f},
        {"Admob:InternetConnectivity: IAD False", [&] { ads->LoadBackfillInterstitialAd(); }, 5.0f},
    };
    for (const Case& c : cases) {
        // Ends the beat of the previous case. The interstitial and the backfill log the same line,
        // so a leftover timer would mix two rhythms in the third case.
        ads->CancelInvoke();
        // A format still marked as loading would not schedule again.
        ads->loadingiAd = ads->loadingrAd = ads->loadingbackfilliAd = false;
        LogCapture log;
        c.start();
        std::vector<float> at;
        // 3.2 periods leave room for three lines: with 13 s the loop runs 41.6 s and sees those at
        // about 13, 26 and 39 s.
        for (float t = 0; t < 3.2f * c.period; t += kFrame) {
            // Comparing the count before and after a step gives the frame in which the line was
            // logged.
            const size_t n = log.Count(c.line);
            Step();
            if (log.Count(c.line) > n) at.push_back(Time::Elapsed());
        }
        ASSERT_GE(at.size(), 3u) << c.line;
        // Gaps are compared, not absolute times, so the delay before the first line does not
        // matter.
        for (size_t k = 1; k < at.size(); ++k) EXPECT_NEAR(at[k] - at[k - 1], c.period, 2 * kFrame) << c.line;
    }
    EXPECT_TRUE(adEvents.empty());
    EXPECT_FALSE(analytics->WasSent("design:Admob:iAD:Request"));
    EXPECT_FALSE(analytics->WasSent("design:Admob:rAd:Request"));
}

TEST_F(AdsTest, AFailedLoadLogsItsErrorAndTriesAgainAfterTheLaterDelay) {
    // With a fill rate of 0 every interstitial load fails.
    net.interstitial.fillRate = 0;
    net.interstitial.failures = {"No fill today."};
    LogCapture log;
    const float t0 = Init();
    const float first = WhenSent("design:Admob:iAD:FailedToLoad", 10.0f);
    ASSERT_GE(first, 0.0f);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "interstitial ad failed to load an ad with error : No fill today."));
    EXPECT_NEAR(first - t0, 3.0f + 0.5f, 0.1f);  // the load's own latency on top
    // Counted after the failure, so the next rise is the retry and not the request that failed.
    const size_t requests = Sent("design:Admob:iAD:Request");
    ASSERT_TRUE(StepUntil([&] { return Sent("design:Admob:iAD:Request") > requests; }, 10.0f));
    // The retry waits the later delay of 8 s, counted from the failure, and not the 3 s of the
    // first load.
    EXPECT_NEAR(Time::Elapsed() - first, 8.0f, 0.1f);
}

TEST_F(AdsTest, AppOpenRetriesWait1To32SecondsByFailedAttemptsAndNeedTheSwitchAndTheSeenCutscene) {
    sdk::ads::MobileAds::UseSettings(net);
    SaveManager::SetFirstTimeCutScene();
    // Otherwise the first successful load would put the advert on screen.
    ads->firstAppOpenShowed = true;
    // The delay doubles with each failed attempt, 2 to the power of the count, and stops at 32:
    // three attempts wait 8 s, and six wait 32 s, not 64.
    const float delays[] = {1, 2, 4, 8, 16, 32, 32};
    for (int attempts = 0; attempts < 7; ++attempts) {
        // Set by hand because the loads here succeed, and a success puts the count back to 0.
        ads->aoaRetryAttempt = attempts;
        LogCapture log;
        const float t0 = Time::Elapsed();
        ads->LoadAOAWithDelay();
        ASSERT_TRUE(StepUntil([&] { return log.Contains("Loading the app open ad."); }, 40.0f)) << attempts;
        EXPECT_NEAR(Time::Elapsed() - t0, delays[attempts], 2 * kFrame) << attempts;
        // The load must be over before the next round, since a running one would block the new
        // request.
        ASSERT_TRUE(StepUntil([&] { return !ads->loadingaoaAd; }, 3.0f));
    }
    EXPECT_EQ(ads->aoaRetryAttempt, 0) << "a successful load starts the count again";

    // Switched off, or a first run that has not seen the cutscene: nothing at all.
    for (int pass = 0; pass < 2; ++pass) {
        // Clears both conditions, so each pass fails just one on purpose: pass 0 has seen the
        // cutscene with the switch off, pass 1 has not seen the cutscene and leaves the switch at
        // its default.
        Prefs::DeleteAll();
        if (pass == 0) {
            SaveManager::SetFirstTimeCutScene();
            SaveManager::SetCanShowAOAValue(0);
        }
        LogCapture log;
        ads->LoadAOAWithDelay();
        ads->ShowAppOpenAd();
        // The attempt count is 0, so a scheduled load would come after 1 s; three seconds are
        // enough to notice it.
        Steps(3.0f);
        EXPECT_FALSE(log.Contains("Loading the app open ad.")) << pass;
        EXPECT_FALSE(ads->loadingaoaAd);
        EXPECT_FALSE(analytics->WasSent("design:Admob:aoAd:ShowCall"));
    }
}

TEST_F(AdsTest, TheFirstAppOpenAdvertShowsOnLoadWithoutPausingAndAFailedLoadIsNotRetried) {
    // Without the seen cutscene no app-open advert is loaded at all.
    SaveManager::SetFirstTimeCutScene();
    int started = 0;
    ads->OnAdStarted.AddListener([&] { ++started; });
    Init();
    ASSERT_TRUE(StepUntil([] { return sdk::ads::AdOverlay::Current() != nullptr; }, 3.0f));
    EXPECT_TRUE(ads->firstAppOpenShowed);
    // The advert's events reach the manager later than its overlay appears.
    Step();
    EXPECT_TRUE(analytics->WasSent("design:Admob:aoAd:WillShow"));
    EXPECT_TRUE(analytics->WasSent("design:Admob:aoAd:Displayed"));
    EXPECT_TRUE(HasAdEvent(AdEventType::AppOpen, AdEventAction::Show, "AppOpen"));
    // Unlike the other full-screen formats, the first app-open advert neither freezes time nor
    // raises OnAdStarted.
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_EQ(started, 0);
    ASSERT_FALSE(paid.empty());
    EXPECT_EQ(paid.back().adType, 2);
    EXPECT_EQ(paid.back().adUnit, "unit/app-open");
    CloseAdvert(false);
    Settle();

    net.appOpen.fillRate = 0;
    sdk::ads::MobileAds::UseSettings(net);
    LogCapture log;
    ads->LoadAppOpenAd();
    ASSERT_TRUE(StepUntil([&] { return ads->aoaRetryAttempt == 1; }, 3.0f));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "app open ad failed to load an ad with error : No fill."));
    // Longer than the longest retry delay of 32 s, so any scheduled retry would have logged a
    // second line.
    Steps(40.0f);
    EXPECT_EQ(log.Count("Loading the app open ad."), 1u) << "no second try in this run";
}

// ---------------------------------------------------------------- the interstitial timer

TEST_F(AdsTest, TheCountdownEventFiresOnceWith10After50SecondsOfASixtySecondTimer) {
    std::vector<std::pair<int, float>> fired;
    ads->OnCountdownStarted.AddListener([&](int s) { fired.emplace_back(s, Time::Elapsed()); });
    ads->StartTimer();
    // Elapsed also stops with the time scale, so the 20 frozen seconds count neither in the timer
    // nor in the 50 s checked below.
    const float t0 = Time::Elapsed();
    EXPECT_EQ(ads->timerDuration, 60.0f);
    Run(45.0f);
    // Time stands still with the time scale.
    Time::SetTimeScale(0.0f);
    Run(20.0f);
    Time::SetTimeScale(1.0f);
    Run(25.0f);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, 10);
    EXPECT_NEAR(fired[0].second - t0, 50.0f, 2 * kFrame);
    // 45 + 25 = 70 seconds have run on a 60-second timer. It goes on below zero, and the event
    // must not fire again there.
    EXPECT_LT(ads->remaining, 0.0f);
    // A restart arms the event again; 51 s is just past the moment it is due.
    ads->StartTimer();
    Run(51.0f);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(AdsTest, EnableTimerRestartsAtTenSecondsOrLessAndOtherwiseResumes) {
    struct Case {
        int stored;
        // The limit is inclusive: a stored 10 restarts and 11 resumes. Zero and negative values,
        // left by a timer that had run out, restart too.
        bool reset;
    } cases[] = {{10, true}, {11, false}, {0, true}, {-3, true}, {45, false}};
    for (const Case& c : cases) {
        int resets = 0;
        auto token = ads->OnTimerReset.AddListener([&] { ++resets; });
        ads->timerRunning = false;
        // No real start time is negative, so finding -100 afterwards proves that the start was not
        // touched.
        ads->startTime = -100;
        Prefs::SetInt("RemainingTimeValue", c.stored);
        LogCapture log;
        ads->EnableTimer();
        EXPECT_TRUE(ads->timerRunning) << c.stored;
        EXPECT_EQ(resets, c.reset ? 1 : 0) << c.stored;
        EXPECT_EQ(log.Contains("Admob:Reset IAD timer"), c.reset) << c.stored;
        EXPECT_EQ(log.Contains("Admob:EnableTimer"), !c.reset) << c.stored;
        EXPECT_EQ(ads->startTime == -100, !c.reset) << "a resume keeps the old start time";
        // The listener holds a reference to this pass's local counter and must be gone before the
        // counter is.
        ads->OnTimerReset.RemoveListener(token);
    }
}

// ---------------------------------------------------------------- rewarded

TEST_F(AdsTest, AWatchedRewardedAdvertPaysItsPurposeOnceOnTheFirstPhysicsStepAfterResuming) {
    LoadAll();
    ads->StartTimer();
    Run(20.0f);
    struct Got {
        RewardedTypes purpose;
        bool inPhysicsStep;
        float timeScale;
    };
    std::vector<Got> got;
    ads->OnUserEarnedReward.AddListener([&](RewardedTypes t) {
        // Records the conditions at the moment of the call; read later, they would no longer show
        // whether the reward came inside a physics step.
        got.push_back({t, Engine::Current().clock.inPhysicsStep, Time::TimeScale()});
    });
    int started = 0, ended = 0;
    ads->OnAdStarted.AddListener([&] { ++started; });
    ads->OnAdEnded.AddListener([&] { ++ended; });

    ads->ShowRewardedAd(RewardedTypes::Revive);
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(ads->timerRunning);
    // 20 of the 60 seconds are used, so 40 are stored for the resume.
    EXPECT_EQ(Prefs::GetInt("RemainingTimeValue"), 40);
    // OnAdStarted fires inside the show call, but the freeze hangs on the advert's own events,
    // which need two frames.
    Settle();
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    EXPECT_TRUE(AudioListener::IsPaused());
    EXPECT_TRUE(HasAdEvent(AdEventType::RewardedVideo, AdEventAction::Show, "Revive"));
    // Only an advert watched to its end earns the reward.
    CloseAdvert(true);
    // One frame brings the earned reward to the manager but not yet the resume, so the reward is
    // only marked as available while time is still stopped.
    Step();
    EXPECT_TRUE(analytics->WasSent("design:Admob:rAd:RewardRecieved"));
    EXPECT_TRUE(ads->isRewardAvailable);
    EXPECT_TRUE(got.empty()) << "nothing while the game is paused";
    LogCapture log;
    ASSERT_TRUE(StepUntil([&] { return !got.empty(); }, 1.0f));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].purpose, RewardedTypes::Revive);
    EXPECT_TRUE(got[0].inPhysicsStep);
    EXPECT_EQ(got[0].timeScale, 1.0f);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(AudioListener::IsPaused());
    EXPECT_TRUE(log.Contains("Rewarded ad full screen content closed."));
    // The timer goes on 2 s after the close, from its stored 40 s.
    EXPECT_FALSE(ads->timerRunning);
    // 1.9 s and then 0.2 s more bracket the 2-second delay from both sides.
    Steps(1.9f);
    EXPECT_FALSE(ads->timerRunning);
    Steps(0.2f);
    EXPECT_TRUE(ads->timerRunning);
    EXPECT_TRUE(log.Contains("Admob:EnableTimer"));
    // Many more physics steps pass here, and none of them may pay the reward again.
    Steps(5.0f);
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(AdsTest, ClosingARewardedAdvertEarlyPaysNothingAndNoAdvertShowsTheToastEachTime) {
    LoadAll();
    int rewards = 0;
    ads->OnUserEarnedReward.AddListener([&](RewardedTypes) { ++rewards; });
    ads->ShowRewardedAd(RewardedTypes::CoinReward);
    // Closed as soon as the button allows it, before the end, so no reward is earned.
    CloseAdvert(false);
    // Long enough for the game to resume and run physics steps, where a reward would be paid.
    Steps(3.0f);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(Time::TimeScale(), 1.0f);

    // The next advert is not there yet: the toast, every time, and a load.
    for (int i = 0; i < 2; ++i) {
        // Cleared so that the second round passes only if the toast is written anew.
        toast->SetText("");
        ads->ShowRewardedAd(RewardedTypes::DailyReward);
        EXPECT_EQ(toast->text, "No Ad Available") << i;
        EXPECT_TRUE(canvas->noVideo->ActiveSelf());
        EXPECT_EQ(ads->rewardType, RewardedTypes::DailyReward);
        EXPECT_TRUE(ads->loadingrAd);
        // Keeps the second round ahead of the reload: about 5 s have passed since the close by
        // then, and a rewarded load waits 10.
        Steps(2.0f);
    }
    EXPECT_EQ(rewards, 0);
}

// ---------------------------------------------------------------- interstitials

TEST_F(AdsTest, APlacementInterstitialShowsFreezesAndOnCloseGoesBackToTheTimer) {
    LoadAll();
    ads->StartTimer();
    Run(30.0f);
    int started = 0, ended = 0;
    ads->OnAdStarted.AddListener([&] { ++started; });
    ads->OnAdEnded.AddListener([&] { ++ended; });
    LogCapture log;
    ads->ShowInterstitialAd("LevelFailHomeBtn", false);
    EXPECT_TRUE(log.Contains("Showing interstitial ad."));
    EXPECT_EQ(Prefs::GetInt("RemainingTimeValue"), 30);
    EXPECT_EQ(started, 1);
    Settle();
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    EXPECT_TRUE(HasAdEvent(AdEventType::Interstitial, AdEventAction::Show, "LevelFailHomeBtn"));
    EXPECT_TRUE(analytics->WasSent("design:Admob:iAD:Displayed"));
    // Remembered because a resume keeps the start time, while a restart would replace it.
    const float startTime = ads->startTime;
    CloseAdvert(false);
    Settle();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    // One close is expected to log this line twice.
    EXPECT_EQ(log.Count("Interstitial ad full screen content closed."), 2u);
    EXPECT_TRUE(log.Contains("Admob:EnableTimer"));
    EXPECT_EQ(ads->startTime, startTime);
}

TEST_F(AdsTest, WithoutTheInterstitialTheBackfillShowsAndTheTimerRestartsAtOnce) {
    LoadAll();
    // The advert is released on the network side before its pointer is dropped.
    ads->_interstitialAd->Destroy();
    ads->_interstitialAd.reset();
    ads->StartTimer();
    Run(30.0f);
    LogCapture log;
    // The flag asks for automatic handling, but when the backfill steps in, the timer restarts at
    // the show and not at the close, and isAutoAd is cleared straight away.
    ads->ShowInterstitialAd("PauseHomeBtn", true);
    EXPECT_TRUE(log.Contains("Admob:Can not show I_AD"));
    EXPECT_TRUE(log.Contains("Showing backfill interstitial ad."));
    EXPECT_TRUE(log.Contains("Admob:TimerStart"));
    EXPECT_EQ(ads->startTime, Time::Elapsed());
    EXPECT_FALSE(ads->isAutoAd);
    EXPECT_TRUE(ads->loadingiAd);
    Settle();
    EXPECT_TRUE(HasAdEvent(AdEventType::Interstitial, AdEventAction::Show, "Backfill"));
    ASSERT_NE(sdk::ads::AdOverlay::Current(), nullptr);
    CloseAdvert(false);
    Settle();
    EXPECT_TRUE(analytics->WasSent("design:Admob:backfilliAD:Closed"));

    // Neither there: a backfill load is scheduled and nothing shows.
    ads->_backfilliAd.reset();
    // Closing the backfill has already scheduled a load. Clearing the flag makes the check below
    // depend on this call alone.
    ads->loadingbackfilliAd = false;
    ads->ShowInterstitialAd("PauseHomeBtn", false);
    EXPECT_TRUE(ads->loadingbackfilliAd);
    EXPECT_EQ(sdk::ads::AdOverlay::Current(), nullptr);
}

TEST_F(AdsTest, TheAutomaticInterstitialRestartsTheTimerWhenClosed) {
    LoadAll();
    ads->StartTimer();
    // One second past the 60, so the remaining time is already negative when the advert is shown.
    Run(61.0f);
    ads->ShowInterstitialAd("AutoAd", true);
    // The remaining time is stored as a whole number, rounded up: 29.3 would become 30 and -1.02
    // becomes -1.
    EXPECT_EQ(Prefs::GetInt("RemainingTimeValue"), static_cast<int>(std::ceil(ads->remaining)));
    LogCapture log;
    CloseAdvert(false);
    Settle();
    EXPECT_TRUE(log.Contains("Admob:I_AD Close"));
    EXPECT_TRUE(log.Contains("Admob:TimerStart"));
    EXPECT_FALSE(ads->isAutoAd);
    // The timer starts at the close and then runs during the settling frames, hence the tolerance
    // of 0.1 s.
    EXPECT_NEAR(ads->remaining, 60.0f, 0.1f);
}

// A full-screen advert that cannot show after OnAdStarted ends the advert state: nothing
// stays frozen and the timer goes on; every report of the failure is still made.
TEST_F(AdsTest, AShowFailureNeverLeavesTheGameFrozen) {
    // The adverts still load; only showing them fails.
    net.interstitial.showFailureRate = 1;
    net.rewarded.showFailureRate = 1;
    net.interstitial.showFailure = "Creative broke.";
    net.rewarded.showFailure = "Creative broke.";
    LoadAll();
    struct Case {
        const char* name;
        std::function<void()> show;
        const char* design;
        bool adEvent;
        const char* errorLine;
    } cases[] = {
        {"interstitial", [&] { ads->ShowInterstitialAd("Test", false); }, "design:Admob:iAD:FailedToShow", true,
         "Interstitial ad failed to open full screen content with error : Creative broke."},
        {"backfill", [&] { ads->ShowBackfillInterstitialAd(); }, "design:Admob:backfilliAD:FailedToShow", true,
         "Interstitial ad failed to open full screen content with error : Creative broke."},
        {"rewarded", [&] { ads->ShowRewardedAd(RewardedTypes::Revive); }, nullptr, false,
         "Rewarded ad failed to open full screen content with error : Creative broke."},
    };
    ads->StartTimer();
    for (const Case& c : cases) {
        int started = 0, ended = 0;
        auto t1 = ads->OnAdStarted.AddListener([&] { ++started; });
        auto t2 = ads->OnAdEnded.AddListener([&] { ++ended; });
        // A failed show from an earlier case would otherwise satisfy the check for this one.
        adEvents.clear();
        LogCapture log;
        c.show();
        // The start is announced before the failure is known, so it must be matched by exactly one
        // end.
        EXPECT_EQ(started, 1) << c.name;
        Steps(0.5f);
        EXPECT_EQ(ended, 1) << c.name;
        EXPECT_FALSE(ads->AdStateOpen()) << c.name;
        EXPECT_EQ(Time::TimeScale(), 1.0f) << c.name;
        EXPECT_FALSE(AudioListener::IsPaused()) << c.name;
        // Half a second is enough here: a failed rewarded show does not wait the 2 s that follow a
        // normal close.
        EXPECT_TRUE(ads->timerRunning) << c.name;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.errorLine)) << c.name;
        // The rewarded case has no design event for this failure and is only checked through its
        // log line.
        if (c.design) {
            EXPECT_TRUE(analytics->WasSent(c.design)) << c.name;
        }
        // Compares both ways: the two interstitial cases must report the failure, and the rewarded
        // one must not report it as an interstitial's.
        EXPECT_EQ(HasAdEvent(AdEventType::Interstitial, AdEventAction::FailedShow, "Default"), c.adEvent) << c.name;
        EXPECT_EQ(sdk::ads::AdOverlay::Current(), nullptr);
        ads->OnAdStarted.RemoveListener(t1);
        ads->OnAdEnded.RemoveListener(t2);
    }
    // Each failed advert is used up and a new one is on its way.
    EXPECT_TRUE(ads->loadingiAd && ads->loadingbackfilliAd && ads->loadingrAd);
}

// ---------------------------------------------------------------- paid impressions

TEST_F(AdsTest, PaidImpressionsAreReportedByFormatCodeWithTheirAdUnitAndAdapter) {
    net.rewarded.adapter = "RewardedAdapter";
    net.interstitial.adapter = "InterstitialAdapter";
    LoadAll();
    struct Case {
        int code;
        const char* adapter;
        const char* unit;
        int reported;
    } cases[] = {
        {1, "RewardedAdapter", "unit/rewarded", 1},
        {3, "InterstitialAdapter", "unit/interstitial", 3},
        {6, "InterstitialAdapter", "unit/backfill", 3},  // the backfill is an interstitial to the reporter
        {2, "0", "unit/app-open", 2},                    // no app-open advert held
        {4, "0", "", 4},
    };
    for (const Case& c : cases) {
        paid.clear();
        LogCapture log;
        // The handler is called directly, so each code is checked without showing an advert. The
        // code picks the held advert for the adapter and the unit, and the adapter is "0" where
        // none is held. The value is in micros, so 1500000 is 1.50 EUR.
        ads->OnAdPaid(sdk::ads::AdValue{1500000, "EUR", sdk::ads::AdValuePrecision::Precise}, c.code);
        ASSERT_EQ(paid.size(), 1u) << c.code;
        EXPECT_EQ(paid[0].adapter, c.adapter) << c.code;
        EXPECT_EQ(paid[0].adUnit, c.unit) << c.code;
        EXPECT_EQ(paid[0].adType, c.reported) << c.code;
        EXPECT_EQ(paid[0].valueMicros, 1500000);
        EXPECT_TRUE(log.Contains("ad paid 1500000 EUR."));
        EXPECT_TRUE(log.Contains("Ad Type: " + std::to_string(c.reported))) << c.code;
    }
    // A backfill that really shows is paid the same way.
    paid.clear();
    LogCapture log;
    // The code now comes from the manager's own backfill handler, and must again arrive as type 3
    // with the backfill's unit.
    ads->ShowBackfillInterstitialAd();
    Step();
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].adUnit, "unit/backfill");
    EXPECT_EQ(paid[0].adType, 3);
    EXPECT_EQ(paid[0].valueMicros, net.interstitial.valueMicros);
    EXPECT_TRUE(log.Contains("OnAdPaid_I_AD"));
    // Without an attribution reporter the report is skipped.
    AdsManager::services.paidImpression = nullptr;
    ads->OnAdPaid(sdk::ads::AdValue{1, "USD", sdk::ads::AdValuePrecision::Estimated}, 3);
}

// ---------------------------------------------------------------- banner

TEST_F(AdsTest, TheBannerFollowsItsSwitchAndTheLowMemoryFlagAndIsSafeBeforeItExists) {
    sdk::ads::MobileAds::UseSettings(net);
    sdk::ads::MobileAds::SetRaiseAdEventsOnMainThread(true);
    SaveManager::SetCanShowBannerValue(1);
    {
        // Switched on after the screens started: no banner yet, show and hide only log.
        LogCapture log;
        // Both calls must cope with an empty bannerView, since nothing has created it yet.
        ads->ShowBanner();
        ads->HideBanner();
        EXPECT_TRUE(log.Contains("KX >>Banner ShowCall"));
        EXPECT_TRUE(log.Contains("KX >>Banner HideCall"));
        EXPECT_FALSE(ads->bannerView);
    }
    {
        // The switch is on here, so the low-memory flag alone is what stops the creation.
        ads->canStopBannerInLowMemory = true;
        LogCapture log;
        ads->CreateBanner();
        EXPECT_FALSE(ads->bannerView);
        EXPECT_FALSE(log.Contains("KX >> KXCoreWrapper : InitBanner"));
        ads->canStopBannerInLowMemory = false;
    }
    LogCapture log;
    ads->CreateBanner();
    EXPECT_TRUE(log.Contains("KX >> KXCoreWrapper : InitBanner"));
    ASSERT_TRUE(StepUntil([&] { return ads->BannerVisible(); }, 3.0f));
    // The payment is reported after the banner becomes visible, so it gets one more frame.
    Step();
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].adType, 5);
    EXPECT_EQ(paid[0].adUnit, "unit/banner");
    EXPECT_TRUE(log.Contains("OnAdPaid_Banner"));

    ads->HideBanner();
    EXPECT_FALSE(ads->BannerVisible());
    ads->ShowBanner();
    EXPECT_TRUE(ads->BannerVisible());
    SaveManager::SetCanShowBannerValue(0);
    ads->HideBanner();
    EXPECT_TRUE(ads->BannerVisible()) << "the switch off leaves the banner alone";
    ads->canStopBannerInLowMemory = true;
    // The switch goes back on, so that only the low-memory flag can be what keeps this hide from
    // working.
    SaveManager::SetCanShowBannerValue(1);
    ads->HideBanner();
    EXPECT_TRUE(ads->BannerVisible());
    // Cleared because the flag would also block the creation below.
    ads->canStopBannerInLowMemory = false;

    // A new banner replaces the old one.
    ads->CreateBanner();
    EXPECT_TRUE(log.Contains("Destroying banner view."));
    ads->DestroyAd();
    // The banner's object is looked up by name only after a frame, which gives its destruction
    // time to take effect.
    Step();
    EXPECT_FALSE(ads->bannerView);
    EXPECT_EQ(Engine::Current().FindObject("AdBanner"), nullptr);
}

// ---------------------------------------------------------------- gone during a load

TEST_F(AdsTest, AnswersThatArriveAfterTheManagerIsGoneAreDropped) {
    sdk::ads::MobileAds::UseSettings(net);
    sdk::ads::MobileAds::SetRaiseAdEventsOnMainThread(true);
    ads->LoadInterstitialAd();
    ads->LoadRewardedAd();
    ads->LoadAppOpenAd();
    ads->InitializeAdmob();
    // One frame is shorter than the 0.25 s and 0.5 s latencies, so all four answers are still on
    // their way when the manager goes.
    Step();
    // The object is gone at once, not at the end of the frame, so a callback that used the manager
    // without checking would reach a destroyed object.
    Object::DestroyImmediate(ads->gameObject);
    // Longer than both latencies, so every answer has arrived. The analytics sit on their own
    // object and can still be asked what was sent.
    Steps(3.0f);
    EXPECT_FALSE(analytics->WasSent("design:Admob:iAD:Loaded"));
    EXPECT_FALSE(analytics->WasSent("design:Admob:rAd:Loaded"));
    EXPECT_FALSE(analytics->WasSent("design:Mediation:Admob:Initialized"));
    EXPECT_EQ(AdsManager::Instance(), nullptr);
}

}  // namespace
