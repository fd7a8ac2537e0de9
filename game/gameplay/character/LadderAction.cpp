/*
 * Runs the ladder climb as phases advanced in the physics step: enter, climb, exit. Trigger
 * callbacks record the ladder in range, TryEnter checks the conditions, and EnterLadder makes the
 * body kinematic and sets up a blend onto the line. Climb plays that blend, then moves
 * climbPosition by the input until ExitLadder sets up a second blend to the exit point. FinishExit
 * ends a normal exit and ExitLadderCall an immediate one; both go through ResetLadder, which gives
 * the body and customAction back.
 */
#include "game/gameplay/character/LadderAction.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/Ladder.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include <algorithm>
#include <cmath>

namespace game {

using namespace engine;

namespace {
float Smooth(float t) {
    t = math::Clamp01(t);
    return t * t * (3.0f - 2.0f * t);
}
Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0.0f, v.z); }
}  // namespace

void LadderAction::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("enterInput", enterInput);
    v("autoEnter", autoEnter);
    v("enterDuration", enterDuration);
    v("exitTopDuration", exitTopDuration);
    v("exitBottomDuration", exitBottomDuration);
    v("climbStamina", climbStamina);
    v("debugMode", debugMode);
    v("tpController", tpController);
    v("playerHandler", playerHandler);
}

void LadderAction::OnStart() {
    if (!tpController) tpController = GetComponent<ThirdPersonController>();
    if (!playerHandler) playerHandler = GetComponent<PlayerHandler>();
}

PlayerHandler* LadderAction::Handler() {
    // Caches the handler once the controller can supply it, so the lookup repeats only while none
    // has been found. InJetpack does the same lookup without storing it, being const.
    if (!playerHandler && tpController) playerHandler = tpController->Handler();
    return playerHandler.Get();
}

bool LadderAction::InJetpack() const {
    PlayerHandler* p = playerHandler.Get();
    if (!p && tpController) p = tpController->Handler();
    return p && p->playerState == PlayerState::Jetpack;
}

// ---------------------------------------------------------------- triggers

void LadderAction::TriggerCheck(Collider* other) {
    if (InJetpack() || !other) return;
    if (Ladder* l = other->gameObject->GetComponentInParent<Ladder>()) ladderInRange = l;
}

void LadderAction::OnTriggerEnter(Collider* other) { TriggerCheck(other); }
void LadderAction::OnTriggerStay(Collider* other) { TriggerCheck(other); }

void LadderAction::OnTriggerExit(Collider* other) {
    if (InJetpack() || !other) return;
    // Clears only the ladder that was left: where two triggers overlap, leaving one must not drop
    // the other when that is the one recorded.
    if (Ladder* l = other->gameObject->GetComponentInParent<Ladder>(); l && ladderInRange.Get() == l) ladderInRange.Reset();
}

// ---------------------------------------------------------------- steps

void LadderAction::OnFrame() {
    // A button-down lasts one frame, and a frame may hold no physics step at all, so the press is
    // kept until the next step takes it.
    if (!enterInput.empty() && Input::GetButtonDown(enterInput)) enterPressed_ = true;
}

void LadderAction::OnPhysicsStep() {
    const bool pressed = enterPressed_;
    // Taken and cleared before the early returns, so a press made in flight or during a climb
    // cannot mount a ladder later.
    enterPressed_ = false;
    if (InJetpack()) return;
    if (isUsingLadder) {
        Climb(Time::FixedDeltaTime());
        return;
    }
    // Put back just for TryEnter to read; a press that does not lead to a mount is then forgotten.
    enterPressed_ = pressed;
    TryEnter();
    enterPressed_ = false;
}

void LadderAction::TryEnter() {
    Ladder* l = ladderInRange.Get();
    ThirdPersonController* cc = tpController.Get();
    // customAction also marks other actions that hold the character, so a ladder cannot interrupt
    // them.
    if (!l || !cc || !l->IsActiveAndEnabled() || cc->customAction || cc->isDead() || cc->ragdolled || !cc->isGrounded())
        return;
    if (PlayerHandler* ph = Handler(); ph && !ph->CanControl) return;
    const float feet = transform->Position().y;
    const bool nearBottom = feet < l->BottomPoint().y + 0.6f;
    // With the bottom at 0 and the top at 4, feet at 0.5 count as near the bottom, 3.5 as near the
    // top and 2 as neither. On a ladder so short that both ranges overlap, the bottom wins.
    const bool nearTop = l->canEnterFromTop && !nearBottom && feet > l->TopPoint().y - 0.6f;
    if (!nearBottom && !nearTop) return;
    Vector3 dir = Flat(cc->moveDirection);
    bool walkingIn = false;
    if (autoEnter && glm::length(dir) > 0.1f) {
        // From below, walking in means moving towards the rungs; from above, it means moving from
        // the exit point back to the line.
        const Vector3 towards = nearBottom ? l->Facing() : math::Normalized(Flat(l->TopPoint() - l->TopExitPoint()));
        // A dot product over 0.5 accepts directions within 60 degrees of the ladder.
        walkingIn = glm::dot(math::Normalized(dir), towards) > 0.5f;
    }
    if (walkingIn || enterPressed_) EnterLadder(l, nearTop);
}

