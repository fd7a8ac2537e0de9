/*
 * Hands out a row of daily rewards and keeps its progress in Prefs: a claimed flag per card, the
 * index of the next card and the opening time as text. SetUpCheck redraws the row and ends in
 * CheckTimer, which opens the claim or starts a countdown. The timed and the early claim meet in
 * ClickReward, which pays through the card, moves the stored index on and begins the next wait or
 * a new row. A card's DayIndex must equal its position in dailyRewards, because both are used to
 * build the claimed key.
 */
#include "game/economy/DailyRewardManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/Text.h"
#include "game/core/SaveManager.h"
#include "game/economy/CustomizationHandler.h"
#include "game/economy/EconomyCommon.h"
#include "game/economy/ResourceManager.h"
#include "game/services/MonetizationController.h"
#include "sdk/clock/CultureTime.h"
#include "sdk/clock/SecureClock.h"
#include <fmt/format.h>

using namespace engine;
using namespace std::chrono;

namespace game {

using economy::Show;

// ---------------------------------------------------------------- card

void DailyReward::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("RewardClaimed", RewardClaimed);
    v("RewardAmountUnclaimed", RewardAmountUnclaimed);
    v("Locked", Locked);
    v("RewardAmount", RewardAmount);
    v("DayIndex", DayIndex);
    v("IsCostumeReward", IsCostumeReward);
}

void DailyReward::claimedReward() {
    Show(RewardAmountUnclaimed.Get(), false);
    Show(Locked.Get(), false);
    Show(RewardClaimed.Get(), true);
    Recieved = true;
    ToBeRecieved = false;
}

void DailyReward::TodayReward() {
    Show(RewardAmountUnclaimed.Get(), true);
    Show(Locked.Get(), false);
    Show(RewardClaimed.Get(), false);
    ToBeRecieved = true;
}

void DailyReward::UpcomingReward() {
    Show(RewardAmountUnclaimed.Get(), false);
    Show(Locked.Get(), true);
    Show(RewardClaimed.Get(), false);
}

// The claimed flag wins over the day index. With ClaimDay at 3 and no flags set, card 3 is
// today's, card 4 is upcoming and card 2 is drawn as claimed because its turn has passed.
void DailyReward::UpdateRewardState() {
    Recieved = DailyRewardManager::IsClaimed(DayIndex);
    if (Recieved) {
        claimedReward();
        return;
    }
    const int d = Prefs::GetInt(DailyRewardManager::ClaimDayKey, 0);
    if (DayIndex == d) TodayReward();
    else if (DayIndex > d) UpcomingReward();
    else claimedReward();
}

void DailyReward::ClaimReward() {
    ResourceManager* wallet = ResourceManager::Instance();
    // An outfit day pays in one of two ways: it unlocks the reward card's outfit, or gives coins
    // if that outfit is owned. If the card or its details can't be found, RewardAmount is paid
    // instead.
    if (IsCostumeReward) {
        CustomizationHandler* h = CustomizationHandler::Instance();
        CostumeUI* card = h ? h->Card(CostumeCategory::ShirtJeans, CustomizationHandler::RewardShirtIndex) : nullptr;
        OutfitBoostSO* outfit = card ? card->outfitDetails.Get() : nullptr;
        if (outfit && !outfit->IsUnlocked) {
            h->BuyShirtJeansOnReward();
            return;
        }
        // Owned already (the row has started again): its price in coins instead.
        const int coins = outfit ? outfit->Cost : RewardAmount;
        if (wallet) {
            wallet->AddCoins(coins);
            wallet->CoinParticle();
        }
        return;
    }
    if (wallet) {
        wallet->AddCoins(RewardAmount);
        wallet->CoinParticle();
    }
}

// Pays without checking whether a claim is due; ClickReward has tested the index and the flag
// before calling. ClaimDay is not moved on here, as that is left to ClickReward.
void DailyReward::ClaimRewadButtonPressed() {
    ClaimReward();
    claimedReward();
    Prefs::SetInt(DailyRewardManager::ClaimedKey + std::to_string(DayIndex), 1);
    const DailyRewardManager::LocalTime next = DailyRewardManager::Now() + DailyRewardManager::Wait;
    DailyRewardManager::StoreDate(next);
    if (DailyRewardManager* m = DailyRewardManager::Instance()) m->RewardCollectionTime = next;
    economy::SendDesign(fmt::format("MainMenu:DailyRewards:Day{0}:Collected", DayIndex));
    economy::PlayClick();
}

