#pragma once
// Daily rewards: a row of day cards (coins or an outfit) claimed in order, one claim at a
// time; the next card opens 24 h after a claim (or at once for a rewarded advert or a
// skip-it), and after the last card the row starts again. Time comes from the
// tamper-resistant clock; the opening time is stored as the culture's date-time text.
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/core/GenericSingleton.h"
#include <chrono>
#include <locale>
#include <optional>
#include <string>
#include <vector>

namespace engine::ui {
class Text;
}

namespace game {

class DailyReward : public engine::Behaviour {
    ENGINE_COMPONENT(DailyReward)

public:
    using GO = engine::Ref<engine::GameObject>;
    GO RewardClaimed, RewardAmountUnclaimed, Locked;
    int RewardAmount = 0;
    int DayIndex = 0;
    bool IsCostumeReward = false;
    bool Recieved = false;
    bool ToBeRecieved = true;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override { UpdateRewardState(); }

    void UpdateRewardState();
    void ClaimRewadButtonPressed();
    void ClaimReward();
    void claimedReward();
    void TodayReward();
    void UpcomingReward();
};

class DailyRewardManager : public GenericSingleton<DailyRewardManager> {
    ENGINE_COMPONENT(DailyRewardManager)

public:
    using GO = engine::Ref<engine::GameObject>;
    using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

    static inline const std::string ClaimDayKey = "ClaimDay";
    static inline const std::string ClaimedKey = "Claimed_";
    static inline const std::string DateKey = "RewardCollectionDate";
    static constexpr std::chrono::hours Wait{24};

    std::vector<engine::Ref<DailyReward>> dailyRewards;
    GO DailyRewardPanel;
    engine::Ref<engine::ui::Text> DailyRewardTimer;
    GO rewardButton, ClaimBtn;
    bool ResetAfter7Days = true;
    bool isTimerRunning = false;
    bool allClaimed = false;
    engine::RoutineHandle timerRoutine;
    int todayIndex = -1, lastClaimIndex = -1, nextClaimIndex = -1;
    LocalTime RewardCollectionTime{};
    bool isClaim = false;

    void VisitFields(engine::FieldVisitor& v) override;

    void SetUpCheck();
    void OpenDailyRewardPanel();
    void EnableDisableDailyReward(bool show);
    bool CheckIfClaimEnable() const { return isClaim; }
    void ClaimRewardOnClick();
    void ClaimRewardAdClick();
    void ClaimRewardOnAd();
    void ClickReward(int index);
    void ResetRewards();

    void SetupRewardsUI();
    void SetLastClaimedIndex();
    void IsEveryRewardClaimed();
    void CheckTimer();
    void ToggleUI(bool showTimer, bool showClaim);

    // The main-menu entry's check: refresh, and open the panel when a claim is available.
    static void MainMenuCheck();

    // "Now" from the tamper-resistant clock.
    static LocalTime Now();
    // The stored opening time; nothing when absent or not a date of the culture. A time
    // more than 24 h ahead (text read under another culture, day and month turned round)
    // counts as 24 h from now.
    static std::optional<LocalTime> StoredDate();
    static void StoreDate(LocalTime t);
    // The culture of the date text (the device's, unless a test sets one).
    static std::locale Culture();
    static void SetCulture(std::optional<std::locale> culture);
    static bool IsClaimed(int day);
    // The countdown text "hh:mm:ss" of a remaining time.
    static std::string FormatRemaining(std::chrono::milliseconds remaining);

private:
    engine::Routine Countdown(std::chrono::milliseconds remaining);
    bool ClaimAvailableNow() const;
    static inline std::optional<std::locale> culture_;
};

}  // namespace game
