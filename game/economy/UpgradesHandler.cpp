/*
 * Sells levels of three stats, each paid for with coins, a skip-it or an advert. RowOf maps a stat
 * to its widgets, data and store functions, so the shared methods serve all three. Check picks the
 * payment from the balances and stores it as the stat's strategy, and Click later acts on that
 * strategy. Upgrade and SkipItUpgrade raise the stored level, redraw the stat through Init and
 * invoke its event. While the panel is subscribed, wallet events run OnCheckCoins again to keep
 * the markers current.
 */
#include "game/economy/UpgradesHandler.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/core/SaveManager.h"
#include "game/economy/EconomyCommon.h"
#include "game/economy/ResourceManager.h"
#include "game/services/AdsManager.h"
#include "game/services/MonetizationController.h"
#include "game/ui/UIController.h"
#include <algorithm>
#include <fmt/format.h>

using namespace engine;

namespace game {

using economy::Show;

// One stat's fields and store key, so the three stats share one code path.
struct UpgradesHandler::Row {
    const char* name;  // "Stamina", "Speed", "Maneuverability" (analytics)
    std::vector<GO>* pips;
    TextRef* levelText;
    TextRef* cost;
    ButtonRef* btn;
    // The three payment markers on the button; Check leaves one of them shown.
    GO *ad, *coin, *skipIt;
    Ref<PlayerStatSO>* data;
    Event<>* onUpgrade;
    // Written by Check and read by Click, so a press uses the payment chosen at the last check.
    UpgradeStratgy* strategy;
    // Reads the level from the store on each call. The row keeps no copy, so a level read before
    // set is out of date afterwards.
    int (*get)();
    void (*set)(int);
    // A member function pointer; Click calls it on the MonetizationController instance.
    void (MonetizationController::*showAd)();
};

// The row holds addresses of this object's own members, so writing through it changes the handler
// itself. A new stat needs its own case here, as an unlisted value would fall into the
// Maneuverability row.
UpgradesHandler::Row UpgradesHandler::RowOf(Stat s) {
    switch (s) {
        case Stat::Speed:
            return {"Speed", &speedLevels, &speedLevelText, &speedCost, &speedBtn, &speedAd, &speedCoin,
                    &speed_SkipIt, &speedData, &OnUpgradeSpeed, &SpeedStrategy, &SaveManager::GetSpeedLevel,
                    &SaveManager::SetSpeedLevel, &MonetizationController::ShowSpeedUpgradeAd};
        case Stat::Stamina:
            return {"Stamina", &staminaLevels, &staminaLevelText, &staminaCost, &staminaBtn, &staminaAd,
                    &staminaCoin, &stamina_SkipIt, &staminaData, &OnUpgradeStamina, &StaminaStrategy,
                    &SaveManager::GetStaminaLevel, &SaveManager::SetStaminaLevel,
                    &MonetizationController::ShowStaminaUpgradeAd};
        case Stat::Maneuverability:
        default:
            return {"Maneuverability", &maneuverabilityLevels, &maneuverabilityLevelText, &maneuverabilityCost,
                    &maneuverabilityBtn, &maneuverabilityAd, &maneuverabilityCoin, &maneuverability_SkipIt,
                    &maneuverabilityData, &OnUpgradeManeuverability, &maneuverabilityStrategy,
                    &SaveManager::GetManeuverabilityLevel, &SaveManager::SetManeuverabilityLevel,
                    &MonetizationController::ShowManeuverabilityUpgradeAd};
    }
}

void UpgradesHandler::VisitFields(FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("UpgradesPanel", UpgradesPanel);
    v("dotIndicator", dotIndicator);
    v("speedLevels", speedLevels);
    v("staminaLevels", staminaLevels);
    v("maneuverabilityLevels", maneuverabilityLevels);
    v("speedLevelText", speedLevelText);
    v("staminaLevelText", staminaLevelText);
    v("maneuverabilityLevelText", maneuverabilityLevelText);
    v("speedCost", speedCost);
    v("staminaCost", staminaCost);
    v("maneuverabilityCost", maneuverabilityCost);
    v("speedBtn", speedBtn);
    v("staminaBtn", staminaBtn);
    v("maneuverabilityBtn", maneuverabilityBtn);
    v("staminaAd", staminaAd);
    v("speedAd", speedAd);
    v("maneuverabilityAd", maneuverabilityAd);
    v("staminaCoin", staminaCoin);
    v("speedCoin", speedCoin);
    v("maneuverabilityCoin", maneuverabilityCoin);
    v("stamina_SkipIt", stamina_SkipIt);
    v("speed_SkipIt", speed_SkipIt);
    v("maneuverability_SkipIt", maneuverability_SkipIt);
    v("staminaData", staminaData);
    v("maneuverabilityData", maneuverabilityData);
    v("speedData", speedData);
    v("OnUpgradeStamina", OnUpgradeStamina);
    v("OnUpgradeManeuverability", OnUpgradeManeuverability);
    v("OnUpgradeSpeed", OnUpgradeSpeed);
    v("StaminaStrategy", StaminaStrategy);
    v("SpeedStrategy", SpeedStrategy);
    v("maneuverabilityStrategy", maneuverabilityStrategy);
}

// Sets the markers and the dot once at start, without waiting for the panel to be opened.
void UpgradesHandler::OnStart() { OnCheckCoins(); }

// Takes off the subscriptions of every open that wasn't closed. The loop ends even without a
// wallet, because UpgradesPanelClose lowers the count before it looks for one.
void UpgradesHandler::OnDisable() {
    while (subscriptions_ > 0) UpgradesPanelClose();
}

// The price of the next level: entry level + 1; past the table (a stat at the top) there
// is nothing to buy, and 0 is returned.
int UpgradesHandler::Cost(Stat s) {
    Row r = RowOf(s);
    const PlayerStatSO* data = r.data->Get();
    const int next = SaveManager::ClampLevel(r.get()) + 1;
    // With 4 entries, clamped level 1 gives the cost in entry 2, while level 3 gives next = 4,
    // which is past the table, so the result is 0.
    if (!data || next >= static_cast<int>(data->levels.size())) return 0;
    return data->levels[next].LevelCost;
}

int UpgradesHandler::GetStaminaCost() { return Cost(Stat::Stamina); }
int UpgradesHandler::GetSpeedCost() { return Cost(Stat::Speed); }
int UpgradesHandler::GetManeuverabilityCost() { return Cost(Stat::Maneuverability); }

// Redraws one stat from its stored level, so call it after the level has been set. It doesn't
// touch the payment markers, which are Check's work.
void UpgradesHandler::Init(Stat s) {
    Row r = RowOf(s);
    const int level = r.get();
    // Stored levels count from 0 and the label from 1, so stored level 2 reads "Level 3".
    economy::SetText(r.levelText->Get(), fmt::format("Level {0}", level + 1));
    // Level 2 switches on pips 0, 1 and 2. Pips are only ever switched on here, and the size test
    // guards against a list shorter than the level.
    for (int i = 0; i <= level && i < static_cast<int>(r.pips->size()); ++i) Show((*r.pips)[i].Get(), true);
    GameObject* btn = *r.btn ? (*r.btn)->gameObject : nullptr;
    // At the top there is nothing to sell, so the button is hidden and its price text is left
    // alone.
    if (level >= MaxLevel) {
        Show(btn, false);
    } else {
        Show(btn, true);
        economy::SetText(r.cost->Get(), std::to_string(Cost(s)));
    }
}

void UpgradesHandler::InitStamina() { Init(Stat::Stamina); }
void UpgradesHandler::InitSpeed() { Init(Stat::Speed); }
void UpgradesHandler::InitManeuverability() { Init(Stat::Maneuverability); }

// Redraws and announces the stat without changing its level, for use when the stored value has
// been changed elsewhere.
void UpgradesHandler::UpdateStamina() {
    InitStamina();
    OnUpgradeStamina.Invoke();
}
void UpgradesHandler::UpdateSpeed() {
    InitSpeed();
    OnUpgradeSpeed.Invoke();
}
void UpgradesHandler::UpdateManeuverability() {
    InitManeuverability();
    OnUpgradeManeuverability.Invoke();
}

// Chooses how the next level would be paid for: coins if they cover the price, else a skip-it if
// one is owned, else an advert.
void UpgradesHandler::Check(Stat s) {
    Row r = RowOf(s);
    if (r.get() >= MaxLevel) return;  // hidden button, old markers
    ResourceManager* wallet = ResourceManager::Instance();
    // No wallet counts as 0 coins, and a positive price then leads to the advert, since the
    // skip-it test needs a wallet too.
    const int coins = wallet ? wallet->totalCoins : 0;
    if (*r.btn) (*r.btn)->SetInteractable(true);
    // An exact balance is enough: 50 coins against a price of 50 takes the coin branch.
    if (coins < Cost(s)) {
        Show(r.coin->Get(), false);
        Show(r.ad->Get(), false);
        Show(r.skipIt->Get(), false);
        if (wallet && wallet->HaveSkipIt()) {
            *r.strategy = UpgradeStratgy::SkipIt;
            Show(r.skipIt->Get(), true);
        } else {
            *r.strategy = UpgradeStratgy::Ad;
            Show(r.ad->Get(), true);
        }
    } else {
        Show(r.coin->Get(), true);
        *r.strategy = UpgradeStratgy::Coin;
        Show(r.ad->Get(), false);
        Show(r.skipIt->Get(), false);
    }
}

// Handles both wallet events, and is also called directly wherever the markers need a refresh.
void UpgradesHandler::OnCheckCoins() {
    Check(Stat::Stamina);
    Check(Stat::Speed);
    Check(Stat::Maneuverability);
    // Must follow the three checks, since it reads the coin markers they have just set. The dot
    // thus means that a coin marker is active in the hierarchy, not merely that coins are owned.
    const bool any = economy::ActiveInHierarchy(staminaCoin.Get()) || economy::ActiveInHierarchy(speedCoin.Get()) ||
                     economy::ActiveInHierarchy(maneuverabilityCoin.Get());
    Show(dotIndicator.Get(), any);
}

void UpgradesHandler::ActivationDotIndicator(bool show) { Show(dotIndicator.Get(), show); }

void UpgradesHandler::UpgradesPanelOpen() {
    if (AdsManager* ads = AdsManager::Instance()) ads->HideBanner();
    // Shown before OnCheckCoins runs, because the dot depends on the markers being active in the
    // hierarchy.
    Show(UpgradesPanel.Get(), true);
    InitStamina();
    InitSpeed();
    InitManeuverability();
    OnCheckCoins();
    if (ResourceManager* wallet = ResourceManager::Instance()) {
        wallet->OnUpdateCoins.Add(this, &UpgradesHandler::OnCheckCoins);
        wallet->OnUpdateSkipIts.Add(this, &UpgradesHandler::OnCheckCoins);
        // Counts opens that really subscribed, so that each close removes one matching pair.
        // Without a wallet nothing is added and nothing is counted.
        ++subscriptions_;
    }
}

// Ends the panel's wallet subscriptions; it doesn't hide the panel object. A close with no counted
// open does nothing.
void UpgradesHandler::UpgradesPanelClose() {
    if (subscriptions_ <= 0) return;
    --subscriptions_;
    if (ResourceManager* wallet = ResourceManager::Instance()) {
        wallet->OnUpdateCoins.Remove(this, &UpgradesHandler::OnCheckCoins);
        wallet->OnUpdateSkipIts.Remove(this, &UpgradesHandler::OnCheckCoins);
    }
}

void UpgradesHandler::ShowBannerIfGamePlay() {
    UIController* ui = UIController::Instance();
    // Only a known main menu holds the banner back; with no UIController the banner is still
    // requested.
    if (ui && ui->IsMainMenu) return;
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowBanner();
}

// Reports the press under the payment in use, then starts that payment. A coin press on speed
// sends "MainMenu:UpgradePanel:SpeedBtnCoins".
void UpgradesHandler::Click(Stat s) {
    Row r = RowOf(s);
    const std::string base = fmt::format("MainMenu:UpgradePanel:{}Btn", r.name);
    switch (*r.strategy) {
        case UpgradeStratgy::Ad:
            economy::SendDesign(base + "Ad");
            // Only asks for the advert; the level isn't raised on this path.
            if (MonetizationController* mc = MonetizationController::Instance()) (mc->*r.showAd)();
            break;
        case UpgradeStratgy::SkipIt:
            economy::SendDesign(base + "SkipIts");
            SkipItUpgrade(s);
            break;
        case UpgradeStratgy::Coin:
            economy::SendDesign(base + "Coins");
            Upgrade(s, true);
            break;
    }
}

void UpgradesHandler::StaminaUpgradeClick() { Click(Stat::Stamina); }
void UpgradesHandler::SpeedUpgradeClick() { Click(Stat::Speed); }
void UpgradesHandler::ManeuverabilityUpgradeClick() { Click(Stat::Maneuverability); }

// Raises a stat by one level. Pass false for deductCoins when the level is paid for in some other
// way, and no balance is then checked.
void UpgradesHandler::Upgrade(Stat s, bool deductCoins) {
    Row r = RowOf(s);
    const int level = r.get();
    if (level >= MaxLevel) {
        // Nothing above the top level: a late advert reward or a repeated press buys nothing.
        Log::Info(fmt::format("KX >> {} is at its top level", r.name));
        return;
    }
    if (deductCoins) {
        // The markers may be stale (a price that rose with the last purchase): sell only
        // what the balance covers now, otherwise show the right payment instead.
        ResourceManager* wallet = ResourceManager::Instance();
        // The price has to be read before the level is raised, since Cost looks one above the
        // stored level.
        const int price = Cost(s);
        if (!wallet || wallet->totalCoins < price) {
            OnCheckCoins();
            return;
        }
        economy::PlayUpgrade();
        // Coin listeners run inside this call, while the old level is still stored. With 100 coins
        // and prices 40 then 80, the markers are judged on 60 against 40 and stay on coins; the
        // next press finds 60 below 80 and refreshes them instead of selling.
        wallet->DeductCoins(price);
    } else {
        economy::PlayUpgrade();
    }
    r.set(level + 1);
    // Comes after set, because Init reads the level back from the store.
    Init(s);
    r.onUpgrade->Invoke();
}

void UpgradesHandler::StaminaUpgrade(bool deductCoins) { Upgrade(Stat::Stamina, deductCoins); }
void UpgradesHandler::SpeedUpgrade(bool deductCoins) { Upgrade(Stat::Speed, deductCoins); }
void UpgradesHandler::ManeuverabilityUpgrade(bool deductCoins) { Upgrade(Stat::Maneuverability, deductCoins); }

void UpgradesHandler::SkipItUpgrade(Stat s) {
    Row r = RowOf(s);
    const int level = r.get();
    ResourceManager* wallet = ResourceManager::Instance();
    // Both conditions are tested again at the press, as the strategy may date from an earlier
    // check. A refusal refreshes the markers and takes nothing.
    if (level >= MaxLevel || !wallet || !wallet->HaveSkipIt()) {
        OnCheckCoins();
        return;
    }
    economy::PlayUpgrade();
    r.set(level + 1);
    Init(s);
    r.onUpgrade->Invoke();
    // Taken last, so that an OnCheckCoins run by the skip-it event already sees the new level and
    // its price.
    wallet->DeductSkipITs();
}

void UpgradesHandler::SkipItStaminaUpgrade() { SkipItUpgrade(Stat::Stamina); }
void UpgradesHandler::SkipItSpeedUpgrade() { SkipItUpgrade(Stat::Speed); }
void UpgradesHandler::SkipItManeuverabilityUpgrade() { SkipItUpgrade(Stat::Maneuverability); }

// Grants stamina levels without taking payment. At one below the top, the cap turns the two levels
// into one; at the top the level stays, yet the event is still invoked.
void UpgradesHandler::Stamina2xRewardClick() {
    economy::PlayClick();
    // Two levels, but never past the top one.
    SaveManager::SetStaminaLevel(std::min(SaveManager::GetStaminaLevel() + 2, MaxLevel));
    InitStamina();
    OnUpgradeStamina.Invoke();
}

ENGINE_REGISTER_TYPE(UpgradesHandler)
    .Method("UpgradesPanelOpen", &UpgradesHandler::UpgradesPanelOpen)
    .Method("UpgradesPanelClose", &UpgradesHandler::UpgradesPanelClose)
    .Method("ShowBannerIfGamePlay", &UpgradesHandler::ShowBannerIfGamePlay)
    .Method("StaminaUpgradeClick", &UpgradesHandler::StaminaUpgradeClick)
    .Method("SpeedUpgradeClick", &UpgradesHandler::SpeedUpgradeClick)
    .Method("ManeuverabilityUpgradeClick", &UpgradesHandler::ManeuverabilityUpgradeClick)
    .Method("StaminaUpgrade", &UpgradesHandler::StaminaUpgrade)
    .Method("SpeedUpgrade", &UpgradesHandler::SpeedUpgrade)
    .Method("ManeuverabilityUpgrade", &UpgradesHandler::ManeuverabilityUpgrade)
    .Method("SkipItStaminaUpgrade", &UpgradesHandler::SkipItStaminaUpgrade)
    .Method("SkipItSpeedUpgrade", &UpgradesHandler::SkipItSpeedUpgrade)
    .Method("SkipItManeuverabilityUpgrade", &UpgradesHandler::SkipItManeuverabilityUpgrade)
    .Method("Stamina2xRewardClick", &UpgradesHandler::Stamina2xRewardClick)
    .Method("UpdateStamina", &UpgradesHandler::UpdateStamina)
    .Method("UpdateSpeed", &UpgradesHandler::UpdateSpeed)
    .Method("UpdateManeuverability", &UpgradesHandler::UpdateManeuverability)
    .Method("OnCheckCoins", &UpgradesHandler::OnCheckCoins)
    .Method("ActivationDotIndicator", &UpgradesHandler::ActivationDotIndicator);

}  // namespace game
