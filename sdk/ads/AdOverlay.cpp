/*
 * Builds and runs the on-screen part of a full-screen advert. Open creates the canvas tree and
 * hands the advert to a component on its root; OnFrame then adds up real time, reports the
 * advert's end once and refreshes the countdown and close button. An overlay ends through Close,
 * CloseFor or OnDestroy, and closing_ keeps a second ending from reporting again. g_current refers
 * to the overlay on screen, and each ending clears it if it still points there.
 */
#include "sdk/ads/AdOverlay.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "sdk/ads/FullScreenAd.h"
#include "sdk/ads/HouseCreative.h"
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace sdk::ads {

using namespace engine;

namespace {
Ref<AdOverlay> g_current;

ui::Text* AddText(GameObject* go, const std::string& value, int font, ui::TextAnchor align) {
    auto* t = go->AddComponent<ui::Text>();
    t->text = value;
    t->fontSize = font;
    t->alignment = align;
    t->color = Color(1, 1, 1, 0.85f);
    t->raycastTarget = false;
    return t;
}
}  // namespace

AdOverlay* AdOverlay::Current() { return g_current.Get(); }

void AdOverlay::Open(std::shared_ptr<FullScreenAd> ad) {
    if (!ad || !Engine::HasCurrent()) return;
    // The old overlay goes at once, so two are never stacked; its OnDestroy reports that advert as
    // closed before the new one is built.
    if (AdOverlay* old = g_current.Get()) Object::DestroyImmediate(old->gameObject);

    GameObject* root = GameObject::Create("AdOverlay", Engine::Current().PersistentScene());
    ui::RectTransform::Of(root);
    root->AddComponent<ui::Canvas>()->sortingOrder = SortingOrder;

    GameObject* backdrop = MakeUiChild(root, "Backdrop", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto* bg = backdrop->AddComponent<ui::Image>();
    bg->color = Color(0.03f, 0.04f, 0.09f, 0.97f);
    bg->raycastTarget = true;  // nothing under the advert can be touched

    const Vector2 creativeSize{1400, 760};
    GameObject* creative = MakeUiChild(root, "Creative", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -20}, creativeSize);
    auto* hit = creative->AddComponent<ui::Image>();
    // Fully transparent: the image is there to give the button a touch area over the whole
    // creative, not to be seen.
    hit->color = Color(0, 0, 0, 0);
    hit->raycastTarget = true;
    auto* creativeButton = creative->AddComponent<ui::Button>();
    BuildHouseCreative(creative, creativeSize);

    GameObject* label = MakeUiChild(root, "Label", {0, 1}, {0, 1}, {40, -36}, {600, 60}, {0, 1});
    AddText(label, "Advertisement", 36, ui::TextAnchor::MiddleLeft);

    GameObject* countdown = MakeUiChild(root, "Countdown", {1, 1}, {1, 1}, {-190, -36}, {600, 60}, {1, 1});
    ui::Text* countdownText = AddText(countdown, "", 36, ui::TextAnchor::MiddleRight);

    GameObject* close = MakeUiChild(root, "Close", {1, 1}, {1, 1}, {-40, -24}, {120, 120}, {1, 1});
    auto* closeImage = close->AddComponent<ui::Image>();
    closeImage->sprite = ui::SpriteLibrary::Find("ButtonRoundOrange");
    if (!closeImage->sprite) closeImage->color = Color(0.95f, 0.5f, 0.15f, 1);
    auto* closeButton = close->AddComponent<ui::Button>();
    GameObject* x = MakeUiChild(close, "Icon", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 4}, {70, 70});
    auto* xImage = x->AddComponent<ui::Image>();
    xImage->raycastTarget = false;
    xImage->sprite = ui::SpriteLibrary::Find("IconClose");
    if (!xImage->sprite) AddText(MakeUiChild(close, "X", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}), "X", 60,
                                 ui::TextAnchor::MiddleCenter);

    auto* overlay = root->AddComponent<AdOverlay>();
    overlay->ad_ = ad;
    overlay->countdown_ = countdownText;
    overlay->closeButton_ = close;
    overlay->rewarded_ = ad->Format() == AdFormat::Rewarded;
    overlay->duration_ = std::max(0.0, ad->Settings().duration);
    // The close button comes at the latest when the advert ends: a duration of 5 with
    // closableAfter 8 gives 5. The duration is floored at 0 first because std::clamp needs its
    // lower bound not to exceed its upper one.
    overlay->closableAfter_ = std::clamp(ad->Settings().closableAfter, 0.0, overlay->duration_);
    g_current = Ref<AdOverlay>(overlay);

    Ref<AdOverlay> self(overlay);
    closeButton->onClick.AddListener([self] { if (self) self->Close(); }, overlay);
    creativeButton->onClick.AddListener([self] {
        if (self && self->ad_) self->ad_->OverlayClicked();
    }, overlay);
    // Run once now so the close button and countdown are right before the first OnFrame.
    overlay->Refresh();
}

