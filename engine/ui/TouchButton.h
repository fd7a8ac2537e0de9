#pragma once
// TouchButton: an on-screen button that holds a named input button ("Jump" by default)
// down while a pointer presses it, so the game reads it with Input::GetButton.
#include "engine/ui/Selectable.h"
#include <string>

namespace engine::ui {

class TouchButton : public Selectable {
    ENGINE_COMPONENT(TouchButton)
public:
    std::string buttonName = "Jump";

    void VisitFields(FieldVisitor& v) override;
    void OnDisable() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

    bool IsHeld() const { return holding_; }

private:
    void Hold(bool on);
    bool holding_ = false;
    std::string heldName_;
};

}  // namespace engine::ui