// ---------------------------------------------------------------- time and store

DailyRewardManager::LocalTime DailyRewardManager::Now() { return sdk::clock::SecureClock::Get().NowLocal(); }

// An empty culture_ means the device's culture, so passing nothing to SetCulture goes back to it.
std::locale DailyRewardManager::Culture() { return culture_ ? *culture_ : sdk::clock::CurrentCulture(); }
void DailyRewardManager::SetCulture(std::optional<std::locale> culture) { culture_ = std::move(culture); }

// Days count from zero, so the first card's flag is "Claimed_0". A missing key reads as not
// claimed.
bool DailyRewardManager::IsClaimed(int day) { return Prefs::GetInt(ClaimedKey + std::to_string(day), 0) == 1; }

// Reading can also write: a date too far ahead is replaced in the store. An empty result means
// that nothing holds the claim back, both for a missing key and for text that can't be parsed.
std::optional<DailyRewardManager::LocalTime> DailyRewardManager::StoredDate() {
    if (!Prefs::HasKey(DateKey)) return std::nullopt;
    const std::string text = Prefs::GetString(DateKey);
    std::optional<sdk::clock::LocalSeconds> t = sdk::clock::ParseGeneral(text, Culture());
    if (!t) {
        Log::Info(fmt::format("KX >> RewardCollectionDate \"{}\" is not a date here; a claim is available", text));
        return std::nullopt;
    }
    LocalTime parsed = time_point_cast<milliseconds>(*t);
    const LocalTime latest = Now() + Wait;
    // If it is 10:00 on 3 May and the text reads as 5 December, the opening time becomes 10:00 on
    // 4 May.
    if (parsed > latest) {
        Log::Warning(fmt::format("KX >> RewardCollectionDate \"{}\" is more than 24 h ahead; waiting 24 h", text));
        parsed = latest;
        StoreDate(parsed);  // so the wait ends 24 h from now, not 24 h from every look
    }
    return parsed;
}

// Rounding down to whole seconds keeps a freshly stored time from exceeding the limit in
// StoredDate: 10:00:00.700 is saved as 10:00:00. The text must be written and read under the same
// culture to give the same date.
void DailyRewardManager::StoreDate(LocalTime t) {
    Prefs::SetString(DateKey, sdk::clock::FormatGeneral(floor<seconds>(t), Culture()));
}

// Part seconds are dropped and negative times show as zero. 3,725,900 ms gives 3725 s and so
// "01:02:05"; a full wait reads "24:00:00", as hours don't wrap into days.
std::string DailyRewardManager::FormatRemaining(milliseconds remaining) {
    long long s = duration_cast<seconds>(remaining).count();
    if (s < 0) s = 0;
    return fmt::format("{:02}:{:02}:{:02}", s / 3600, (s / 60) % 60, s % 60);
}

// ---------------------------------------------------------------- manager

void DailyRewardManager::VisitFields(FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("dailyRewards", dailyRewards);
    v("DailyRewardPanel", DailyRewardPanel);
    v("DailyRewardTimer", DailyRewardTimer);
    v("rewardButton", rewardButton);
    v("ClaimBtn", ClaimBtn);
    v("ResetAfter7Days", ResetAfter7Days);
}

// The order matters: IsEveryRewardClaimed sets allClaimed, which CheckTimer tests before it looks
// at the date.
void DailyRewardManager::SetUpCheck() {
    if (!Prefs::HasKey(ClaimDayKey)) Prefs::SetInt(ClaimDayKey, 0);
    SetupRewardsUI();
    SetLastClaimedIndex();
    IsEveryRewardClaimed();
    CheckTimer();
}

void DailyRewardManager::OpenDailyRewardPanel() {
    Show(DailyRewardPanel.Get(), true);
    economy::PlayClick();
    SetUpCheck();
}

void DailyRewardManager::EnableDisableDailyReward(bool show) { Show(DailyRewardPanel.Get(), show); }

void DailyRewardManager::MainMenuCheck() {
    DailyRewardManager* d = Instance();
    if (!d) return;
    d->SetUpCheck();
    // isClaim is current here because SetUpCheck has just gone through CheckTimer.
    if (d->isClaim) d->EnableDisableDailyReward(true);
}

