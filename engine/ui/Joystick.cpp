/*
 * Converts a held pointer into a stick vector, then writes it to two virtual input axes and to the
 * handle's position. The first pointer to press owns the stick until its release or OnDisable, and
 * events from other pointers are ignored. Move handles both press and drag, so the stick reacts to
 * the touch before any movement.
 */
#include "engine/ui/Joystick.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"

ENGINE_UI_ENUM_NAMES(engine::ui::AxisOptions, {"Both", 0}, {"Horizontal", 1}, {"Vertical", 2})

namespace engine::ui {

ENGINE_REGISTER_TYPE(Joystick);

void Joystick::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("handle", handle);
    v("handleRange", handleRange);
    v("deadZone", deadZone);
    v("axisOptions", axisOptions);
    v("horizontalAxis", horizontalAxis);
    v("verticalAxis", verticalAxis);
}

void Joystick::Move(Vector2 screen) {
    RectTransform* rt = RectTransform::Of(gameObject);
    UiRect r = rt->Rect();
    Vector2 half(r.width * 0.5f, r.height * 0.5f);
    if (half.x <= 0 || half.y <= 0) return;
    Vector2 centre(r.x + half.x, r.y + half.y);
    // Dividing by the half size makes the edge 1 on both axes: in a 200 wide stick, a pointer 50
    // right of centre gives x = 0.5.
    Vector2 in = (rt->ScreenToLocal(screen) - centre) / half;
    // The locked axis is zeroed before the length is taken, so sideways drift affects neither the
    // dead zone nor the clamp.
    if (axisOptions == AxisOptions::Horizontal) in.y = 0;
    if (axisOptions == AxisOptions::Vertical) in.x = 0;
    float len = glm::length(in);
    if (len <= deadZone) in = Vector2(0.0f);
    else if (len > 1.0f) in /= len;
    input_ = in;
    if (RectTransform* h = handle.Get()) h->SetAnchoredPosition(in * half * handleRange);
    Publish();
}

void Joystick::Publish() {
    Input::SetVirtualAxis(horizontalAxis, input_.x);
    Input::SetVirtualAxis(verticalAxis, input_.y);
}

void Joystick::OnPointerDown(const PointerEventData& e) {
    if (pointer_ != kNone) return;  // one finger steers
    pointer_ = e.pointerId;
    Move(e.position);
}

void Joystick::OnDrag(const PointerEventData& e) {
    if (e.pointerId == pointer_) Move(e.position);
}

void Joystick::OnPointerUp(const PointerEventData& e) {
    if (e.pointerId != pointer_) return;
    pointer_ = kNone;
    input_ = Vector2(0.0f);
    if (RectTransform* h = handle.Get()) h->SetAnchoredPosition(Vector2(0.0f));
    Publish();
}

void Joystick::OnDisable() {
    // A stick at rest publishes nothing here, so disabling it leaves the axes untouched.
    if (pointer_ == kNone && input_ == Vector2(0.0f)) return;
    pointer_ = kNone;
    input_ = Vector2(0.0f);
    if (RectTransform* h = handle.Get()) h->SetAnchoredPosition(Vector2(0.0f));
    Publish();
}

}  // namespace engine::ui
