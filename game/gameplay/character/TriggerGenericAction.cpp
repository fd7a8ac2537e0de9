/*
 * Hands the trigger's settings to the engine's field visitor and registers the type; the action
 * itself is not run here. isUsed is left out of the visited fields, so the visitor does not see
 * whether the trigger was used.
 */
#include "game/gameplay/character/TriggerGenericAction.h"
#include "engine/core/TypeRegistry.h"

namespace game {

void TriggerGenericAction::VisitFields(engine::FieldVisitor& v) {
    engine::Behaviour::VisitFields(v);
    v("actionInputType", actionInputType);
    v("actionButton", actionButton);
    v("buttonTimer", buttonTimer);
    v("doubleButtonTime", doubleButtonTime);
    v("playAnimation", playAnimation);
    v("actionDuration", actionDuration);
    v("activeFromForward", activeFromForward);
    v("disableCollision", disableCollision);
    v("destroyAfter", destroyAfter);
    v("OnDoAction", OnDoAction);
    v("OnEndAnimation", OnEndAnimation);
    v("OnPlayerEnter", OnPlayerEnter);
    v("OnPlayerExit", OnPlayerExit);
}

ENGINE_REGISTER_TYPE(TriggerGenericAction);

}  // namespace game
