/*
 * Pointer presses and releases drive Hold, which passes changes of the held state on to Input as a
 * virtual button; disabling the component also lets go.
 */
#include "engine/ui/TouchButton.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"

namespace engine::ui {

ENGINE_REGISTER_TYPE(TouchButton).Base("Selectable");

void TouchButton::VisitFields(FieldVisitor& v) {
    Selectable::VisitFields(v);
    v("buttonName", buttonName);
}

void TouchButton::Hold(bool on) {
    if (on == holding_) return;
    holding_ = on;
    // Let go of the name that was pressed, even if buttonName changed meanwhile.
    if (on) heldName_ = buttonName;
    Input::SetVirtualButton(heldName_, on);
}

void TouchButton::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) Hold(true);
}

void TouchButton::OnPointerUp(const PointerEventData& e) {
    Selectable::OnPointerUp(e);
    // While pressedBy_ still has an entry, the virtual button stays down.
    if (pressedBy_.empty()) Hold(false);
}

void TouchButton::OnDisable() {
    Hold(false);
    Selectable::OnDisable();
}

}  // namespace engine::ui
