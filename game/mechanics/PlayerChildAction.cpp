/*
 * Gives an object in the player's hierarchy a method, registered by name, that turns the back flip
 * off.
 */
#include "game/mechanics/PlayerChildAction.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"

using namespace engine;

namespace game {

void PlayerChildAction::DisableFlip() {
    PlayerHandler* p = GetComponentInParent<PlayerHandler>();
    // Outside a player's hierarchy the game controller's current player is used; with neither,
    // nothing happens.
    if (!p)
        if (GameController* gc = GameController::Instance()) p = gc->player.Get();
    if (p) p->EnableDisableBackFlip(false);
}

ENGINE_REGISTER_TYPE(PlayerChildAction).Method("DisableFlip", &PlayerChildAction::DisableFlip);
ENGINE_REGISTER_TYPE(ControlledRotation);

}  // namespace game
