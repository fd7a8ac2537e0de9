// The automatic-advert countdown: its badge, its real-time count, the pause while the
// timer is stopped, restarts and resets, the gates, and the whole chain from the ads
// manager's timer to the interstitial at "AutoAd".
#include "AdsFixture.h"
#include "game/services/AutoAdHandler.h"

using namespace engine;
using namespace game;

namespace {

// Builds the badge by hand, as a holder with a counter and a label beneath it, and wires the
// handler to them in place of the shipped scene. Tests either start a count directly on the
// handler or let the manager's timer raise it, then read the outcome as a single string that
// covers both visibility and text. Simulated time is moved on by the stepping helpers of the base
// fixture.
class AutoAdTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        GameObject* holder = Make("AutoAd");
        badge = Make("AdCounter");
        badge->transform->SetParent(holder->transform, false);
        badge->SetActive(false);
        GameObject* label = Make("Value");
        label->transform->SetParent(badge->transform, false);
        text = label->AddComponent<ui::Text>();
        // The handler sits on the holder, which stays active while the badge below it is switched
        // off.
        handler = holder->AddComponent<AutoAdHandler>();
        // Both references are set before the first step, in which the component starts.
        handler->AdCounter = badge;
        handler->AdCounterText = text;
        Step();  // started: subscribed to the manager
    }
    // A hidden badge gives a marker instead of its text, so one comparison checks both; the raw
    // text is checked separately where it matters.
    std::string Badge() const { return badge->ActiveInHierarchy() ? text->text : std::string("<hidden>"); }

    GameObject* badge = nullptr;
    ui::Text* text = nullptr;
    AutoAdHandler* handler = nullptr;
};

TEST(AutoAdFormat, MinutesAndSecondsWithTwoDigitsEach) {
    struct Case {
        int seconds;
        // 75 seconds is 1 minute and 15 seconds. At 6000 the minutes grow to three digits; they
        // neither wrap nor turn into hours.
        const char* text;
    } cases[] = {{0, "00:00"}, {10, "00:10"}, {59, "00:59"}, {75, "01:15"}, {600, "10:00"}, {6000, "100:00"}};
    for (const Case& c : cases) EXPECT_EQ(AutoAdHandler::FormatTime(c.seconds), c.text) << c.seconds;
}

TEST_F(AutoAdTest, TheBadgeCountsDownOnRealTimeAndAsksForTheInterstitialAtTheEnd) {
    LoadAll();
    // The count only advances while the manager's timer runs, so the timer is started first.
    ads->StartTimer();
    LogCapture log;
    handler->StartCountdown(10);
    EXPECT_TRUE(log.Contains("Admob:CountDownStarts"));
    EXPECT_EQ(Badge(), "AD in: 00:10");
    EXPECT_EQ(Prefs::GetInt("RemainingTimeValue"), 10);
    Time::SetTimeScale(0.0f);  // a paused game does not stop the count
    Steps(1.0f);
    EXPECT_EQ(Badge(), "AD in: 00:09");
    EXPECT_EQ(Prefs::GetInt("RemainingTimeValue"), 9);
    Time::SetTimeScale(1.0f);
    Steps(9.0f);
    EXPECT_EQ(Badge(), "AD in: 00:00");
    // After ten seconds the label reads zero but no advert is open yet: zero is shown for a full
    // second too.
    EXPECT_EQ(sdk::ads::AdOverlay::Current(), nullptr);
    Steps(1.0f);
    EXPECT_EQ(Badge(), "<hidden>");
    EXPECT_EQ(text->text, "");
    ASSERT_NE(sdk::ads::AdOverlay::Current(), nullptr) << "asked about 11 s after the start";
    EXPECT_EQ(ads->iAdPlacement, "AutoAd");
    EXPECT_TRUE(ads->isAutoAd);
    EXPECT_FALSE(handler->CountingDown());
}

