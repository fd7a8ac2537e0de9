/*
 * Checks that the entering object is the game controller's current player, then calls DeadBySpikes
 * on the controller its player handler holds.
 */
#include "game/mechanics/DamageHandler.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"

using namespace engine;

namespace game {

void DamageHandler::OnTriggerEnter(Collider* other) {
    GameController* gc = GameController::Instance();
    if (!gc || !other || !other->gameObject) return;
    // A collider on a child object of the player does not match.
    if (other->gameObject != gc->currentPlayer.Get()) return;
    PlayerHandler* handler = gc->player.Get();
    if (!handler) return;
    if (ThirdPersonController* cc = handler->controller.Get()) cc->DeadBySpikes();
}

ENGINE_REGISTER_TYPE(DamageHandler);

}  // namespace game
