/*
 * Moves a kinematic body back and forth between two points and carries the player along. OnStart
 * fixes both ends and the speed; OnPhysicsStep then either counts a rest or advances one step, and
 * afterwards adds the displacement since lastPos to the player noted by the trigger callbacks.
 * movingToTarget is flipped on arrival, so during a rest it names the coming leg.
 */
#include "game/mechanics/MovingPlatform.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/gameplay/character/ThirdPersonController.h"

using namespace engine;

namespace game {

void MovingPlatform::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("targetPos", targetPos);
    v("moveDuration", moveDuration);
    v("waitAtInitial", waitAtInitial);
    v("waitAtTarget", waitAtTarget);
}

void MovingPlatform::OnStart() {
    rb = GetComponent<Rigidbody>();
    Rigidbody* body = rb.Get();
    if (body) body->SetIsKinematic(true);
    const Vector3 at = body ? body->Position() : transform->Position();
    initialPos = at;
    // Sampled once, so moving targetPos later has no effect. Without one both ends coincide and
    // the platform stays in place.
    target = targetPos ? targetPos->Position() : at;
    if (moveDuration > 0) {
        // Both legs share this speed: ends 6 m apart with the default 3 s give 2 m/s.
        moveSpeed = glm::length(target - initialPos) / moveDuration;
    } else {
        Log::Warning("KX >> MovingPlatform \"{}\": moveDuration {} is not above 0; each leg is made at once",
                     gameObject->name, moveDuration);
        instant_ = true;
        moveSpeed = 0;
    }
    lastPos = at;
    started_ = true;
}

float MovingPlatform::RestLeft() const {
    if (!isWaiting) return 0.0f;
    // While waiting, movingToTarget true means the starting end. With waitAtInitial 3 and
    // waitTimer 1.2 the result is 1.8.
    return std::max(0.0f, (movingToTarget ? waitAtInitial : waitAtTarget) - waitTimer);
}

void MovingPlatform::OnPhysicsStep() {
    Rigidbody* body = rb.Get();
    if (!started_ || !body) return;
    const float dt = Time::FixedDeltaTime();
    if (isWaiting) {
        waitTimer += dt;
        const float pause = movingToTarget ? waitAtInitial : waitAtTarget;
        if (waitTimer >= pause - 1e-4f) {  // summed steps fall a hair short of whole seconds
            isWaiting = false;
            waitTimer = 0;
        }
    } else {
        targetPosNow = movingToTarget ? target : initialPos;
        const Vector3 pos = body->Position();
        const Vector3 to = targetPosNow - pos;
        const float d = glm::length(to);
        const float step = moveSpeed * dt;
        // Snaps to the end when the rest of the leg fits into one step: at 2 m/s and 0.02 s the
        // step is 0.04, so 0.03 left is covered at once. The tiny limit keeps the division away
        // from zero.
        newPos = (instant_ || d <= step || d < 1e-9f) ? targetPosNow : pos + to / d * step;
        // Put there, not swept: a swept body would also drag its rider by friction, on top
        // of the displacement handed on below.
        body->SetPosition(newPos);
        const Vector3 left = newPos - targetPosNow;
        if (glm::dot(left, left) < 1e-10f) {
            isWaiting = true;
            movingToTarget = !movingToTarget;
        }
    }
    ThirdPersonController* p = player.Get();
    // A jumping player is not moved but stays noted, so carrying resumes on landing inside the
    // volume.
    if (p && !p->isDead() && p->isGrounded()) {
        delta = body->Position() - lastPos;
        if (glm::dot(delta, delta) > 0.0f) {
            if (Rigidbody* prb = p->GetRigidbody()) prb->SetPosition(prb->Position() + delta);
            else p->transform->SetPosition(p->transform->Position() + delta);
        }
    }
    // Updated even when nobody is carried; otherwise a player stepping on later would be shifted
    // by all the travel since the last update.
    lastPos = body->Position();
}

// Forgets the player, who may have left by the time the platform is enabled again.
void MovingPlatform::OnDisable() { player.Reset(); }

void MovingPlatform::OnTriggerEnter(Collider* other) {
    if (!other) return;
    if (auto* cc = other->GetComponent<ThirdPersonController>()) player = cc;
}

void MovingPlatform::OnTriggerExit(Collider* other) {
    if (!other) return;
    if (auto* cc = other->GetComponent<ThirdPersonController>(); cc && cc == player.Get()) player.Reset();
}

ENGINE_REGISTER_TYPE(MovingPlatform);

}  // namespace game