void LadderAction::EnterLadder(Ladder* ladder, bool fromTop) {
    ThirdPersonController* cc = tpController.Get();
    if (InJetpack() || !ladder || !cc || isUsingLadder) return;
    Log::Info("Enter Ladder");
    if (PlayerHandler* ph = Handler()) {
        ph->OnLadderEnter();
        ph->IsClimbing = true;
        ph->EnableDisableFullBodyIK(false);
    }
    currentLadder = ladder;
    isUsingLadder = true;
    isEnteringLadder = true;
    isExitingLadder = false;
    phaseTime_ = 0;
    cc->customAction = true;
    cc->StopCharacterQuick();
    if (Rigidbody* rb = cc->GetRigidbody()) {
        // Remembered for ResetLadder. While kinematic, the body follows MovePosition and is not
        // pulled down by gravity.
        wasKinematic_ = rb->IsKinematic();
        rb->SetIsKinematic(true);
    }
    climbPosition = fromTop ? 1.0f : 0.0f;
    // Coming down from the top the stick still points at the ladder, which now means
    // "up": it is ignored until let go.
    inputLatched_ = fromTop;
    fromPos_ = transform->Position();
    fromRot_ = transform->Rotation();
    // The entry blend ends on the very point where climbing starts, so PlaceOnLine takes over
    // without a jump.
    toPos_ = math::Lerp(ladder->BottomPoint(), ladder->TopPoint(), climbPosition);
    toRot_ = ladder->ClimbRotation();
    if (Animator* an = cc->GetAnimator(); an && an->HasController())
        an->CrossFadeInFixedTime(fromTop ? "EnterLadderTop" : "EnterLadderBottom", 0.1f);
}

void LadderAction::Climb(float dt) {
    ThirdPersonController* cc = tpController.Get();
    Ladder* l = currentLadder.Get();
    // The ladder or the controller may vanish in mid-climb; the character is then released where
    // it is.
    if (!cc || !l) {
        ExitLadderCall();
        return;
    }
    PlayerHandler* ph = Handler();
    if (ph) {
        ph->IsClimbing = true;
        ph->EnableDisableFullBodyIK(false);
    }
    Rigidbody* rb = cc->GetRigidbody();
    if (isEnteringLadder || isExitingLadder) {
        phaseTime_ += dt;
        // An exit counts as complete at 0.8 of its progress: 0.4 gives p = 0.5, halfway through
        // the move. The same scale applies to the timed fallback, so a 1 s duration ends after 0.8
        // s.
        const float p = isEnteringLadder ? phaseTime_ / std::max(enterDuration, 0.01f) : ExitProgress() / 0.8f;
        const float s = Smooth(p);
        if (rb) {
            rb->MovePosition(math::Lerp(fromPos_, toPos_, s));
            rb->MoveRotation(math::Slerp(fromRot_, toRot_, s));
        }
        // Smooth clamps its input, so a step that overshoots p = 1 has still been sent exactly to
        // the target pose.
        if (p < 1.0f) return;
        if (isExitingLadder) {
            FinishExit();
            return;
        }
        // Falls through, so climbing input already counts in the step that ends the entry.
        isEnteringLadder = false;
    }

    float v = cc->input.z;
    if (inputLatched_) {
        // Letting go releases the latch, but this step's input is still dropped; climbing starts
        // with the next one.
        if (std::fabs(v) < 0.1f) inputLatched_ = false;
        v = 0;
    }
    const bool moving = std::fabs(v) >= 0.05f;
    if (ph) ph->IsLadderMoving = moving;
    if (moving) {
        // Dividing by the length turns metres into a fraction of the line: 1.5 m/s at full input
        // on a 3 m ladder with a 0.02 s step adds 0.01. The floor avoids dividing by zero when
        // both ends coincide.
        climbPosition += v * l->climbSpeed * dt / std::max(l->Length(), 0.01f);
        if (climbStamina > 0) cc->ReduceStamina(climbStamina * dt);
    }
    // Input towards the end is required as well, since a climb entered from the top starts at 1
    // and would otherwise exit at once. The bottom test below works the same way.
    if (climbPosition >= 1.0f && v > 0) {
        climbPosition = 1.0f;
        ExitLadder(true);
        return;
    }
    if (climbPosition <= 0.0f && v < 0) {
        climbPosition = 0.0f;
        ExitLadder(false);
        return;
    }
    climbPosition = math::Clamp01(climbPosition);
    PlaceOnLine();
}

