#pragma once
// CharacterRagdoll: the character goes limp — the capsule is let go to tumble under
// physics and the figure plays its limp pose — and gets up again on its own once it has
// come to rest on the ground (unless it died meanwhile). Entering and leaving the ragdoll
// are told to the game controller's CanStopDetection.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace game {

class ThirdPersonController;

class CharacterRagdoll : public engine::Behaviour {
    ENGINE_COMPONENT(CharacterRagdoll)

public:
    float ragdollDelay = 0.1f;       // built-in delay of ActivateRagdollWithDelay
    float restSpeed = 0.3f;          // below this (m/s) the body counts as resting
    float restTimeToGetUp = 1.0f;    // resting this long on the ground gets it up
    float tumbleSpin = 3.0f;         // spin (rad/s) given when it goes limp
    engine::Ref<ThirdPersonController> controller;
    bool isActive = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnPhysicsStep() override;

    void ActivateRagdollWithDelay();
    void ActivateRagdoll();
    // Back to animation at once: upright, rotation locked, control returned.
    void CancelRagdoll();

private:
    void GetUp();
    ThirdPersonController* Controller();
    float restTimer_ = 0;
};

}  // namespace game
