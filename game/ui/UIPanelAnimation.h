#pragma once
// UIPanelAnimation: the pop-in of a panel when it is shown and the pop-out that closes it,
// both on real time so they also play while the game is paused.
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"

namespace engine::ui {
class RectTransform;
}

namespace game {

class UIPanelAnimation : public engine::Behaviour {
    ENGINE_COMPONENT(UIPanelAnimation)

public:
    static constexpr float PopOutDuration = 0.2f;

    engine::Ease animEase = engine::Ease::OutBack;
    engine::Ref<engine::GameObject> BG;
    engine::Ref<engine::ui::RectTransform> animatableObject;
    engine::Ref<engine::GameObject> objectToDisable;  // run-time: this component's object
    engine::Event<> OnEnableActions;
    engine::Event<> OnDisableActions;
    float endVal = 1.0f;
    float duration = 0.6f;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;

    void ShowEnableAnimation();
    void ShowDisableAnimation();

    // The pop-in or pop-out running now (inactive when none).
    const engine::Tween& CurrentTween() const { return tween_; }

private:
    engine::Transform* Animated() const;
    void Hide();
    engine::Tween tween_;
};

}  // namespace game
