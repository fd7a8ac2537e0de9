/*
 * Keeps the accessibility choices in the save store and puts them on the running game. The
 * settings page writes a choice through the static accessors, and the HUD component reads the
 * store every frame and brings the hazard materials and the subtitle panel into line, so the two
 * never call each other. The interface scale goes another way: storing it also sets it on the
 * canvases, and the HUD component sets it again when created. The page holds a new scale back
 * until its slider rests.
 */
#include "game/ui/Accessibility.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/environment/Subtitles.h"
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

using namespace engine;

namespace game {

namespace {
// The finite test comes first because std::clamp passes NaN through. An infinity also gives the
// fallback, not the nearer bound: with 0.75 to 1.5 and fallback 1, 3.0 gives 1.5 but infinity
// gives 1.
float Clamped(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }
}  // namespace

// Clamped on reading too, so a stored value outside the range never reaches a canvas.
float Accessibility::UIScale() {
    return Clamped(Prefs::GetFloat(UIScaleKey, 1.0f), ui::Canvas::MinInterfaceScale, ui::Canvas::MaxInterfaceScale, 1.0f);
}
void Accessibility::SetUIScale(float scale) {
    scale = Clamped(scale, ui::Canvas::MinInterfaceScale, ui::Canvas::MaxInterfaceScale, 1.0f);
    Prefs::SetFloat(UIScaleKey, scale);
    ui::Canvas::SetInterfaceScale(scale);
}
// A missing key counts as on, while any stored value other than 1 counts as off.
bool Accessibility::SubtitlesOn() { return Prefs::GetInt(SubtitlesKey, 1) == 1; }
void Accessibility::SetSubtitlesOn(bool on) { Prefs::SetInt(SubtitlesKey, on ? 1 : 0); }
float Accessibility::SubtitleSize() {
    return Clamped(Prefs::GetFloat(SubtitleSizeKey, 1.0f), MinSubtitleSize, MaxSubtitleSize, 1.0f);
}
void Accessibility::SetSubtitleSize(float size) {
    Prefs::SetFloat(SubtitleSizeKey, Clamped(size, MinSubtitleSize, MaxSubtitleSize, 1.0f));
}
bool Accessibility::ColourBlindLook() { return Prefs::GetInt(ColourBlindKey, 0) == 1; }
void Accessibility::SetColourBlindLook(bool on) { Prefs::SetInt(ColourBlindKey, on ? 1 : 0); }
std::string Accessibility::Percent(float scale) {
    // Rounded, not cut off: 1.15 as a float is slightly below 1.15, and truncation would show
    // 114%.
    return fmt::format("{}%", static_cast<int>(std::lround(static_cast<double>(scale) * 100.0)));
}

// ---- AccessibilitySettings ----

void AccessibilitySettings::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("hazardMaterials", hazardMaterials);
    v("stripeTexture", stripeTexture);
    v("screenMargin", screenMargin);
}

void AccessibilitySettings::OnCreate() { ui::Canvas::SetInterfaceScale(Accessibility::UIScale()); }

void AccessibilitySettings::OnFrame() {
    // `lookApplied_` starts false, so a stored look is put on in the first frame; after that the
    // materials are touched only when the choice changes.
    if (Accessibility::ColourBlindLook() != lookApplied_) ApplyLook(!lookApplied_);
    ApplySubtitles();
    FitPanels();
}

void AccessibilitySettings::FitPanels() {
    for (Transform* child : transform->Children())
        if (child && child->gameObject->ActiveSelf()) FitPanel(child->gameObject);
}