void LadderAction::PlaceOnLine() {
    ThirdPersonController* cc = tpController.Get();
    Ladder* l = currentLadder.Get();
    if (!cc || !l) return;
    if (Rigidbody* rb = cc->GetRigidbody()) {
        rb->MovePosition(math::Lerp(l->BottomPoint(), l->TopPoint(), climbPosition));
        rb->MoveRotation(l->ClimbRotation());
    }
}

void LadderAction::ExitLadder(bool atTop) {
    ThirdPersonController* cc = tpController.Get();
    Ladder* l = currentLadder.Get();
    // The isExitingLadder test keeps a repeated call from restarting the blend and telling the
    // handler twice.
    if (InJetpack() || !isUsingLadder || isExitingLadder || !l) return;
    PlayerHandler* ph = Handler();
    if (ph) {
        ph->OnLadderExit();
        ph->IsLadderMoving = false;
    }
    isExitingLadder = true;
    isEnteringLadder = false;
    exitAtTop_ = atTop;
    phaseTime_ = 0;
    // Blends from where the character stands now, which need not be an end of the line when the
    // exit is called from outside.
    fromPos_ = transform->Position();
    fromRot_ = transform->Rotation();
    toPos_ = atTop ? l->TopExitPoint() : l->BottomExitPoint();
    toRot_ = l->ClimbRotation();
    if (cc)
        if (Animator* an = cc->GetAnimator(); an && an->HasController())
            an->CrossFadeInFixedTime(atTop ? "ExitLadderTop" : "ExitLadderBottom", 0.1f);
}

float LadderAction::ExitProgress() const {
    const char* state = exitAtTop_ ? "ExitLadderTop" : "ExitLadderBottom";
    if (ThirdPersonController* cc = tpController.Get())
        if (Animator* an = cc->GetAnimator(); an && an->HasController() && an->HasState(0, state)) {
            AnimatorStateInfo cur = an->GetCurrentAnimatorStateInfo(0);
            // During the cross-fade the exit state may still be the next state rather than the
            // current one, so both are checked. For the first 0.2 s a miss in both falls back to
            // the timer, as the fade may not have started yet.
            if (cur.IsName(state)) return cur.normalizedTime;
            AnimatorStateInfo next = an->GetNextAnimatorStateInfo(0);
            if (next.IsName(state)) return next.normalizedTime;
            // Past the exit state already: it has played out.
            if (phaseTime_ > 0.2f) return 1.0f;
        }
    return phaseTime_ / std::max(exitAtTop_ ? exitTopDuration : exitBottomDuration, 0.01f);
}

void LadderAction::FinishExit() {
    if (PlayerHandler* ph = Handler()) {
        ph->IsClimbing = false;
        ph->CanControl = true;
        ph->EnableDisableFullBodyIK(true);
    }
    ResetLadder();
}

// Shared end of both ways off the ladder. It reads isExitingLadder before clearing it, so callers
// choose through that flag whether the character is put on the exit point.
void LadderAction::ResetLadder() {
    ThirdPersonController* cc = tpController.Get();
    if (cc) {
        if (Rigidbody* rb = cc->GetRigidbody()) {
            if (isExitingLadder) rb->SetPosition(toPos_);
            rb->SetIsKinematic(wasKinematic_);
            // Tested after the restore: a body that becomes dynamic again starts at rest, while
            // one that was kinematic before the climb is left alone.
            if (!rb->IsKinematic()) rb->SetVelocity(Vector3(0.0f));
        }
        cc->customAction = false;
    }
    isUsingLadder = isEnteringLadder = isExitingLadder = false;
    inputLatched_ = false;
    currentLadder.Reset();
}

void LadderAction::ExitLadderCall() {
    if (InJetpack() || !isUsingLadder) return;
    if (PlayerHandler* ph = Handler()) {
        ph->OnLadderExit();
        ph->IsClimbing = false;
        ph->IsLadderMoving = false;
        ph->CanControl = true;
        ph->EnableDisableFullBodyIK(true);
    }
    // Must come before ResetLadder, which would otherwise move the character to the target of an
    // exit in progress.
    isExitingLadder = false;
    ResetLadder();
    if (ThirdPersonController* cc = tpController.Get()) {
        if (CapsuleCollider* cap = cc->Capsule()) cap->SetEnabled(true);
        // Makes the body dynamic whatever it was before the climb, unlike FinishExit, which keeps
        // the restored setting.
        if (Rigidbody* rb = cc->GetRigidbody()) rb->SetIsKinematic(false);
    }
    Log::Info(" ladder exit call");
}

ENGINE_REGISTER_TYPE(LadderAction).Method("ExitLadderCall", &LadderAction::ExitLadderCall);

}  // namespace game
