#pragma once
// MonetizationController: where game screens ask for rewarded adverts, one entry point
// per purpose.
#include "game/core/GenericSingleton.h"
#include "game/services/AdsManager.h"

namespace game {

class MonetizationController : public GenericSingleton<MonetizationController> {
    ENGINE_COMPONENT(MonetizationController)

public:
    void ShowReviveAd() { Show(RewardedTypes::Revive); }
    void ShowCoinRewardAd() { Show(RewardedTypes::CoinReward); }

private:
    static void Show(RewardedTypes t) {
        if (AdsManager* ads = AdsManager::Instance()) ads->ShowRewardedAd(t);
    }
};

}  // namespace game
