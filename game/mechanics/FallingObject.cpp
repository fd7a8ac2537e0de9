/*
 * A player entering the trigger schedules FallObject once; it frees the body to gravity with a
 * random spin, and ResetObject puts body, layer and pose back on the game controller's revive
 * event. The subscription is dropped on disable, and subscribedTo_ records which controller holds
 * it.
 */
#include "game/mechanics/FallingObject.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Rigidbody.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"

using namespace engine;

namespace game {

void FallingObject::OnEnable() {
    rb = GetComponent<Rigidbody>();
    // Taken at each enable, so a block switched off and on again treats its pose at that moment as
    // the start pose.
    initPos = transform->Position();
    initRot = transform->EulerAngles();
    Subscribe();
}

// A block woken before the game controller subscribes once the scene is up.
void FallingObject::OnStart() { Subscribe(); }

void FallingObject::OnDisable() { Unsubscribe(); }

void FallingObject::Subscribe() {
    // OnEnable and OnStart both come here; without this check ResetObject could be added twice.
    if (subscribedTo_) return;
    GameController* gc = GameController::Instance();
    if (!gc) return;
    gc->OnPlayerRevived.Add(this, &FallingObject::ResetObject);
    subscribedTo_ = gc;
}

void FallingObject::Unsubscribe() {
    if (GameController* gc = subscribedTo_.Get()) gc->OnPlayerRevived.Remove(this, &FallingObject::ResetObject);
    subscribedTo_ = nullptr;
}

void FallingObject::OnTriggerEnter(Collider* other) {
    if (!other || Once || !other->GetComponent<PlayerHandler>()) return;
    // ResetObject does not clear this, so later touches schedule nothing, even after a revive.
    Once = true;
    Invoke(&FallingObject::FallObject, kFallDelay);
}

void FallingObject::FallObject() {
    Rigidbody* body = rb.Get();
    if (body) body->SetIsKinematic(false);
    gameObject->SetLayer(LayerMask::NameToLayer("IgnoreLayer"));
    if (!body) return;
    body->SetUseGravity(true);
    const float x = Random::Range(-360.0f, 360.0f);  // drawn in turn: the run's seed fixes the spin
    const float y = Random::Range(-360.0f, 360.0f);
    const float z = Random::Range(-360.0f, 360.0f);
    const Vector3 torque(x, y, z);
    // VelocityChange ignores the body's mass, so the spin does not depend on it; a draw of 90
    // becomes 9000 on that axis.
    body->AddTorque(torque * 100.0f, ForceMode::VelocityChange);
}

void FallingObject::ResetObject() {
    gameObject->SetLayer(LayerMask::NameToLayer("Default"));
    Rigidbody* body = rb.Get();
    if (body) {
        body->SetVelocity(Vector3(0.0f));  // a kinematic body ignores these, so first
        body->SetAngularVelocity(Vector3(0.0f));
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
    }
    transform->SetPosition(initPos);
    transform->SetEulerAngles(initRot);
}

ENGINE_REGISTER_TYPE(FallingObject)
    .Method("FallObject", &FallingObject::FallObject)
    .Method("ResetObject", &FallingObject::ResetObject);

}  // namespace game
