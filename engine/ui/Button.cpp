/*
 * Sends pointer clicks and presses from code through one gate, which raises onClick if the button
 * is active, enabled and interactable.
 */
#include "engine/ui/Button.h"
#include "engine/core/TypeRegistry.h"

namespace engine::ui {

ENGINE_REGISTER_TYPE(Button).Base("Selectable").Method("Press", &Button::Press);

void Button::VisitFields(FieldVisitor& v) {
    Selectable::VisitFields(v);
    v("onClick", onClick);
}

void Button::OnPointerClick(const PointerEventData&) { Press(); }

void Button::Press() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

}  // namespace engine::ui
