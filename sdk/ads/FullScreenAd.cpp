/*
 * Loads, shows and retires full-screen adverts. A load is decided on the worker thread after the
 * format's latency and answered through detail::Deliver with either an advert or an error. Showing
 * claims the single g_showing slot and opens the overlay, which reports back through the Overlay
 * methods; closing or destroying the advert frees the slot. Events go through Emit, which drops
 * them once the advert is destroyed or the client has been reset.
 */
#include "sdk/ads/FullScreenAd.h"
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "sdk/ads/AdOverlay.h"
#include "sdk/ads/Network.h"

namespace sdk::ads {

namespace {
// Not an owner. ShowInternal refuses while it is set, and OverlayClosed and Destroy clear it, so
// one advert at most holds the screen.
FullScreenAd* g_showing = nullptr;
}

FullScreenAd* FullScreenAd::Showing() { return g_showing; }

FullScreenAd::FullScreenAd(AdFormat format, std::string adUnitId, ResponseInfo response, FormatSettings settings,
                           bool failsToShow)
    : format_(format),
      adUnitId_(std::move(adUnitId)),
      response_(std::move(response)),
      settings_(std::move(settings)),
      failsToShow_(failsToShow),
      generation_(detail::Generation()) {}

// True does not promise a successful show: another advert may hold the screen, or failsToShow_ may
// be set. The generation only grows, so an advert from before a reset never becomes showable
// again.
bool FullScreenAd::CanShowAd() const {
    return !shown_ && !destroyed_ && generation_ == detail::Generation();
}

// The advert must be owned by a shared_ptr, since shared_from_this throws otherwise.
void FullScreenAd::Emit(std::function<void()> event) {
    // The event keeps the advert alive until it has been delivered.
    auto self = shared_from_this();
    detail::Deliver(generation_, [self, event = std::move(event)] {
        // Tested at delivery rather than when emitted, so an event still queued is dropped if
        // Destroy runs first.
        if (!self->destroyed_) event();
    });
}

void FullScreenAd::ShowInternal(std::function<void(const Reward&)> onReward) {
    auto fail = [this](int code, std::string message) {
        AdError e{code, std::move(message)};
        Emit([this, e] { OnAdFullScreenContentFailed.Raise(e); });
    };
    if (destroyed_) return fail(ErrorCode::AlreadyShown, "The ad was destroyed.");
    if (shown_) return fail(ErrorCode::AlreadyShown, "The ad has already been shown.");
    if (generation_ != detail::Generation()) return fail(ErrorCode::Internal, "The ad belongs to a client that was reset.");
    // Tested before shown_ is set, so an advert refused here can still be shown later; the
    // failures below use it up.
    if (g_showing) return fail(ErrorCode::AlreadyShown, "Another ad is on screen.");
    shown_ = true;
    if (failsToShow_) return fail(ErrorCode::ShowFailed, settings_.showFailure);
    if (!engine::Engine::HasCurrent()) return fail(ErrorCode::ShowFailed, "There is no screen to show the ad on.");
    onReward_ = std::move(onReward);
    rewarded_ = false;
    showing_ = true;
    g_showing = this;
    AdOverlay::Open(shared_from_this());
    const AdValue value{settings_.valueMicros, settings_.currency, settings_.precision};
    Emit([this] { OnAdFullScreenContentOpened.Raise(); });
    Emit([this] { OnAdImpressionRecorded.Raise(); });
    Emit([this, value] { OnAdPaid.Raise(value); });
}

void FullScreenAd::OverlayReachedEnd() {
    // rewarded_ keeps a repeated report of the end from paying twice.
    if (!showing_ || rewarded_) return;
    rewarded_ = true;
    if (onReward_) {
        // Copied because OverlayClosed empties onReward_, possibly before the queued event runs.
        auto reward = onReward_;
        Emit([reward] { reward(Reward{"Reward", 1}); });
    }
}

void FullScreenAd::OverlayClicked() {
    if (showing_) Emit([this] { OnAdClicked.Raise(); });
}

void FullScreenAd::OverlayClosed() {
    if (!showing_) return;
    showing_ = false;
    // The slot is free before the closed event goes out, so its handler can show the next advert.
    if (g_showing == this) g_showing = nullptr;
    onReward_ = nullptr;
    Emit([this] { OnAdFullScreenContentClosed.Raise(); });
}

void FullScreenAd::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (showing_) {
        // Cleared before the overlay is taken down, so a call back into OverlayClosed would return
        // at once and emit nothing.
        showing_ = false;
        if (g_showing == this) g_showing = nullptr;
        AdOverlay::CloseFor(this);
    }
    onReward_ = nullptr;
    OnAdFullScreenContentOpened.Clear();
    OnAdFullScreenContentClosed.Clear();
    OnAdFullScreenContentFailed.Clear();
    OnAdImpressionRecorded.Clear();
    OnAdClicked.Clear();
    OnAdPaid.Clear();
}