// Measures how far the window reaches from the screen centre and scales the whole panel by the
// tighter of the two ratios of room to reach. The measure uses the window's own sizes, not the
// panel's scale, so calling this every frame gives a steady result. Null, or a panel without both
// named children, is left alone and gives 1.
float AccessibilitySettings::FitPanel(GameObject* panel) {
    ui::Canvas* canvas = gameObject->GetComponent<ui::Canvas>();
    Transform* windowT = panel ? panel->transform->Find("Window") : nullptr;
    Transform* backdropT = panel ? panel->transform->Find("Backdrop") : nullptr;
    ui::RectTransform* window = windowT ? ui::RectTransform::Of(windowT->gameObject) : nullptr;
    if (!canvas || !window || !backdropT) return 1.0f;
    // The window's extent from the screen centre, its direct children (header, close
    // button, badges) included; the window is anchored at the centre.
    const Vector2 size = window->sizeDelta;
    Vector2 lo = -size / 2.0f, hi = size / 2.0f;
    for (Transform* c : windowT->Children()) {
        ui::RectTransform* r = c ? ui::RectTransform::Of(c->gameObject) : nullptr;
        // The corner sum below takes sizeDelta as the child's full size, which holds only when
        // both anchors coincide.
        if (!r || r->anchorMin != r->anchorMax) continue;
        // The child's lower left corner, seen from the window's centre. In a 600 × 400 window, an
        // 80 × 80 button anchored at (1, 1) with a central pivot and no offset starts at (300,
        // 200) - (40, 40) = (260, 160) and ends at (340, 240), which widens `hi`.
        const Vector2 at = (r->anchorMin - Vector2(0.5f)) * size + r->anchoredPosition - r->pivot * r->sizeDelta;
        lo = glm::min(lo, at);
        hi = glm::max(hi, at + r->sizeDelta);
    }
    lo += window->anchoredPosition;
    hi += window->anchoredPosition;
    // The farther side counts, because scaling about the centre draws both sides in by the same
    // factor.
    const float halfW = std::max(std::fabs(lo.x), std::fabs(hi.x)), halfH = std::max(std::fabs(lo.y), std::fabs(hi.y));
    const Vector2 room = canvas->CanvasSize() / 2.0f - Vector2(screenMargin);
    float fit = 1.0f;
    // With a reach of 340 × 240, a 640 × 480 canvas and a margin of 8, the room is 312 × 232: the
    // width gives 0.918, the height 0.967, and 0.918 wins. Starting from 1 means a panel is never
    // enlarged. The tests avoid a division by zero and a negative factor.
    if (halfW > 0 && room.x > 0) fit = std::min(fit, room.x / halfW);
    if (halfH > 0 && room.y > 0) fit = std::min(fit, room.y / halfH);
    // The floor also limits the backdrop's counter-scale to 4.
    fit = std::clamp(fit, 0.25f, 1.0f);
    const Vector3 scale(fit, fit, 1.0f), back(1.0f / fit, 1.0f / fit, 1.0f);
    if (panel->transform->LocalScale() != scale) panel->transform->SetLocalScale(scale);
    // A full-screen backdrop is scaled back to cover the screen; one that leaves part of it
    // free (the daily panel's keeps the play button in reach) shrinks with its window.
    ui::RectTransform* backdrop = ui::RectTransform::Of(backdropT->gameObject);
    const bool fullScreen = !backdrop || (backdrop->anchorMin == Vector2(0.0f) && backdrop->anchorMax == Vector2(1.0f));
    // The backdrop inherits the panel's scale, so 1 / fit cancels it: 0.5 on the panel and 2 on
    // the backdrop multiply to 1.
    const Vector3 wanted = fullScreen ? back : Vector3(1.0f);
    if (backdropT->LocalScale() != wanted) backdropT->SetLocalScale(wanted);
    return fit;
}

// Only ever hides the panel. Turning subtitles on just stops the hiding; showing a line is left to
// whatever activates the panel.
void AccessibilitySettings::ApplySubtitles() {
    Subtitles* subs = Subtitles::Instance();
    GameObject* panel = subs ? subs->panel.Get() : nullptr;
    if (!panel) return;
    if (!Accessibility::SubtitlesOn() && panel->ActiveSelf()) panel->SetActive(false);
    const float s = Accessibility::SubtitleSize();
    const Vector3 want(s, s, 1.0f);
    if (panel->transform->LocalScale() != want) panel->transform->SetLocalScale(want);
}

void AccessibilitySettings::ApplyLook(bool on) {
    lookApplied_ = on;
    if (on && !stripes_) stripes_ = AssetDatabase::Get().Load<Texture>(stripeTexture);
    for (const std::string& name : hazardMaterials) {
        Ref<Material> m = AssetDatabase::Get().Load<Material>(name);
        if (!m) continue;
        if (on) {
            // Recorded once only: a second call with `on` would otherwise store the stripes as the
            // original and lose the real texture.
            if (!original_.count(name)) original_[name] = Ref<Texture>(m->mainTexture());
            if (stripes_) m->SetMainTexture(stripes_.Get());
        } else if (auto it = original_.find(name); it != original_.end()) {
            m->SetMainTexture(it->second.Get());
        }
    }
    // Forgotten after the restore, so the next switch-on records the textures the materials have
    // by then.
    if (!on) original_.clear();
}

// ---- AccessibilityPanel ----

void AccessibilityPanel::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("uiScaleSlider", uiScaleSlider);
    v("subtitleSizeSlider", subtitleSizeSlider);
    v("uiScaleText", uiScaleText);
    v("subtitleSizeText", subtitleSizeText);
    v("subtitlesToggle", subtitlesToggle);
    v("colourBlindToggle", colourBlindToggle);
    v("applyDelay", applyDelay);
}

