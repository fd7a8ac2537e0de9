/*
 * Switches the character between controlled movement and a free tumbling body. Activation sets the
 * controller's ragdolled flag, unlocks the body's rotation and gives it a spin; each physics step
 * then times how long it has lain still, and GetUp undoes the changes. The isActive flag guards
 * both directions, so CanStopDetection gets true on entry and false on leaving, once per ragdoll.
 */
#include "game/gameplay/character/CharacterRagdoll.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Rigidbody.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"

namespace game {

using namespace engine;

void CharacterRagdoll::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("ragdollDelay", ragdollDelay);
    v("restSpeed", restSpeed);
    v("restTimeToGetUp", restTimeToGetUp);
    v("tumbleSpin", tumbleSpin);
    v("controller", controller);
}

ThirdPersonController* CharacterRagdoll::Controller() {
    if (!controller) controller = GetComponent<ThirdPersonController>();
    return controller.Get();
}

void CharacterRagdoll::ActivateRagdollWithDelay() {
    // Dropping a pending call first means repeated requests restart the delay instead of queueing
    // several.
    CancelInvoke(&CharacterRagdoll::ActivateRagdoll);
    Invoke(&CharacterRagdoll::ActivateRagdoll, ragdollDelay);
}

void CharacterRagdoll::ActivateRagdoll() {
    ThirdPersonController* cc = Controller();
    // A second call while limp would restart the rest timer and spin the body again.
    if (isActive || !cc) return;
    isActive = true;
    restTimer_ = 0;
    cc->ragdolled = true;
    cc->isJumping = false;
    cc->StopCharacterQuick();
    if (Rigidbody* rb = cc->GetRigidbody(); rb && !rb->IsKinematic()) {
        // The rotation lock has to go before the spin is given, or the body could not tip over.
        rb->SetConstraints(RigidbodyConstraints::None);
        // Tip over the way it was travelling (backwards when it was not moving).
        Vector3 v = rb->Velocity();
        Vector3 flat(v.x, 0, v.z);
        // Up crossed with the travel direction gives the tipping axis: moving along +Z yields +X,
        // which carries the head towards +Z. The 0.1 limit also keeps a near-zero vector from
        // being normalised.
        Vector3 axis = glm::length(flat) > 0.1f ? glm::cross(Vector3(0, 1, 0), glm::normalize(flat)) : transform->Right() * -1.0f;
        rb->SetAngularVelocity(math::Normalized(axis) * tumbleSpin);
    }
    if (Animator* an = cc->GetAnimator(); an && an->HasController() && an->HasState(0, "Ragdoll"))
        an->CrossFadeInFixedTime("Ragdoll", 0.15f);
    if (GameController* gc = GameController::Instance()) gc->CanStopDetection.Invoke(true);
}

void CharacterRagdoll::OnPhysicsStep() {
    if (!isActive) return;
    ThirdPersonController* cc = Controller();
    if (!cc) return;
    // The input component's step may be frozen; measure the ground here so landing is seen.
    cc->MeasureGround();
    Rigidbody* rb = cc->GetRigidbody();
    // Low speed alone is not enough, because a body at the top of a bounce is briefly slow too.
    const bool resting = rb && glm::length(rb->Velocity()) < restSpeed && cc->groundDistance < 0.3f;
    // One moving step sets the timer back to zero, so the rest must be unbroken.
    restTimer_ = resting ? restTimer_ + Time::FixedDeltaTime() : 0.0f;
    // A dead character stays limp however long it rests.
    if (restTimer_ >= restTimeToGetUp && !cc->isDead()) GetUp();
}

void CharacterRagdoll::GetUp() {
    ThirdPersonController* cc = Controller();
    if (!isActive) return;
    isActive = false;
    restTimer_ = 0;
    if (cc) {
        cc->ragdolled = false;
        if (Rigidbody* rb = cc->GetRigidbody()) {
            // Stand up where it lies, facing the way it faced.
            const float yaw = transform->EulerAngles().y;
            // The spin is cleared and the body set upright before rotation is frozen, since the
            // lock would otherwise keep whatever tilt it had. Only the yaw survives from the
            // tumble.
            rb->SetAngularVelocity(Vector3(0.0f));
            if (!rb->IsKinematic()) rb->SetVelocity(Vector3(0.0f));
            Vector3 feet = transform->Position();
            feet.y = cc->GroundHeight();
            rb->SetPosition(feet);
            rb->SetRotation(math::Euler(0, yaw, 0));
            rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        }
        if (Animator* an = cc->GetAnimator(); an && an->HasController() && an->HasState(0, "GetUp"))
            an->CrossFadeInFixedTime("GetUp", 0.2f);
    }
    if (GameController* gc = GameController::Instance()) gc->CanStopDetection.Invoke(false);
}

// Also drops an activation still waiting on its delay; in that case nothing was changed yet and no
// event is raised.
void CharacterRagdoll::CancelRagdoll() {
    CancelInvoke(&CharacterRagdoll::ActivateRagdoll);
    if (isActive) GetUp();
}

ENGINE_REGISTER_TYPE(CharacterRagdoll)
    .Method("ActivateRagdollWithDelay", &CharacterRagdoll::ActivateRagdollWithDelay)
    .Method("ActivateRagdoll", &CharacterRagdoll::ActivateRagdoll)
    .Method("CancelRagdoll", &CharacterRagdoll::CancelRagdoll);

}  // namespace game