void AdOverlay::CloseFor(const FullScreenAd* ad) {
    AdOverlay* o = g_current.Get();
    // The comparison keeps an advert that is no longer showing from taking down another advert's
    // overlay.
    if (!o || o->ad_.get() != ad) return;
    // Dropping the advert and setting closing_ before Destroy is what keeps OnDestroy silent here.
    o->ad_.reset();
    o->closing_ = true;
    Object::Destroy(o->gameObject);
    g_current = {};
}

void AdOverlay::Refresh() {
    const bool closable = Closable();
    if (GameObject* b = closeButton_.Get())
        if (b->ActiveSelf() != closable) b->SetActive(closable);
    ui::Text* t = countdown_.Get();
    if (!t) return;
    std::string text;
    if (rewarded_) {
        // Rounding up shows whole seconds left: 14.2 of 15 seconds elapsed gives "Reward in 1 s".
        // The tiny subtraction stops a floating-point excess, such as 3.0000000000001, from
        // showing as 4.
        text = ended_ ? "Reward earned"
                      : fmt::format("Reward in {} s", static_cast<int>(std::ceil(duration_ - elapsed_ - 1e-9)));
    } else if (!closable) {
        text = fmt::format("Close in {}", static_cast<int>(std::ceil(closableAfter_ - elapsed_ - 1e-9)));
    }
    if (t->text != text) t->SetText(text);
}

void AdOverlay::OnFrame() {
    if (!ad_ || closing_) return;
    elapsed_ += Time::UnscaledDeltaTime();
    if (!ended_ && elapsed_ >= duration_) {
        // Set before the call so the end is reported once, and so the Refresh below already shows
        // "Reward earned".
        ended_ = true;
        ad_->OverlayReachedEnd();
    }
    Refresh();
}

void AdOverlay::Close() {
    // A rewarded advert may be closed before its end: with closableAfter 5 and duration 15,
    // closing at 6 seconds never calls OverlayReachedEnd.
    if (closing_ || !Closable()) return;
    closing_ = true;
    // The advert moves to a local so it outlives this component's hold on it. OverlayClosed comes
    // last, when g_current is already clear, so whatever it triggers finds no overlay of this
    // advert on screen.
    std::shared_ptr<FullScreenAd> ad = std::move(ad_);
    if (g_current.Get() == this) g_current = {};
    Object::Destroy(gameObject);
    if (ad) ad->OverlayClosed();
}

void AdOverlay::OnDestroy() {
    // Taken down by anything else (the engine closing): the advert ends as if closed.
    if (g_current.Get() == this) g_current = {};
    if (closing_) return;
    closing_ = true;
    if (auto ad = std::move(ad_)) ad->OverlayClosed();
}

ENGINE_REGISTER_TYPE(AdOverlay);

}  // namespace sdk::ads
