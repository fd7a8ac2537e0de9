/*
 * Turns a linked object when the lever is pulled and undoes it when the player is revived. OnStart
 * records the object's pose, MoveObject tweens its rotation, and ResetObject, called through the
 * game controller's OnPlayerRevived event, restores the pose. Both kill moveTween_ first, so a
 * pull and a reset do not fight over the transform.
 */
#include "game/mechanics/LeverPull.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/tween/Tweens.h"
#include "game/gameplay/GameController.h"

using namespace engine;

namespace game {

void LeverPull::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("objectToMove", objectToMove);
}

// Subscribed whenever enabled, so a lever switched off and on again still resets on revive.
void LeverPull::OnEnable() { Subscribe(); }

void LeverPull::OnStart() {
    if (Transform* t = objectToMove.Get()) {
        initPos = t->Position();
        initRot = t->EulerAngles();
        // Without a recorded pose ResetObject must not touch the object, or it would be sent to
        // the zero defaults of initPos and initRot.
        captured_ = true;
    }
    Subscribe();  // the game controller may have come up after this lever was enabled
}

void LeverPull::OnDisable() {
    Unsubscribe();
    moveTween_.Kill();
}

void LeverPull::OnDestroy() { OnDisable(); }

void LeverPull::Subscribe() {
    // OnEnable and OnStart both call this; the guard keeps the handler from being added twice.
    if (subscribedTo_) return;
    GameController* gc = GameController::Instance();
    if (!gc) return;
    gc->OnPlayerRevived.Add(this, &LeverPull::ResetObject);
    subscribedTo_ = gc;
}

void LeverPull::Unsubscribe() {
    if (GameController* gc = subscribedTo_.Get()) gc->OnPlayerRevived.Remove(this, &LeverPull::ResetObject);
    subscribedTo_.Reset();
}

void LeverPull::MoveObject() {
    Transform* t = objectToMove.Get();
    if (!t) return;
    moveTween_.Kill();
    moveTween_ = Tweens::Rotate(t, PulledEuler(), kMoveTime).SetTarget(this);
}

void LeverPull::ResetObject() {
    // Colliders come first, so the lever is armed again even when no object is linked.
    for (Collider* c : gameObject->GetComponents<Collider>()) c->SetEnabled(true);
    moveTween_.Kill();
    Transform* t = objectToMove.Get();
    if (!t || !captured_) return;
    t->SetPosition(initPos);
    t->SetEulerAngles(initRot);
}

ENGINE_REGISTER_TYPE(LeverPull)
    .Method("MoveObject", &LeverPull::MoveObject)
    .Method("ResetObject", &LeverPull::ResetObject);

}  // namespace game
