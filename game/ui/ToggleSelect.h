#pragma once
// ToggleSelect: a toggle that shows an object while it is on, clicks when switched on and
// can drive its animator's "Selected" flag.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class Animator;
}
namespace engine::ui {
class Toggle;
}

namespace game {

class ToggleSelect : public engine::Behaviour {
    ENGINE_COMPONENT(ToggleSelect)

public:
    engine::Ref<engine::GameObject> objectToEnable;
    bool showAnimation = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnEnable() override;

    void ToggleValueChanged();
    void ShowAnimation();
    void ToggleValueAction();

private:
    void OnToggleChanged(bool on);
    engine::Ref<engine::Animator> animator_;
    engine::Ref<engine::ui::Toggle> toggle_;
};

}  // namespace game
