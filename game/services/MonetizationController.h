#pragma once
// MonetizationController: where the game's screens ask for rewarded adverts, one entry
// point per purpose, and the one receiver of the ads manager's reward: it hands each
// earned reward to the component that grants it. Entry points for an item (an outfit
// card, a power-up pick-up) remember it in `currentObjectInAd`, so the reward reaches it.
#include "engine/core/Ref.h"
#include "game/core/GenericSingleton.h"
#include "game/services/AdsManager.h"
#include <string>
#include <vector>

namespace game {

class MonetizationController : public GenericSingleton<MonetizationController> {
    ENGINE_COMPONENT(MonetizationController)

public:
    engine::Ref<engine::Object> currentObjectInAd;

    void OnStart() override;
    void OnDisable() override;

    void ShowReviveAd();
    void ShowCoinRewardAd();
    void ShowCostumeRewardAd(engine::Object* item);
    void ShowJetpackPowerupAd(engine::Object* item);
    void ShowPogostickPowerupAd(engine::Object* item);
    void ShowPowerupBoosterAd(engine::Object* item);
    void ShowSpeedUpgradeAd();
    void ShowStaminaUpgradeAd();
    void ShowManeuverabilityUpgradeAd();
    void ShowNextRewardAd();

    // The reward router, subscribed to the ads manager's OnUserEarnedReward.
    void OnUserRewardAvailable(RewardedTypes currentAd);

    // Where a purpose's reward goes when its receiver is a component named by its type:
    // a scene manager (the first live one of that type), or the remembered item. The
    // method is called by its registered name, with `arg` for a method taking one.
    struct RewardRoute {
        RewardedTypes purpose;
        const char* receiverType;
        const char* method;
        const char* arg;
        bool onRememberedItem;
    };
    static const std::vector<RewardRoute>& Routes();
    // Calls `method` on the live receiver of the route; false (and a log line) when there
    // is none or it has no such method.
    bool Deliver(const RewardRoute& route);

private:
    static void Show(RewardedTypes t);
    void Remember(engine::Object* item);
    bool subscribed_ = false;
};

}  // namespace game
