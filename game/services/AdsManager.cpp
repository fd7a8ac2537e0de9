#include "game/services/AdsManager.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "game/services/EventManager.h"
#include "game/ui/NotificationCanvas.h"

namespace game {

namespace {
void Design(const std::string& name) {
    if (EventManager* em = EventManager::Instance()) em->SendDesignEvent("Admob:", name);
}
}  // namespace

void AdsManager::CreateBanner() { bannerCreated_ = true; }

void AdsManager::ShowBanner() {
    if (bannerCreated_) bannerVisible_ = true;
}

void AdsManager::HideBanner() { bannerVisible_ = false; }

// No advert network answers yet, so no interstitial is ever held.
void AdsManager::ShowInterstitialAd(const std::string& adPlacement, bool AutoAd) {
    if (!CanShowIAD()) engine::Log::Info("KX >> No interstitial held for {}{}", adPlacement, AutoAd ? " (auto)" : "");
}

void AdsManager::ShowRewardedAd(RewardedTypes rewardFor) {
    rewardType = rewardFor;
    Design("rAd:ShowCall");
    if (CanShowRewarded()) return;
    if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->ShowToast("No Ad Available");
}

ENGINE_REGISTER_TYPE(AdsManager);

}  // namespace game