// Each control gets its stored value before the listener is added, and without notification, so
// opening the page writes nothing back. Detaching first keeps a repeated enable from subscribing
// twice.
void AccessibilityPanel::OnEnable() {
    Detach();
    if (uiScaleSlider) {
        uiScaleSlider->SetValueWithoutNotify(Accessibility::UIScale());
        uiScaleSlider->onValueChanged.Add(this, &AccessibilityPanel::OnScale);
        attachedScale_ = uiScaleSlider;
    }
    if (subtitleSizeSlider) {
        subtitleSizeSlider->SetValueWithoutNotify(Accessibility::SubtitleSize());
        subtitleSizeSlider->onValueChanged.Add(this, &AccessibilityPanel::OnSubtitleSize);
        attachedSize_ = subtitleSizeSlider;
    }
    if (subtitlesToggle) {
        subtitlesToggle->SetIsOnWithoutNotify(Accessibility::SubtitlesOn());
        subtitlesToggle->onValueChanged.Add(this, &AccessibilityPanel::OnSubtitles);
        attachedSubs_ = subtitlesToggle;
    }
    if (colourBlindToggle) {
        colourBlindToggle->SetIsOnWithoutNotify(Accessibility::ColourBlindLook());
        colourBlindToggle->onValueChanged.Add(this, &AccessibilityPanel::OnColourBlind);
        attachedLook_ = colourBlindToggle;
    }
    if (uiScaleText) uiScaleText->SetText(Accessibility::Percent(Accessibility::UIScale()));
    if (subtitleSizeText) subtitleSizeText->SetText(Accessibility::Percent(Accessibility::SubtitleSize()));
}

// A scale still waiting out its delay is applied now, so closing the page early does not lose it.
void AccessibilityPanel::OnDisable() {
    ApplyPendingScale();
    Detach();
}

// Unsubscribes from the controls remembered in OnEnable, not from the public fields, which may
// have been given other controls since. Clearing them makes a second call harmless.
void AccessibilityPanel::Detach() {
    if (attachedScale_) attachedScale_->onValueChanged.Remove(this, &AccessibilityPanel::OnScale);
    if (attachedSize_) attachedSize_->onValueChanged.Remove(this, &AccessibilityPanel::OnSubtitleSize);
    if (attachedSubs_) attachedSubs_->onValueChanged.Remove(this, &AccessibilityPanel::OnSubtitles);
    if (attachedLook_) attachedLook_->onValueChanged.Remove(this, &AccessibilityPanel::OnColourBlind);
    attachedScale_ = nullptr;
    attachedSize_ = nullptr;
    attachedSubs_ = nullptr;
    attachedLook_ = nullptr;
}

void AccessibilityPanel::OnFrame() {
    // Unscaled time keeps the delay running while the game is paused. Each movement restarts it:
    // moves at 10.0 s and 10.3 s with a delay of 0.5 apply the scale at 10.8 s.
    if (pending_ && Time::UnscaledElapsed() - changedAt_ >= applyDelay) ApplyPendingScale();
}

void AccessibilityPanel::ApplyPendingScale() {
    if (!pending_) return;
    pending_ = false;
    Accessibility::SetUIScale(pendingScale_);
}

void AccessibilityPanel::OnScale(float v) {
    // Whole 5 % steps, so the stored scale is one a player can find again.
    pendingScale_ = std::round(v * 20.0f) / 20.0f;
    pending_ = true;
    changedAt_ = static_cast<float>(Time::UnscaledElapsed());
    if (uiScaleText) uiScaleText->SetText(Accessibility::Percent(pendingScale_));
}

// Stored at once, since it resizes the subtitle panel and not the canvas under the slider. The
// label reads the store back and so shows the clamped size.
void AccessibilityPanel::OnSubtitleSize(float v) {
    Accessibility::SetSubtitleSize(std::round(v * 20.0f) / 20.0f);
    if (subtitleSizeText) subtitleSizeText->SetText(Accessibility::Percent(Accessibility::SubtitleSize()));
}

// Both switches only write to the store; AccessibilitySettings notices the change in its next
// frame.
void AccessibilityPanel::OnSubtitles(bool on) { Accessibility::SetSubtitlesOn(on); }
void AccessibilityPanel::OnColourBlind(bool on) { Accessibility::SetColourBlindLook(on); }

ENGINE_REGISTER_TYPE(AccessibilitySettings);
ENGINE_REGISTER_TYPE(AccessibilityPanel);

}  // namespace game
