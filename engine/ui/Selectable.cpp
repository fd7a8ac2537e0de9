/*
 * Keeps the pointer state of a control and turns it into the tint of a graphic. The pointer events
 * only record presses and hovering; OnLateFrame reads that state and moves the tint towards the
 * matching colour. Enabling sets the tint at once, and disabling clears the state and turns the
 * tint white.
 */
#include "engine/ui/Selectable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"

ENGINE_UI_ENUM_NAMES(engine::ui::Transition, {"None", 0}, {"ColorTint", 1})

namespace engine::ui {

ENGINE_REGISTER_TYPE(Selectable).Method("SetInteractable", &Selectable::SetInteractable);

void ColorBlock::VisitFields(FieldVisitor& v) {
    v("normalColor", normalColor);
    v("highlightedColor", highlightedColor);
    v("pressedColor", pressedColor);
    v("disabledColor", disabledColor);
    v("colorMultiplier", colorMultiplier);
    v("fadeDuration", fadeDuration);
}

void Selectable::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("interactable", interactable);
    v("transition", transition);
    v("colors", colors);
    v("targetGraphic", targetGraphic);
}

bool Selectable::IsInteractable() const {
    return interactable && RectTransform::Of(gameObject, rect_)->interactableInHierarchy;
}

Graphic* Selectable::Target() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return RectTransform::Of(gameObject, rect_)->graphic;
}

Color Selectable::StateColor() const {
    // The first match wins, disabled over pressed over highlighted, so a locked control shows as
    // disabled even while a finger holds it.
    Color c = !IsInteractable() ? colors.disabledColor
            : IsPressed()       ? colors.pressedColor
            : hovered_          ? colors.highlightedColor
                                : colors.normalColor;
    return c * colors.colorMultiplier;
}

void Selectable::SnapTint() {
    Graphic* g = Target();
    if (!g) return;
    g->tint = transition == Transition::ColorTint ? StateColor() : Color::White();
}

void Selectable::OnEnable() { SnapTint(); }

void Selectable::OnDisable() {
    pressedBy_.clear();
    hovered_ = false;
    if (Graphic* g = Target()) g->tint = Color::White();
}

void Selectable::OnLateFrame() {
    Graphic* g = Target();
    if (!g) return;
    if (transition != Transition::ColorTint) {
        g->tint = Color::White();
        return;
    }
    Color want = StateColor();
    if (g->tint == want) return;
    if (colors.fadeDuration <= 0) {
        g->tint = want;
        return;
    }
    // A share of the remaining distance, not of the whole fade: a 0.02 s frame with a fadeDuration
    // of 0.1 covers a fifth of what is left, so the change slows towards the end.
    float t = Time::UnscaledDeltaTime() / colors.fadeDuration;
    g->tint = Color::Lerp(g->tint, want, t);
}

void Selectable::OnPointerDown(const PointerEventData& e) {
    if (IsInteractable()) pressedBy_.insert(e.pointerId);
}
// Done even when not interactable, so a control locked during a press does not stay pressed after
// the release.
void Selectable::OnPointerUp(const PointerEventData& e) { pressedBy_.erase(e.pointerId); }
void Selectable::OnPointerEnter(const PointerEventData&) { hovered_ = true; }
void Selectable::OnPointerExit(const PointerEventData&) { hovered_ = false; }

}  // namespace engine::ui
