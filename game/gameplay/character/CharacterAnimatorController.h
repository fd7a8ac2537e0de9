#pragma once
// CharacterAnimatorController: the animator description the player character plays —
// locomotion (idle, walk, run), jumps and falls, crouch, ladder, zipline, jetpack, pogo
// stick, flip, lever action, ragdoll and get-up, and the "Dead"-tagged death — with the
// parameters the controller and the game set. An animator without a controller of its
// own is given this one by the character controller.
#include "engine/animation/AnimatorController.h"

namespace game {

class CharacterAnimatorController {
public:
    static engine::AnimatorController Build();
};

}  // namespace game
