#pragma once
// GenericAction: the character's side of trigger actions (levers and the like). Inside a
// TriggerGenericAction's volume it waits for that action's input — or, for ButtonClick,
// shows the HUD's lever button bound to it — then plays the action's animation with the
// body held still and raises the action's events. Nothing triggers during a jetpack flight.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class Collider;
namespace ui {
class Button;
}
}  // namespace engine

namespace game {

class PlayerHandler;
class ThirdPersonController;
class TriggerGenericAction;

class GenericAction : public engine::Behaviour {
    ENGINE_COMPONENT(GenericAction)

public:
    engine::Ref<ThirdPersonController> tpController;
    engine::Ref<PlayerHandler> playerHandler;
    engine::Ref<TriggerGenericAction> triggerAction;  // the action whose volume the character is in
    bool doingAction = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerStay(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    // Runs the action now: animation, events, and the body held until it has played.
    void TriggerAction(TriggerGenericAction* action);
    // The lever button's click.
    void OnLeverClick();
    bool ActionConditions(const TriggerGenericAction* action) const;
    bool IsLeverButtonShown() const { return leverShown_; }

private:
    bool InJetpack() const;
    PlayerHandler* Handler() const;
    void ShowLeverButton(bool show);
    engine::Routine ActionRoutine(engine::Ref<TriggerGenericAction> action, float duration);
    engine::Ref<engine::ui::Button> boundButton_;
    uint64_t leverToken_ = 0;
    bool leverShown_ = false;
    float heldTime_ = 0;
    float lastPressTime_ = -100;
};

}  // namespace game
