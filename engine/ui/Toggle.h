#pragma once
// Toggle: a switch flipped by a click. Its graphic (the check mark) shows while it is on;
// onValueChanged is raised with the new state whenever the state changes.
#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine::ui {

class Toggle : public Selectable {
    ENGINE_COMPONENT(Toggle)
public:
    Ref<Graphic> graphic;
    Event<bool> onValueChanged;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;

    bool IsOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    void OnPointerClick(const PointerEventData& e) override;

private:
    void Set(bool on, bool notify);
    void UpdateGraphic();
    bool isOn_ = true;
};

}  // namespace engine::ui
