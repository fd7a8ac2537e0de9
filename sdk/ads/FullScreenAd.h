#pragma once
// Full-screen adverts: interstitial, rewarded and app-open. Each is loaded with an ad-unit
// id and a request, answers its load on the worker thread, can be shown once, and raises
// its events (opened, closed, failed to show, impression, click, paid) by the client's
// main-thread option. A shown advert is an overlay above every screen (AdOverlay).
#include "sdk/ads/AdSettings.h"
#include "sdk/ads/AdTypes.h"
#include "sdk/ads/Signal.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sdk::ads {

class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    virtual ~FullScreenAd() = default;
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    AdFormat Format() const { return format_; }
    const std::string& AdUnitId() const { return adUnitId_; }
    const ResponseInfo& GetResponseInfo() const { return response_; }
    // Loaded, not shown yet and not destroyed.
    bool CanShowAd() const;
    bool IsShowing() const { return showing_; }
    // Releases the advert: no more events; an overlay still up is taken down.
    void Destroy();
    bool IsDestroyed() const { return destroyed_; }

    Signal<> OnAdFullScreenContentOpened;
    Signal<> OnAdFullScreenContentClosed;
    Signal<AdError> OnAdFullScreenContentFailed;
    Signal<> OnAdImpressionRecorded;
    Signal<> OnAdClicked;
    Signal<AdValue> OnAdPaid;

    // The advert on screen now, if any (main thread).
    static FullScreenAd* Showing();

    // ---- called by the overlay (main thread) ----
    void OverlayReachedEnd();
    void OverlayClicked();
    void OverlayClosed();
    const FormatSettings& Settings() const { return settings_; }

protected:
    FullScreenAd(AdFormat format, std::string adUnitId, ResponseInfo response, FormatSettings settings,
                 bool failsToShow);
    // Shows the overlay; `onReward` (rewarded only) is raised when the advert has run to its end.
    void ShowInternal(std::function<void(const Reward&)> onReward);

    using Maker = std::function<std::shared_ptr<FullScreenAd>(const std::string& adUnitId, ResponseInfo,
                                                                 FormatSettings, bool failsToShow)>;
    using MadeCallback = std::function<void(std::shared_ptr<FullScreenAd>, std::optional<AdError>)>;
    // Answers a load on the worker after the format's latency: an advert, or an error.
    static void LoadInternal(AdFormat format, const std::string& adUnitId, Maker make, MadeCallback done);

private:
    void Emit(std::function<void()> event);

    AdFormat format_;
    std::string adUnitId_;
    ResponseInfo response_;
    FormatSettings settings_;
    bool failsToShow_ = false;
    bool shown_ = false;
    bool showing_ = false;
    bool destroyed_ = false;
    bool rewarded_ = false;
    uint64_t generation_;
    std::function<void(const Reward&)> onReward_;
};

class InterstitialAd : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<InterstitialAd> ad, std::optional<AdError> error)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);
    void Show() { ShowInternal(nullptr); }
    using FullScreenAd::FullScreenAd;
};

class RewardedAd : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<RewardedAd> ad, std::optional<AdError> error)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);
    // `onUserEarnedReward` is raised once the advert has run to its end; closing it
    // earlier earns nothing.
    void Show(std::function<void(const Reward&)> onUserEarnedReward) { ShowInternal(std::move(onUserEarnedReward)); }
    using FullScreenAd::FullScreenAd;
};

class AppOpenAd : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<AppOpenAd> ad, std::optional<AdError> error)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);
    void Show() { ShowInternal(nullptr); }
    using FullScreenAd::FullScreenAd;
};

}  // namespace sdk::ads
