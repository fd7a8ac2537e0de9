#pragma once
// AdsManager: the adverts of the game — the banner, interstitials at named placements
// and rewarded adverts for a purpose. Play listens to an advert starting and ending (the
// character freezes while a full-screen advert is up).
#include "engine/core/Event.h"
#include "game/core/GenericSingleton.h"
#include <string>

namespace game {

// The purpose of a rewarded advert.
enum class RewardedTypes {
    None = 0, Revive = 1, CoinReward = 2, CostumeReward = 3, CoinShopReward = 4, SkipItShopReward = 5,
    PowerupJetpack = 6, ManeuverabilityUpgrade = 7, SpeedUpgrade = 8, StaminaUpgrade = 9,
    PowerupPogostick = 10, PowerupBooster = 11, DailyReward = 12, JetpackPowerUpBtn = 13,
    ShieldPowerUpBtn = 14, SpeedPowerUpBtn = 15
};

class AdsManager : public GenericSingleton<AdsManager> {
    ENGINE_COMPONENT(AdsManager)

public:
    engine::Event<> OnAdStarted, OnAdEnded;
    engine::Event<RewardedTypes> OnUserEarnedReward;
    RewardedTypes rewardType = RewardedTypes::None;

    void CreateBanner();
    void ShowBanner();
    void HideBanner();
    bool BannerVisible() const { return bannerVisible_; }
    void ShowInterstitialAd(const std::string& adPlacement, bool AutoAd);
    void ShowRewardedAd(RewardedTypes rewardFor);
    // Whether an advert of that format is loaded and can be shown now.
    bool CanShowIAD() const { return false; }
    bool CanShowRewarded() const { return false; }

private:
    bool bannerCreated_ = false, bannerVisible_ = false;
};

}  // namespace game
