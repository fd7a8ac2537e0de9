#pragma once
// AdsManager: every advert of the game. It starts the ad network, keeps one advert of each
// full-screen format loaded (interstitial, a backfill interstitial, rewarded, app open),
// each with its own delays and retries, shows them on request, freezes game time and audio
// while a full-screen advert is open, runs the interstitial timer behind the automatic
// interstitial, hands out the reward of a watched rewarded advert on a physics step, runs
// the bottom banner, and reports every step to analytics and every paid impression to the
// attribution reporter.
//
// One instance lives for the whole run: it sits in the start-up scene and survives loads.
#include "engine/core/Event.h"
#include "game/core/GenericSingleton.h"
#include "sdk/ads/AdTypes.h"
#include <functional>
#include <memory>
#include <string>

namespace sdk::ads {
class InterstitialAd;
class RewardedAd;
class AppOpenAd;
class BannerView;
class FullScreenAd;
}  // namespace sdk::ads

namespace game {

// The purpose of a rewarded advert.
enum class RewardedTypes {
    None = 0, Revive = 1, CoinReward = 2, CostumeReward = 3, CoinShopReward = 4, SkipItShopReward = 5,
    PowerupJetpack = 6, ManeuverabilityUpgrade = 7, SpeedUpgrade = 8, StaminaUpgrade = 9,
    PowerupPogostick = 10, PowerupBooster = 11, DailyReward = 12, JetpackPowerUpBtn = 13,
    ShieldPowerUpBtn = 14, SpeedPowerUpBtn = 15
};
// "Revive", "CoinReward", ...; the number for a value outside the list.
std::string RewardedTypeName(RewardedTypes t);

// The advert kinds of the analytics ad events, and what happened.
enum class AdEventType { Interstitial, RewardedVideo, AppOpen };
enum class AdEventAction { Request, Loaded, Show, FailedShow };
const char* AdEventActionName(AdEventAction a);

// Services the manager reports to that are not built into it: the analytics facade's ad
// events, the analytics client's impression-revenue reporting, the attribution reporter
// and the low-memory state. Each is a slot that its service fills when it starts; an
// empty slot is skipped.
struct AdsServiceSlots {
    std::function<void(AdEventType, AdEventAction, const std::string& placement)> adEvent;
    std::function<void(sdk::ads::FullScreenAd& ad, const std::string& adUnitId)> impressionRevenue;
    std::function<void(const std::string& adPlatform, const sdk::ads::AdValue& adValue, const std::string& adUnit,
                       int adType)>
        paidImpression;
    std::function<bool()> isLowMemory;
};

class AdsManager : public GenericSingleton<AdsManager> {
    ENGINE_COMPONENT(AdsManager)

public:
    AdsManager();
    ~AdsManager() override;

    static inline AdsServiceSlots services;

    // ---- configuration ----
    std::string iAdUnit, backfillIAdUnit, rAdUnit, aoaAdUnit, bannerAdUnit;
    int notifyWhenSecondsLeft = 10;
    // Until the start-up driver initialises the manager, the start-up scene sets this: the
    // manager then starts the network itself and the interstitial timer 5 s later.
    bool initializeOnStart = false;

    // ---- per-format state ----
    std::shared_ptr<sdk::ads::InterstitialAd> _interstitialAd, _backfilliAd;
    std::shared_ptr<sdk::ads::RewardedAd> _rewardedAd;
    std::shared_ptr<sdk::ads::AppOpenAd> appOpenAd;
    std::shared_ptr<sdk::ads::BannerView> bannerView;
    bool loadingiAd = false, loadingbackfilliAd = false, loadingrAd = false, loadingaoaAd = false;
    std::string iAdPlacement;
    bool isAutoAd = false;
    RewardedTypes rewardType = RewardedTypes::None;
    bool isRewardAvailable = false;
    bool firstAppOpenShowed = false;
    int aoaRetryAttempt = 0;
    bool canStopBannerInLowMemory = false;

    // ---- interstitial timer ----
    bool timerRunning = false;
    float startTime = 0;
    float timerDuration = 0;
    float remaining = 0;
    bool countdownEventTriggered = false;

