#pragma once
// PlayerChildAction: on an animated child of the player; its animation event "DisableFlip"
// switches the player handler's back flip off.
#include "engine/core/Behaviour.h"

namespace game {

class PlayerChildAction : public engine::Behaviour {
    ENGINE_COMPONENT(PlayerChildAction)

public:
    void DisableFlip();
};

// ControlledRotation: marks objects of the scene; no fields, no behaviour.
class ControlledRotation : public engine::Behaviour {
    ENGINE_COMPONENT(ControlledRotation)
};

}  // namespace game
