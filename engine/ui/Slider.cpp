/*
 * Maps a pointer position to a value and the value to the anchors of the fill and the handle. A
 * press or drag becomes a fraction of the slide area, then a value that passes through Set, which
 * cleans it, stops if nothing changed, moves the visuals and raises the event. Only anchors are
 * written, so the rectangles follow at their next layout.
 */
#include "engine/ui/Slider.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include <cmath>

ENGINE_UI_ENUM_NAMES(engine::ui::SliderDirection, {"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2},
                     {"TopToBottom", 3})

namespace engine::ui {

ENGINE_REGISTER_TYPE(Slider).Base("Selectable").Method("SetValue", &Slider::SetValue);

void Slider::VisitFields(FieldVisitor& v) {
    Selectable::VisitFields(v);
    v("minValue", minValue);
    v("maxValue", maxValue);
    v("wholeNumbers", wholeNumbers);
    v("direction", direction);
    v("fillRect", fillRect);
    v("handleRect", handleRect);
    float val = value_;
    v("value", val);
    // The range and wholeNumbers must be visited before this, because Clean checks the loaded
    // number against them.
    value_ = Clean(val);
    v("onValueChanged", onValueChanged);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    value_ = Clean(value_);
    UpdateVisuals();
}

float Slider::Clean(float v) const {
    // Sorted because std::clamp needs lo <= hi, while a slider may have minValue above maxValue.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    float c = Clean(v);
    // Ends here without an event, for instance while a drag stays within the same whole number.
    if (c == value_) return;
    value_ = c;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

float Slider::NormalizedValue() const {
    // An empty range would divide by zero below. A reversed one works: from 10 to 0, the value 2.5
    // gives -7.5 / -10 = 0.75.
    if (maxValue == minValue) return 0.0f;
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}
void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f)); }

void Slider::UpdateVisuals() {
    float n = NormalizedValue();
    bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    if (RectTransform* f = fillRect.Get()) {
        Vector2 mn = f->anchorMin, mx = f->anchorMax;
        if (reverse) {
            // Reversed directions fill from the far end: at n = 0.25 the fill spans 0.75 to 1 and
            // the handle sits at 0.75. The anchors of the other axis keep their values.
            mn[axis] = 1.0f - n;
            mx[axis] = 1.0f;
        } else {
            mn[axis] = 0.0f;
            mx[axis] = n;
        }
        f->SetAnchors(mn, mx);
    }
    if (RectTransform* h = handleRect.Get()) {
        Vector2 mn = h->anchorMin, mx = h->anchorMax;
        mn[axis] = mx[axis] = reverse ? 1.0f - n : n;
        h->SetAnchors(mn, mx);
    }
}

void Slider::SetFromPointer(Vector2 screen) {
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.Get()) area = h->ParentRect();
    if (!area)
        if (RectTransform* f = fillRect.Get()) area = f->ParentRect();
    if (!area) area = RectTransform::Of(gameObject);
    UiRect r = area->Rect();
    Vector2 p = area->ScreenToLocal(screen);
    int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
    float lo = axis == 0 ? r.x : r.y, span = axis == 0 ? r.width : r.height;
    if (span <= 0) return;
    // With lo = -100 and span 200, a local position of 50 gives 150 / 200 = 0.75, which a reversed
    // direction turns into 0.25. Positions past the ends stop at 0 or 1.
    float n = std::clamp((p[axis] - lo) / span, 0.0f, 1.0f);
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) n = 1.0f - n;
    SetNormalizedValue(n);
}

void Slider::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e.position);
}

}  // namespace engine::ui
