/*
 * Links a request for a rewarded advert to the component that grants the reward. A Show method
 * passes its purpose to the ads manager, after storing the item if there is one; the manager's
 * event later brings the purpose back to OnUserRewardAvailable. Two purposes go straight to the UI
 * controller, and the others are looked up in Routes and carried out by Deliver. Receivers are
 * found and called through the type registry by name, so this code needs none of their headers.
 */
#include "game/services/MonetizationController.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "game/ui/UIController.h"

using namespace engine;

namespace game {

namespace {

// The component of a registered type on `o` (itself, or on the object it is).
Component* OfType(Object* o, const TypeInfo& type) {
    // A component is tested only itself: one of another type gives null even when its object also
    // holds a match. A game object gives its first matching component.
    if (!o || !type.isInstance) return nullptr;
    if (auto* c = dynamic_cast<Component*>(o)) return type.isInstance(c) ? c : nullptr;
    if (auto* go = dynamic_cast<GameObject*>(o))
        for (const auto& c : go->Components())
            if (type.isInstance(c.get())) return c.get();
    return nullptr;
}

// The first live component of a registered type, on an active object if there is one.
Component* FindLive(const TypeInfo& type) {
    // An inactive match is kept only as a fallback, so a reward can still reach a screen that is
    // closed. With an inactive A, an active B and an inactive C, the result is B; without B it is
    // A.
    if (!Engine::HasCurrent() || !type.isInstance) return nullptr;
    Component* inactive = nullptr;
    for (GameObject* g : Engine::Current().AllGameObjects()) {
        if (!g->IsAlive()) continue;
        for (const auto& c : g->Components()) {
            if (!c->IsAlive() || !type.isInstance(c.get())) continue;
            if (g->ActiveInHierarchy()) return c.get();
            if (!inactive) inactive = c.get();
        }
    }
    return inactive;
}

}  // namespace

// Each purpose has one row, and a new purpose needs its own unless the switch in
// OnUserRewardAvailable handles it. The strings must equal the registered type and method names;
// the compiler can't check them, so a misspelling shows up only as Deliver's log line when a
// reward is due.
const std::vector<MonetizationController::RewardRoute>& MonetizationController::Routes() {
    static const std::vector<RewardRoute> routes{
        {RewardedTypes::CostumeReward, "CostumeUI", "CostumeReward", "", true},
        {RewardedTypes::CoinShopReward, "ShopHandler", "CoinsReward", "", false},
        {RewardedTypes::SkipItShopReward, "ShopHandler", "SkipItReward", "", false},
        {RewardedTypes::PowerupJetpack, "Powerup", "PowerupReward", "", true},
        {RewardedTypes::ManeuverabilityUpgrade, "UpgradesHandler", "ManeuverabilityUpgrade", "false", false},
        {RewardedTypes::SpeedUpgrade, "UpgradesHandler", "SpeedUpgrade", "false", false},
        {RewardedTypes::StaminaUpgrade, "UpgradesHandler", "StaminaUpgrade", "false", false},
        {RewardedTypes::PowerupPogostick, "Powerup", "PowerupReward", "", true},
        {RewardedTypes::PowerupBooster, "Powerup", "PowerupReward", "", true},
        {RewardedTypes::DailyReward, "DailyRewardManager", "ClaimRewardOnAd", "", false},
        {RewardedTypes::JetpackPowerUpBtn, "PowerUpController", "RewardJetPack", "", false},
        {RewardedTypes::ShieldPowerUpBtn, "PowerUpController", "RewardShield", "", false},
        {RewardedTypes::SpeedPowerUpBtn, "PowerUpController", "RewardSpeed", "", false},
    };
    return routes;
}

void MonetizationController::OnStart() {
    // The flag records that a subscription was really made, so OnDisable removes only what was
    // added here.
    if (AdsManager* ads = AdsManager::Instance()) {
        ads->OnUserEarnedReward.Add(this, &MonetizationController::OnUserRewardAvailable);
        subscribed_ = true;
    }
}

void MonetizationController::OnDisable() {
    if (!subscribed_) return;
    subscribed_ = false;
    if (AdsManager* ads = AdsManager::Instance())
        ads->OnUserEarnedReward.Remove(this, &MonetizationController::OnUserRewardAvailable);
}

// Without an ads manager the request is dropped and no reward follows.
void MonetizationController::Show(RewardedTypes t) {
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowRewardedAd(t);
}

// There is a single slot, so a request for another item replaces the one before it.
void MonetizationController::Remember(Object* item) { currentObjectInAd = Ref<Object>(item); }

void MonetizationController::ShowReviveAd() { Show(RewardedTypes::Revive); }
void MonetizationController::ShowCoinRewardAd() { Show(RewardedTypes::CoinReward); }
void MonetizationController::ShowCostumeRewardAd(Object* item) {
    // The item is stored before the advert is requested, so the reward finds it however soon it
    // arrives. The other entry points for items keep the same order.
    Remember(item);
    Show(RewardedTypes::CostumeReward);
}
void MonetizationController::ShowJetpackPowerupAd(Object* item) {
    Remember(item);
    Show(RewardedTypes::PowerupJetpack);
}
void MonetizationController::ShowPogostickPowerupAd(Object* item) {
    Remember(item);
    Show(RewardedTypes::PowerupPogostick);
}
void MonetizationController::ShowPowerupBoosterAd(Object* item) {
    Remember(item);
    Show(RewardedTypes::PowerupBooster);
}
void MonetizationController::ShowSpeedUpgradeAd() { Show(RewardedTypes::SpeedUpgrade); }
void MonetizationController::ShowStaminaUpgradeAd() { Show(RewardedTypes::StaminaUpgrade); }
void MonetizationController::ShowManeuverabilityUpgradeAd() { Show(RewardedTypes::ManeuverabilityUpgrade); }
void MonetizationController::ShowNextRewardAd() { Show(RewardedTypes::DailyReward); }

bool MonetizationController::Deliver(const RewardRoute& route) {
    const std::string purpose = RewardedTypeName(route.purpose);
    TypeRegistry& types = TypeRegistry::Get();
    const TypeInfo* type = types.Find(route.receiverType);
    const NamedMethod* method = types.FindMethod(route.receiverType, route.method);
    Component* receiver = nullptr;
    // An unregistered type leaves the receiver null. A row for the remembered item never falls
    // back to a search, so the reward can't land on a different pick-up of the same type.
    if (type) receiver = route.onRememberedItem ? OfType(currentObjectInAd.Get(), *type) : FindLive(*type);
    if (!receiver || !method) {
        // The text tells the two failures apart: a missing receiver gives "no ShopHandler", while
        // a receiver without the method gives "no ShopHandler.CoinsReward".
        Log::Info(fmt::format("KX >> Reward {}: no {} to hand it to", purpose,
                              receiver ? fmt::format("{}.{}", route.receiverType, route.method)
                                       : std::string(route.receiverType)));
        return false;
    }
    method->call(receiver, route.arg);
    return true;
}

// Revive and CoinReward need the UI controller and end here even when it is absent. Other purposes
// use the first row that matches, and one without a row does nothing.
void MonetizationController::OnUserRewardAvailable(RewardedTypes currentAd) {
    switch (currentAd) {
        case RewardedTypes::Revive:
            if (UIController* ui = UIController::Instance()) ui->ReviveOnLastPoint();
            return;
        case RewardedTypes::CoinReward:
            if (UIController* ui = UIController::Instance()) ui->MilestoneEndDoubleReward();
            return;
        default: break;
    }
    for (const RewardRoute& r : Routes()) {
        if (r.purpose != currentAd) continue;
        // Must run before the slot is cleared below, since the costume row reads its receiver from
        // currentObjectInAd.
        Deliver(r);
        // An outfit card is rewarded once; a pick-up stays remembered.
        if (currentAd == RewardedTypes::CostumeReward) currentObjectInAd = {};
        return;
    }
}

ENGINE_REGISTER_TYPE(MonetizationController)
    .Method("ShowReviveAd", &MonetizationController::ShowReviveAd)
    .Method("ShowCoinRewardAd", &MonetizationController::ShowCoinRewardAd)
    .Method("ShowSpeedUpgradeAd", &MonetizationController::ShowSpeedUpgradeAd)
    .Method("ShowStaminaUpgradeAd", &MonetizationController::ShowStaminaUpgradeAd)
    .Method("ShowManeuverabilityUpgradeAd", &MonetizationController::ShowManeuverabilityUpgradeAd)
    .Method("ShowNextRewardAd", &MonetizationController::ShowNextRewardAd);

}  // namespace game
