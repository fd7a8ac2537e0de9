// Connects the ads manager to the services it reports to: the analytics facade's ad events,
// the analytics client's impression revenue, the attribution reporter's paid impressions and
// the low-memory state. Each link finds its service through its slot when it is called, so a
// service that is not there is skipped.
#include "game/services/AdsManager.h"
#include "game/services/EventManager.h"
#include "game/services/LowMemoryHandler.h"
#include "game/services/SolarInitializer.h"
#include "sdk/ads/FullScreenAd.h"
#include "sdk/analytics/AnalyticsClient.h"

namespace game {
namespace {

sdk::analytics::AdAction ToAction(AdEventAction a) {
    switch (a) {
        case AdEventAction::Request: return sdk::analytics::AdAction::Request;
        case AdEventAction::Loaded: return sdk::analytics::AdAction::Loaded;
        case AdEventAction::Show: return sdk::analytics::AdAction::Show;
        case AdEventAction::FailedShow: return sdk::analytics::AdAction::FailedShow;
    }
    return sdk::analytics::AdAction::Request;
}

const bool linked = [] {
    AdsServiceSlots& s = AdsManager::services;
    s.adEvent = [](AdEventType type, AdEventAction action, const std::string& placement) {
        EventManager* em = EventManager::Instance();
        if (!em) return;
        switch (type) {
            case AdEventType::Interstitial: em->SendInterstitialAdEvent(ToAction(action), placement); break;
            case AdEventType::RewardedVideo: em->SendRewardedAdEvent(ToAction(action), placement); break;
            case AdEventType::AppOpen: em->SendAOAdEvent(ToAction(action), placement); break;
        }
    };
    s.impressionRevenue = [](sdk::ads::FullScreenAd& ad, const std::string& adUnitId) {
        const std::string format = sdk::ads::FormatName(ad.Format());
        const std::string adapter = ad.GetResponseInfo().mediationAdapterClassName;
        ad.OnAdPaid.Add([adUnitId, format, adapter](const sdk::ads::AdValue& v) {
            sdk::analytics::AnalyticsClient::Instance().NewAdImpression(
                {adUnitId, format, adapter, v.valueMicros, v.currencyCode, static_cast<int>(v.precision)});
        });
    };
    s.paidImpression = [](const std::string& platform, const sdk::ads::AdValue& v, const std::string& unit, int type) {
        if (SolarInitializer* solar = SolarInitializer::Instance())
            solar->TrackSolarEngineAdImpression(platform, {v.valueMicros, v.currencyCode}, unit, type);
    };
    s.isLowMemory = [] { return LowMemoryHandler::IsLowMemory(); };
    return true;
}();

}  // namespace
}  // namespace game