void FullScreenAd::LoadInternal(AdFormat format, const std::string& adUnitId, Maker make, MadeCallback done) {
    // Read on the main thread: what the device reports when the request leaves.
    const bool reachable = engine::Application::InternetReachability() != engine::NetworkReachability::NotReachable;
    const FormatSettings fs = detail::CurrentSettings().For(format);
    // Taken when the load starts, so a reset before the worker answers makes it stale and the
    // answer is dropped.
    const uint64_t gen = detail::Generation();
    detail::Submit(fs.latency, [=] {
        std::shared_ptr<FullScreenAd> ad;
        std::optional<AdError> error;
        if (adUnitId.empty()) {
            error = AdError{ErrorCode::InvalidRequest, "The ad unit id is empty."};
        } else if (!reachable) {
            error = AdError{ErrorCode::Network, "Network error: the device is offline."};
        } else if (detail::Draw() < fs.fillRate) {
            // Drawn at load time but acted on only in ShowInternal. This draw is spent only on a
            // fill, so one load's outcome shifts the random sequence for the next.
            const bool failsToShow = detail::Draw() < fs.showFailureRate;
            ResponseInfo info{detail::NextResponseId(), fs.adapter};
            ad = make(adUnitId, std::move(info), fs, failsToShow);
        } else {
            const size_t n = fs.failures.size();
            // With three messages a draw of 0.5 gives 1.5, cut to index 1; min holds the index to
            // 2. With one message or none, no draw is spent.
            const size_t i = n > 1 ? std::min(n - 1, static_cast<size_t>(detail::Draw() * static_cast<double>(n))) : 0;
            error = AdError{ErrorCode::NoFill, n ? fs.failures[i] : std::string("No fill.")};
        }
        detail::Deliver(gen, [done, ad, error] { done(ad, error); });
    });
}

// The constructor T inherits is protected, so std::make_shared cannot call it; the local Access
// type derives from T and exposes it publicly.
template <class T>
static std::shared_ptr<FullScreenAd> Make(const std::string& unit, ResponseInfo info, FormatSettings fs, bool fails,
                                          AdFormat format) {
    struct Access : T {
        Access(AdFormat f, std::string u, ResponseInfo i, FormatSettings s, bool x)
            : T(f, std::move(u), std::move(i), std::move(s), x) {}
    };
    return std::make_shared<Access>(format, unit, std::move(info), std::move(fs), fails);
}

void InterstitialAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback callback) {
    LoadInternal(
        AdFormat::Interstitial, adUnitId,
        [](const std::string& u, ResponseInfo i, FormatSettings s, bool f) {
            return Make<InterstitialAd>(u, std::move(i), std::move(s), f, AdFormat::Interstitial);
        },
        [callback](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
            // static_pointer_cast checks nothing at run time and relies on the maker above
            // building an InterstitialAd. A null advert stays null beside its error.
            if (callback) callback(std::static_pointer_cast<InterstitialAd>(ad), error);
        });
}

void RewardedAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback callback) {
    LoadInternal(
        AdFormat::Rewarded, adUnitId,
        [](const std::string& u, ResponseInfo i, FormatSettings s, bool f) {
            return Make<RewardedAd>(u, std::move(i), std::move(s), f, AdFormat::Rewarded);
        },
        [callback](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
            if (callback) callback(std::static_pointer_cast<RewardedAd>(ad), error);
        });
}

void AppOpenAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback callback) {
    LoadInternal(
        AdFormat::AppOpen, adUnitId,
        [](const std::string& u, ResponseInfo i, FormatSettings s, bool f) {
            return Make<AppOpenAd>(u, std::move(i), std::move(s), f, AdFormat::AppOpen);
        },
        [callback](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
            if (callback) callback(std::static_pointer_cast<AppOpenAd>(ad), error);
        });
}

}  // namespace sdk::ads
