/*
 * Runs a single lift ride for the player. OnFrame polls whether the player is within the bounds of
 * col, shows or hides the buttons, and keeps the subscription to the UI's lift button only while
 * the player is inside. LiftBtnCall locks input, parents the player to the cabin and sets canMove;
 * OnPhysicsStep then moves the body until FinishLift ends the ride. rider_ and hidden_ remember
 * what the ride changed, and ReleaseRider undoes it on arrival, on disable and when the cabin is
 * about to be destroyed.
 */
#include "game/mechanics/Lift.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/tween/Tweens.h"
#include "game/core/GameUtils.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/ui/UIController.h"

using namespace engine;

namespace game {

namespace {

// Prefers the reference the handler already holds and falls back to a component lookup; the result
// is null for a null handler.
ThirdPersonController* ControllerOf(PlayerHandler* p) {
    if (!p) return nullptr;
    if (p->controller) return p->controller.Get();
    return p->GetComponent<ThirdPersonController>();
}

// Pins the depth alone and leaves local x and y as they are. The value is in cabin space, so the
// transform must be parented to the cabin first.
void KeepLocalZ(Transform* t) {
    Vector3 local = t->LocalPosition();
    local.z = Lift::kRiderLocalZ;
    t->SetLocalPosition(local);
}

}  // namespace

void Lift::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("target", target);
    v("rb", rb);
    v("col", col);
    v("particleObject", particleObject);
    v("IsLevel2", IsLevel2);
    v("btnsToEnable", btnsToEnable);
    v("btnsToDisable", btnsToDisable);
    v("maxSpeed", maxSpeed);
    v("acceleration", acceleration);
}

void Lift::Subscribe() {
    if (subscribedTo_) return;
    if (UIController* ui = UIController::Instance()) {
        ui->OnLiftBtnClick.Add(this, &Lift::LiftBtnCall);
        subscribedTo_ = ui;
    }
}

void Lift::Unsubscribe() {
    if (UIController* ui = subscribedTo_.Get()) ui->OnLiftBtnClick.Remove(this, &Lift::LiftBtnCall);
    subscribedTo_.Reset();
}

void Lift::OnFrame() {
    // Nothing in this class sets liftStarted back to false, so polling ends for good once the ride
    // begins.
    if (liftStarted) return;
    GameController* gc = GameController::Instance();
    PlayerHandler* p = gc ? gc->player.Get() : nullptr;
    Collider* c = col.Get();
    if (!p || !c) return;
    const bool inside = c->GetBounds().Contains(p->transform->Position());
    // isPlayerInside holds the answer of the previous frame, so the buttons and the subscription
    // change once per entry or exit and not on every frame.
    if (inside && !isPlayerInside) {
        isPlayerInside = true;
        Subscribe();
        LiftAnimation(1);
        // Once the effect has shrunk to zero scale this test fails, so later entries skip the
        // checkpoint sound and the tween.
        if (GameObject* fx = particleObject.Get(); fx && fx->transform->LocalScale().x > 0) {
            if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->CheckpointSound.Get());
            particleTween_.Kill();
            particleTween_ = Tweens::Scale(fx->transform, 0.0f, 0.6f).SetTarget(this);
        }
        Log::Info("Player re-entered lift bounds");
    } else if (!inside && isPlayerInside) {
        isPlayerInside = false;
        Unsubscribe();
        GameUtils::SetActiveOnList(btnsToEnable, false);
        LiftAnimation(-1);
        Log::Info("Player exited lift bounds");
    }
}

void Lift::LiftAnimation(int val) {
    objectInteraction += val;
    // The else branch also catches a negative count: an exit without an entry gives 0 - 1 = -1,
    // which is put back to 0.
    if (objectInteraction > 0) OpenDoor();
    else objectInteraction = 0;
}

void Lift::OpenDoor() {
    if (isPlayerInside && !liftStarted) GameUtils::SetActiveOnList(btnsToEnable, true);
}

void Lift::LiftBtnCall() {
    if (liftStarted) return;
    GameController* gc = GameController::Instance();
    PlayerHandler* p = gc ? gc->player.Get() : nullptr;
    // Set even when no player is found; the cabin then makes its one ride empty.
    liftStarted = true;
    // The button's event has done its work for this lift: a later lift's button must not
    // start this one again.
    Unsubscribe();
    GameUtils::SetActiveOnList(btnsToEnable, false);
    ThirdPersonInput* input = gc ? gc->thirdPersonInputRef.Get() : nullptr;
    if (!IsLevel2 && input) input->ChangeCameraStateWithLerp("Lift");
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->LiftUp.Get());
    canMove = true;
    if (ThirdPersonController* cc = ControllerOf(p)) {
        cc->StopCharacterWithLerp();
        if (Animator* an = cc->GetAnimator()) an->SetInteger("ActionState", 1);
        cc->UpdateAnimator();
        cc->ResetInputAnimatorParameters();
    }
    if (input) input->SetLockAllInput(true);
    if (p) {
        p->transform->SetParent(transform, true);
        KeepLocalZ(p->transform);
        rider_ = p->transform;
        // Held still in the cabin: the body follows the cabin instead of the simulation.
        if (auto* body = p->GetComponent<Rigidbody>()) {
            // The previous flag is kept so that ReleaseRider restores what the body had instead of
            // a fixed value.
            riderWasKinematic_ = body->IsKinematic();
            body->SetVelocity(Vector3(0.0f));
            body->SetIsKinematic(true);
        }
    }
    // Only what was up comes back on arrival: the on-screen controls are hidden in
    // keyboard play and must stay so.
    hidden_.clear();
    for (const Ref<GameObject>& g : btnsToDisable)
        if (g && g->ActiveSelf()) hidden_.push_back(g);
    GameUtils::SetActiveOnList(hidden_, false);
    if (Collider* c = col.Get()) c->SetEnabled(false);
}

