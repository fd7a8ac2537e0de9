#pragma once
// Button: raises onClick when a press and a release of the same pointer land on it while
// it is interactable. onClick holds run-time listeners and listeners wired in the scene.
#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

class Button : public Selectable {
    ENGINE_COMPONENT(Button)
public:
    Event<> onClick;

    void VisitFields(FieldVisitor& v) override;
    void OnPointerClick(const PointerEventData& e) override;
    // Clicks it from code (automation), with the same checks as a pointer click.
    void Press();
};

}  // namespace engine::ui