void DailyRewardManager::SetupRewardsUI() {
    const int d = Prefs::GetInt(ClaimDayKey, 0);
    for (int i = 0; i < static_cast<int>(dailyRewards.size()); ++i) {
        DailyReward* card = dailyRewards[i].Get();
        if (!card) continue;
        card->Recieved = IsClaimed(i);
        if (card->Recieved) {
            card->claimedReward();
        } else if (i == d) {
            todayIndex = d;
            card->TodayReward();
        } else {
            card->UpcomingReward();
        }
    }
}

// Searches from the end, so the highest claimed card counts even if an earlier one has no flag.
// With no claims, both indices keep their values.
void DailyRewardManager::SetLastClaimedIndex() {
    for (int i = static_cast<int>(dailyRewards.size()) - 1; i >= 0; --i) {
        if (!IsClaimed(i)) continue;
        lastClaimIndex = i;
        nextClaimIndex = i + 1;
        return;
    }
}

void DailyRewardManager::IsEveryRewardClaimed() {
    // An empty row must not count as fully claimed, although no card in it is unclaimed.
    bool all = !dailyRewards.empty();
    for (int i = 0; i < static_cast<int>(dailyRewards.size()); ++i) all = all && IsClaimed(i);
    allClaimed = all;
    if (!allClaimed) return;
    if (DailyRewardTimer) Show(DailyRewardTimer->gameObject, false);
    Show(ClaimBtn.Get(), false);
    Show(rewardButton.Get(), false);
}

// The claim button and rewardButton are opposites, and isClaim records which of them is up for
// MainMenuCheck and CheckIfClaimEnable.
void DailyRewardManager::ToggleUI(bool showTimer, bool showClaim) {
    if (DailyRewardTimer) Show(DailyRewardTimer->gameObject, showTimer);
    Show(ClaimBtn.Get(), showClaim);
    Show(rewardButton.Get(), !showClaim);
    isClaim = showClaim;
}

void DailyRewardManager::CheckTimer() {
    if (allClaimed) {
        if (DailyRewardTimer) Show(DailyRewardTimer->gameObject, false);
        Show(ClaimBtn.Get(), false);
        Show(rewardButton.Get(), false);
        return;
    }
    std::optional<LocalTime> date = StoredDate();
    if (!date) {
        ToggleUI(false, true);
        return;
    }
    RewardCollectionTime = *date;
    const milliseconds remaining = RewardCollectionTime - Now();
    if (remaining > milliseconds(0)) {
        ToggleUI(true, false);
        // Stops the earlier countdown first, since CheckTimer can run again while one is active
        // and two would write the same text.
        StopRoutine(timerRoutine);
        timerRoutine = StartRoutine(Countdown(remaining));
    } else {
        ToggleUI(false, true);
    }
}

// The text is set before the first pause, so the timer is right as soon as it appears. The
// remaining time is worked out from the clock on each pass, not by subtracting a second, so late
// wake-ups don't add up.
Routine DailyRewardManager::Countdown(milliseconds remaining) {
    isTimerRunning = true;
    for (;;) {
        if (remaining <= milliseconds(0)) {
            isTimerRunning = false;
            ToggleUI(false, true);
            co_return;
        }
        economy::SetText(DailyRewardTimer.Get(), FormatRemaining(remaining));
        co_await SecondsRealtime(1.0f);
        remaining = RewardCollectionTime - Now();
    }
}

// Asks the store instead of isClaim, which may be out of date between refreshes. The exact opening
// moment already counts as open.
bool DailyRewardManager::ClaimAvailableNow() const {
    std::optional<LocalTime> date = StoredDate();
    return !date || *date <= Now();
}

void DailyRewardManager::ClaimRewardOnClick() {
    // The card named by the store, and only while it is open: a press that comes after
    // the claim (a double click, a countdown that just ended) pays nothing again.
    if (!ClaimAvailableNow()) {
        CheckTimer();
        return;
    }
    economy::PlayClick();
    economy::SendDesign("MainMenu:DailyReward:Claimed");
    ClickReward(Prefs::GetInt(ClaimDayKey, 0));
}