    // First scheduled interstitial and rewarded loads of the process.
    static inline bool isStartI_AD_Dealy = false;
    static inline bool isStartR_AD_Dealy = false;

    // ---- events ----
    engine::Event<> OnAdStarted, OnAdEnded;
    engine::Event<int> OnCountdownStarted;
    engine::Event<> OnTimerReset;
    engine::Event<RewardedTypes> OnUserEarnedReward;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnDestroy() override;

    // ---- operations ----
    void InitializeAdmob();
    void StartAutoAdTimer();
    void StartTimer();
    void EnableTimer();
    void ShowInterstitialAd(const std::string& adPlacement, bool AutoAd);
    void ShowBackfillInterstitialAd();
    void ShowRewardedAd(RewardedTypes rewardFor);
    void ShowAppOpenAd();
    void CreateBanner();
    void ShowBanner();
    void HideBanner();
    void DestroyAd();
    bool CanShowIAD() const;
    bool CanShowBackfillIAD() const;
    bool CanShowRewarded() const;
    bool IsInternetConnectivity() const;
    void PauseGame();
    void ResumeGame();
    void LoadInterstitialAdWithDelay();
    void LoadBackfillInterstitialAdWithDelay();
    void LoadRewardedAdWithDelay();
    void LoadAOAWithDelay();

    // The loads the schedulers run (timed calls by name).
    void LoadInterstitialAd();
    void LoadBackfillInterstitialAd();
    void LoadRewardedAd();
    void LoadAppOpenAd();

    // Paid impression by format code: 1 rewarded, 2 app open, 3 interstitial, 5 banner,
    // 6 backfill (reported as 3).
    void OnAdPaid(const sdk::ads::AdValue& adValue, int adType);
    void OnIAdClosed();
    void OnRAdClosed();

    // Whether an interstitial, backfill or rewarded advert is between OnAdStarted and OnAdEnded.
    bool AdStateOpen() const { return adStateOpen_; }
    bool BannerVisible() const;

private:
    void OnInitialized();
    void InterstitialLoaded(std::shared_ptr<sdk::ads::InterstitialAd> ad, const sdk::ads::AdError* error);
    void BackfillLoaded(std::shared_ptr<sdk::ads::InterstitialAd> ad, const sdk::ads::AdError* error);
    void RewardedLoaded(std::shared_ptr<sdk::ads::RewardedAd> ad, const sdk::ads::AdError* error);
    void AppOpenLoaded(std::shared_ptr<sdk::ads::AppOpenAd> ad, const sdk::ads::AdError* error);
    void RegisterInterstitialHandlers(sdk::ads::InterstitialAd& ad);
    void RegisterBackfillHandlers(sdk::ads::InterstitialAd& ad);
    void RegisterRewardedHandlers(sdk::ads::RewardedAd& ad);
    void RegisterAppOpenHandlers(sdk::ads::AppOpenAd& ad);
    // Runs `work` at the next frame update through the client's main-thread executor,
    // and not at all once this manager is gone.
    void Post(std::function<void(AdsManager&)> work);
    void RaiseAdStarted();
    void RaiseAdEnded();
    void EndAdAfterShowFailure();
    void StoreRemainingTime() const;

    bool adStateOpen_ = false;
};

}  // namespace game

template <>
struct engine::EnumNames<game::RewardedTypes> {
    static const EnumInfo* Get() {
        static const EnumInfo i{{{"None", 0}, {"Revive", 1}, {"CoinReward", 2}, {"CostumeReward", 3},
                                 {"CoinShopReward", 4}, {"SkipItShopReward", 5}, {"PowerupJetpack", 6},
                                 {"ManeuverabilityUpgrade", 7}, {"SpeedUpgrade", 8}, {"StaminaUpgrade", 9},
                                 {"PowerupPogostick", 10}, {"PowerupBooster", 11}, {"DailyReward", 12},
                                 {"JetpackPowerUpBtn", 13}, {"ShieldPowerUpBtn", 14}, {"SpeedPowerUpBtn", 15}}};
        return &i;
    }
};
