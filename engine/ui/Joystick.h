#pragma once
// Joystick: an on-screen stick. While a pointer holds it, the pointer's offset from the
// centre of its rectangle, as a fraction of the half size (clamped to length 1, zero
// inside the dead zone), is written to the named input axes (Horizontal and Vertical by
// default) and moves the handle; on release both go back to 0.
// The stick's object needs a raycast-target graphic (its background image) to be
// pressed; the handle is a child anchored at the stick's centre.
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiEnums.h"
#include <string>

namespace engine::ui {

enum class AxisOptions { Both, Horizontal, Vertical };

class Joystick : public Behaviour, public PointerHandler {
    ENGINE_COMPONENT(Joystick)
public:
    Ref<RectTransform> handle;
    float handleRange = 1.0f;  // the handle's travel as a fraction of the half size
    float deadZone = 0.1f;
    AxisOptions axisOptions = AxisOptions::Both;
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";

    void VisitFields(FieldVisitor& v) override;
    void OnDisable() override;

    Vector2 Direction() const { return input_; }
    float Horizontal() const { return input_.x; }
    float Vertical() const { return input_.y; }
    bool IsHeld() const { return pointer_ != kNone; }

    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

private:
    static constexpr int kNone = -1000;
    void Move(Vector2 screen);
    void Publish();
    Vector2 input_{0.0f};
    int pointer_ = kNone;
};


}  // namespace engine::ui

ENGINE_UI_DECLARE_ENUM_NAMES(engine::ui::AxisOptions)