// Takes the next card before its time, for a skip-it or an advert. The checks come first so that
// neither is spent when ClickReward would turn the claim down.
void DailyRewardManager::ClaimRewardAdClick() {
    // Nothing to take early (the row is done and does not start again): nothing to pay.
    const int next = Prefs::GetInt(ClaimDayKey, 0);
    if (next < 0 || next >= static_cast<int>(dailyRewards.size()) || IsClaimed(next)) {
        Log::Info(fmt::format("KX >> No daily reward {} to claim early", next));
        return;
    }
    ResourceManager* wallet = ResourceManager::Instance();
    if (wallet && wallet->HaveSkipIt()) {
        economy::SendDesign("MainMenu:DailyReward:ClaimedSkipIts");
        wallet->DeductSkipITs();
        ClaimRewardOnAd();
    } else {
        economy::SendDesign("MainMenu:DailyReward:ClaimedAd");
        if (MonetizationController* mc = MonetizationController::Instance()) mc->ShowNextRewardAd();
    }
}

// Leaves out the time check on purpose, as opening early is what was paid for; ClickReward still
// refuses a claimed or missing card.
void DailyRewardManager::ClaimRewardOnAd() {
    economy::PlayClick();
    ClickReward(Prefs::GetInt(ClaimDayKey, 0));
}

// Claiming card 2 sets "Claimed_2", moves ClaimDay to 3 and stores an opening time 24 h ahead. The
// flag and index are written even if the slot holds no card, so an empty slot can't block the row.
void DailyRewardManager::ClickReward(int index) {
    if (index < 0 || index >= static_cast<int>(dailyRewards.size())) {
        Log::Info(fmt::format("KX >> No daily reward {}", index));
        return;
    }
    if (IsClaimed(index)) {
        Log::Info(fmt::format("KX >> Daily reward {} was claimed already", index));
        return;
    }
    if (DailyReward* card = dailyRewards[index].Get()) card->ClaimRewadButtonPressed();
    lastClaimIndex = index;
    Prefs::SetInt(ClaimedKey + std::to_string(index), 1);
    Prefs::SetInt(ClaimDayKey, index + 1);
    // Must come before the new wait is stored. In a row of seven, claiming index 6 sets ClaimDay
    // to 7, and the reset then takes it back to 0.
    if (ResetAfter7Days && index == static_cast<int>(dailyRewards.size()) - 1) {
        ResetRewards();
        return;
    }
    RewardCollectionTime = Now() + Wait;
    StoreDate(RewardCollectionTime);
    CheckTimer();
    IsEveryRewardClaimed();
}

// Clears the store before redrawing, because SetupRewardsUI reads the flags and the day index from
// it. With the date gone StoredDate returns nothing, so the first card can be claimed at once.
void DailyRewardManager::ResetRewards() {
    Prefs::SetInt(ClaimDayKey, 0);
    for (int i = 0; i < static_cast<int>(dailyRewards.size()); ++i) Prefs::DeleteKey(ClaimedKey + std::to_string(i));
    Prefs::DeleteKey(DateKey);
    RewardCollectionTime = Now();
    allClaimed = false;
    // A countdown left running would go on writing the timer text for the old row.
    StopRoutine(timerRoutine);
    isTimerRunning = false;
    SetupRewardsUI();
    if (!dailyRewards.empty() && dailyRewards[0]) dailyRewards[0]->TodayReward();
    nextClaimIndex = 0;
    todayIndex = 0;
    lastClaimIndex = -1;
    ToggleUI(false, true);
}

ENGINE_REGISTER_TYPE(DailyReward)
    .Method("UpdateRewardState", &DailyReward::UpdateRewardState)
    .Method("ClaimRewadButtonPressed", &DailyReward::ClaimRewadButtonPressed);

ENGINE_REGISTER_TYPE(DailyRewardManager)
    .Method("SetUpCheck", &DailyRewardManager::SetUpCheck)
    .Method("OpenDailyRewardPanel", &DailyRewardManager::OpenDailyRewardPanel)
    .Method("EnableDisableDailyReward", &DailyRewardManager::EnableDisableDailyReward)
    .Method("ClaimRewardOnClick", &DailyRewardManager::ClaimRewardOnClick)
    .Method("ClaimRewardAdClick", &DailyRewardManager::ClaimRewardAdClick)
    .Method("ClaimRewardOnAd", &DailyRewardManager::ClaimRewardOnAd)
    .Method("ClickReward", &DailyRewardManager::ClickReward)
    .Method("ResetRewards", &DailyRewardManager::ResetRewards);

}  // namespace game
