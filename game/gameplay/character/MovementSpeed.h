#pragma once
// MovementSpeed: the speeds and smoothing of one way of moving (free movement), with a
// notification for code that follows changes of the speeds.
#include "engine/core/Event.h"
#include "engine/core/Fields.h"

namespace game {

struct MovementSpeed {
    float movementSmooth = 6.0f;   // how fast the move speed follows its target (1/s)
    float animationSmooth = 0.2f;  // damp time of the animator's input floats (s)
    float rotationSpeed = 12.0f;   // turn rate towards the move direction (1/s)
    bool walkByDefault = false;
    float walkSpeed = 1.6f;
    float runningSpeed = 4.0f;
    float sprintSpeed = 6.0f;
    float crouchSpeed = 1.2f;
    // Raised by whoever changes the speeds (upgrades, power-ups).
    engine::Event<> ValueChange;

    void VisitFields(engine::FieldVisitor& v) {
        v("movementSmooth", movementSmooth);
        v("animationSmooth", animationSmooth);
        v("rotationSpeed", rotationSpeed);
        v("walkByDefault", walkByDefault);
        v("walkSpeed", walkSpeed);
        v("runningSpeed", runningSpeed);
        v("sprintSpeed", sprintSpeed);
        v("crouchSpeed", crouchSpeed);
        v("ValueChange", ValueChange);
    }
};

}  // namespace game
