/*
 * Clicks and both setters pass through Set, which stores the state, refreshes the graphic's alpha
 * and then raises the event if asked.
 */
#include "engine/ui/Toggle.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"

namespace engine::ui {

ENGINE_REGISTER_TYPE(Toggle).Base("Selectable").Method("SetIsOn", &Toggle::SetIsOn);

void Toggle::VisitFields(FieldVisitor& v) {
    Selectable::VisitFields(v);
    v("isOn", isOn_);
    v("graphic", graphic);
    v("onValueChanged", onValueChanged);
}

void Toggle::OnEnable() {
    // VisitFields writes isOn_ directly and bypasses Set, so the alpha catches up here.
    Selectable::OnEnable();
    UpdateGraphic();
}

void Toggle::Set(bool on, bool notify) {
    // Stops recursion when a listener sets the same value again.
    if (on == isOn_) return;
    isOn_ = on;
    UpdateGraphic();
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::UpdateGraphic() {
    if (Graphic* g = graphic.Get()) g->rendererAlpha = isOn_ ? 1.0f : 0.0f;
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (IsActiveAndEnabled() && IsInteractable()) SetIsOn(!isOn_);
}

}  // namespace engine::ui