TEST_F(AutoAdTest, TheCountHoldsWhileTheTimerIsStoppedAndRestartsFromANewValue) {
    LoadAll();
    ads->StartTimer();
    handler->StartCountdown(10);
    Steps(3.0f);
    EXPECT_EQ(Badge(), "AD in: 00:07");
    ads->timerRunning = false;  // a rewarded advert is open
    Steps(5.0f);
    // Three seconds took the count from 10 to 7; the five seconds with the timer stopped take
    // nothing off.
    EXPECT_EQ(Badge(), "AD in: 00:07");
    ads->timerRunning = true;
    Steps(1.0f);
    EXPECT_EQ(Badge(), "AD in: 00:06");

    // Starting again during a count replaces it. One second later the label reads 3, so the old
    // count is no longer ticking alongside.
    handler->StartCountdown(4);
    EXPECT_EQ(Badge(), "AD in: 00:04");
    Steps(1.0f);
    EXPECT_EQ(Badge(), "AD in: 00:03");
    // A count from 4 takes five seconds in all; one has passed, and the extra tenth allows for
    // frame rounding.
    Steps(4.1f);
    EXPECT_NE(sdk::ads::AdOverlay::Current(), nullptr);
}

TEST_F(AutoAdTest, ATimerResetHidesTheBadgeAtOnceAndNoAdvertFollows) {
    LoadAll();
    ads->StartTimer();
    handler->StartCountdown(10);
    Steps(2.0f);
    Prefs::SetInt("RemainingTimeValue", 8);
    ads->EnableTimer();  // raises OnTimerReset
    EXPECT_EQ(Badge(), "<hidden>");
    EXPECT_EQ(text->text, "");
    // Longer than the 11 seconds a full count from 10 needs, so a count that survived the reset
    // would have opened its advert by now.
    Steps(12.0f);
    EXPECT_EQ(sdk::ads::AdOverlay::Current(), nullptr);
    EXPECT_FALSE(analytics->WasSent("design:Admob:iAD:ShowCall"));
}

TEST_F(AutoAdTest, NoInterstitialOrLowMemoryMeansNoBadgeAndANewTimerPeriod) {
    // Pass 0 has no interstitial loaded, pass 1 has one but reports low memory, and pass 2 has one
    // with enough memory.
    for (int pass = 0; pass < 3; ++pass) {
        LogCapture log;
        if (pass == 0) {
            AdsManager::services.isLowMemory = nullptr;  // no interstitial held
        } else {
            LoadAll();
            // The pass number is captured by value because the function is stored in static
            // services and outlives this iteration.
            AdsManager::services.isLowMemory = [pass] { return pass == 1; };
        }
        ads->StartTimer();
        // Moves the clock on so that a restarted timer has a clearly later start time, yet stays
        // short of the 50 seconds at which the manager would start a count itself.
        Run(20.0f);
        const float before = ads->startTime;
        handler->StartCountdown(10);
        if (pass == 2) {  // memory is fine: the count starts
            EXPECT_EQ(Badge(), "AD in: 00:10");
            handler->StopCountdown();
            continue;
        }
        EXPECT_EQ(Badge(), "<hidden>") << pass;
        EXPECT_TRUE(log.Contains("Admob:CountDown not starts in auto ads")) << pass;
        // A refused count restarts the timer, so the next attempt comes a whole period later.
        EXPECT_GT(ads->startTime, before) << pass;
        EXPECT_TRUE(log.Contains("Admob:TimerStart"));
    }
}

TEST_F(AutoAdTest, TheManagersTimerDrivesTheBadgeAndTheAutomaticInterstitial) {
    LoadAll();
    ads->StartTimer();
    const float t0 = Time::Elapsed();
    ASSERT_TRUE(StepUntil([&] { return badge->ActiveInHierarchy(); }, 60.0f));
    // The 60 second period less the 10 seconds of notice.
    EXPECT_NEAR(Time::Elapsed() - t0, 50.0f, 0.05f);
    EXPECT_EQ(Badge(), "AD in: 00:10");
    ASSERT_TRUE(StepUntil([] { return sdk::ads::AdOverlay::Current() != nullptr; }, 15.0f));
    // 50 seconds to the badge plus 11 for the count, so the advert opens one second after the
    // period itself would end.
    EXPECT_NEAR(Time::Elapsed() - t0, 61.0f, 0.1f);
    Settle();
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    CloseAdvert(false);
    Settle();
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_NEAR(ads->remaining, 60.0f, 0.1f) << "a new period after the automatic advert";
    EXPECT_FALSE(ads->isAutoAd);
}

}  // namespace
