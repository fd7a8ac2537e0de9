/*
 * Loads a house banner after a configured delay and shows it as a strip at the top or bottom of
 * the screen. LoadAd submits a delayed job that decides the answer and posts it to the main
 * thread, where Loaded builds the strip and Apply switches it on or off from loaded_, visible_ and
 * destroyed_. Events go out through Emit. Instances must be held by a shared_ptr, as Create
 * returns, because Emit and LoadAd take shared and weak pointers to the object itself.
 */
#include "sdk/ads/BannerView.h"
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "sdk/ads/HouseCreative.h"
#include "sdk/ads/MainThreadExecutor.h"
#include "sdk/ads/Network.h"

namespace sdk::ads {

using namespace engine;

BannerView::BannerView(std::string adUnitId, AdSize size, AdPosition position)
    : adUnitId_(std::move(adUnitId)), size_(size), position_(position), generation_(detail::Generation()) {}

std::shared_ptr<BannerView> BannerView::Create(const std::string& adUnitId, AdSize size, AdPosition position) {
    return std::shared_ptr<BannerView>(new BannerView(adUnitId, size, position));
}

// The last holder may let go on the worker thread, so this touches no engine object: the
// strip is taken down by Destroy (or goes with the engine's scenes).
BannerView::~BannerView() = default;

bool BannerView::IsOnScreen() const {
    GameObject* s = strip_.Get();
    return s && s->ActiveInHierarchy();
}

void BannerView::Emit(std::function<void()> event) {
    // The captured pointer keeps the view alive until delivery. destroyed_ is tested at that
    // moment, so an event queued before Destroy is not raised after it.
    auto self = shared_from_this();
    detail::Deliver(generation_, [self, event = std::move(event)] {
        if (!self->destroyed_) event();
    });
}

void BannerView::LoadAd(const AdRequest&) {
    if (destroyed_) return;
    const bool reachable = Application::InternetReachability() != NetworkReachability::NotReachable;
    const FormatSettings fs = detail::CurrentSettings().For(AdFormat::Banner);
    // A newer load replaces an older one: if a second call raises loadSerial_ from 1 to 2 before
    // the first is answered, the answer carrying 1 is dropped without an event.
    const uint64_t serial = ++loadSerial_;
    std::weak_ptr<BannerView> weak = weak_from_this();
    const std::string unit = adUnitId_;
    const uint64_t gen = generation_;
    // The job captures copies and a weak pointer, not the view itself, so a pending load neither
    // keeps the view alive nor reads its members off the main thread.
    detail::Submit(fs.latency, [=] {
        std::optional<AdError> error;
        ResponseInfo info;
        // The order decides the error: an empty id while offline reports InvalidRequest, not
        // Network. Only a load that passes both tests takes a draw; with fillRate 0.25 a draw of
        // 0.1 fills and 0.6 does not.
        if (unit.empty()) error = AdError{ErrorCode::InvalidRequest, "The ad unit id is empty."};
        else if (!reachable) error = AdError{ErrorCode::Network, "Network error: the device is offline."};
        else if (detail::Draw() < fs.fillRate) info = ResponseInfo{detail::NextResponseId(), fs.adapter};
        else error = AdError{ErrorCode::NoFill, fs.failures.empty() ? std::string("No fill.") : fs.failures.front()};
        // The strip is an engine object: the answer always goes through the main thread.
        MainThreadExecutor::PostFrom(gen, [weak, serial, error, info, fs] {
            auto self = weak.lock();
            if (!self || self->destroyed_ || serial != self->loadSerial_) return;
            if (error) {
                self->Emit([self, e = *error] { self->OnBannerAdLoadFailed.Raise(e); });
                return;
            }
            self->Loaded(info, fs);
        });
    });
}

void BannerView::Loaded(ResponseInfo info, FormatSettings settings) {
    response_ = std::move(info);
    settings_ = std::move(settings);
    loaded_ = true;
    // Set by each successful load, so every loaded banner can pay once, also when the strip
    // already exists.
    impressionPending_ = true;
    // The strip is built on the first successful load and reused by later ones. Without an engine
    // there is none, and Apply then does nothing.
    if (!strip_ && Engine::HasCurrent()) {
        GameObject* root = GameObject::Create("AdBanner", Engine::Current().PersistentScene());
        ui::RectTransform::Of(root);
        root->AddComponent<ui::Canvas>()->sortingOrder = SortingOrder;
        const Vector2 px{size_.width * UnitsPerDp, size_.height * UnitsPerDp};
        const bool bottom = position_ == AdPosition::Bottom;
        // Anchors and pivot share the same height, 0 for the bottom and 1 for the top, so the
        // strip lies flush against its edge.
        GameObject* strip = MakeUiChild(root, "Strip", {0.5f, bottom ? 0.0f : 1.0f}, {0.5f, bottom ? 0.0f : 1.0f},
                                        {0, 0}, px, {0.5f, bottom ? 0.0f : 1.0f});
        auto* hit = strip->AddComponent<ui::Image>();
        hit->color = Color(0, 0, 0, 0);
        auto* button = strip->AddComponent<ui::Button>();
        BuildHouseBanner(strip, px);
        std::weak_ptr<BannerView> weak = weak_from_this();
        button->onClick.AddListener([weak] {
            if (auto self = weak.lock())
                if (!self->destroyed_) self->Emit([self] { self->OnAdClicked.Raise(); });
        });
        strip_ = root;
    }
    auto self = shared_from_this();
    // Emitted before Apply, which may emit OnAdPaid for the same load.
    Emit([self] { self->OnBannerAdLoaded.Raise(); });
    Apply();
}

void BannerView::Apply() {
    GameObject* s = strip_.Get();
    if (!s) return;
    const bool on = loaded_ && visible_ && !destroyed_;
    if (s->ActiveSelf() != on) s->SetActive(on);
    // The impression counts when the strip is first switched on, not when it loads: a banner
    // loaded while hidden pays on Show, and hiding and showing it again does not pay twice.
    if (on && impressionPending_) {
        impressionPending_ = false;
        const AdValue value{settings_.valueMicros, settings_.currency, settings_.precision};
        auto self = shared_from_this();
        Emit([self, value] { self->OnAdPaid.Raise(value); });
    }
}

void BannerView::Show() {
    if (destroyed_) return;
    visible_ = true;
    Apply();
}

void BannerView::Hide() {
    if (destroyed_) return;
    visible_ = false;
    Apply();
}

void BannerView::Destroy() {
    if (destroyed_) return;
    // Set before anything is taken down, so load answers and events still on their way are
    // dropped. There is no way back: LoadAd, Show and Hide return at once from here on.
    destroyed_ = true;
    if (GameObject* s = strip_.Get()) Object::Destroy(s);
    strip_ = {};
    OnBannerAdLoaded.Clear();
    OnBannerAdLoadFailed.Clear();
    OnAdPaid.Clear();
    OnAdClicked.Clear();
}

}  // namespace sdk::ads