// Whether this cabin (or what holds it) is about to be destroyed: a rider still parented
// then would go with it.
bool Lift::Doomed() const {
    // Starts at the cabin itself and climbs through every parent, because destroying an ancestor
    // takes the cabin along.
    for (Transform* t = transform; t; t = t->Parent())
        if (t->gameObject->pendingDestroy) return true;
    return false;
}

void Lift::OnLateFrame() {
    // The physics step makes the same check, but a rendered frame can pass without one, and the
    // rider has to be out before the destruction is carried out.
    if (rider_ && Doomed()) {
        canMove = false;
        ReleaseRider();
    }
}

void Lift::OnPhysicsStep() {
    if (rider_ && Doomed()) {
        canMove = false;
        ReleaseRider();
    }
    // A rider that died or was replaced by a revive is let go at once.
    if (Transform* r = rider_.Get()) {
        GameController* gc = GameController::Instance();
        PlayerHandler* p = gc ? gc->player.Get() : nullptr;
        ThirdPersonController* cc = r->GetComponent<ThirdPersonController>();
        // canMove is left alone here, so the cabin travels on to the target without its rider.
        if (!p || p->transform != r || !cc || cc->isDead()) ReleaseRider();
    }
    if (!canMove) return;
    Rigidbody* body = rb.Get();
    Transform* to = target.Get();
    // With no body or no target the ride cannot progress, so it ends at once instead of holding
    // the player forever.
    if (!body || !to) {
        FinishLift();
        return;
    }
    const float dt = Time::FixedDeltaTime();
    const Vector3 pos = body->Position();
    const Vector3 goal = to->Position();
    const float distance = glm::length(goal - pos);
    // The threshold avoids a division by zero when the cabin already rests on the goal; the
    // arrival test below then ends the ride.
    const Vector3 dir = distance > 0.00001f ? (goal - pos) / distance : Vector3(0.0f);
    // Speed builds up by acceleration * dt until it meets the cap. With the defaults and a step of
    // 0.02 s it gains 0.2 per step and reaches 15 after 75 steps, or 1.5 s.
    currentSpeed = std::min(currentSpeed + acceleration * dt, maxSpeed);
    const float step = dt * currentSpeed;
    // Arrival means the remaining distance fits into this step, so the cabin lands exactly on the
    // goal and cannot overshoot. At speed 15 and 0.02 s the step is 0.3, so a remainder of 0.25
    // finishes the ride.
    if (distance <= step) {
        body->MovePosition(goal);
        FinishLift();
        return;
    }
    if (Transform* r = rider_.Get()) KeepLocalZ(r);
    body->MovePosition(pos + dir * step);
}

void Lift::FinishLift() {
    // liftStarted stays true, which is what prevents a second ride.
    canMove = false;
    currentSpeed = 0;
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->StopEffect(sm->Sounds->LiftDoor.Get());
    ReleaseRider();
}

void Lift::ReleaseRider() {
    // Restored ahead of the rider check, so the controls come back even if the rider no longer
    // exists. A repeated call finds an empty list and a null rider and changes nothing.
    GameUtils::SetActiveOnList(hidden_, true);
    hidden_.clear();
    Transform* r = rider_.Get();
    rider_.Reset();
    if (!r) return;
    // Detaches the rider only from this cabin; a parent given to it in the meantime is kept.
    if (r->Parent() == transform) r->SetParent(nullptr, true);
    if (auto* body = r->GetComponent<Rigidbody>()) body->SetIsKinematic(riderWasKinematic_);
    auto* cc = r->GetComponent<ThirdPersonController>();
    if (cc) {
        if (Animator* an = cc->GetAnimator()) an->SetInteger("ActionState", 0);
        cc->UpdateAnimatorParameters();
    }
    if (auto* input = r->GetComponent<ThirdPersonInput>()) input->SetLockAllInput(false);
}

void Lift::OnDisable() {
    Unsubscribe();
    particleTween_.Kill();
    if (rider_) {
        // Cleared so that a ride cut short with a rider aboard does not resume when the lift is
        // enabled again.
        canMove = false;
        ReleaseRider();
    }
}

void Lift::OnDestroy() { OnDisable(); }

ENGINE_REGISTER_TYPE(Lift)
    .Method("LiftBtnCall", &Lift::LiftBtnCall)
    .Method("OpenDoor", &Lift::OpenDoor)
    .Method("FinishLift", &Lift::FinishLift)
    .Method("CloseDoor", &Lift::CloseDoor);

}  // namespace game
