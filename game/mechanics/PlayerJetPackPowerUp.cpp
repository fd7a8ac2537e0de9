/*
 * Carries the player along one tweened arc to a destination, then gives control back in two steps.
 * SkipToNextMilestoneJetPack builds the tween. Its start callback takes away gravity and input,
 * its update callback turns the character, and its completion runs the landing in
 * OnJetpackComplete. The landing keeps input locked and schedules EnableRigidbody one second later
 * to release it. Teleportation skips the arc and joins the same chain at the landing, so a change
 * to the landing affects both routes.
 */
#include "game/mechanics/PlayerJetPackPowerUp.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/tween/Tweens.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/mechanics/PowerUpController.h"
#include "game/ui/TouchControls.h"
#include "game/ui/UIController.h"

using namespace engine;

namespace game {

namespace {
// These helpers pass null along: with no handler or no controller each returns null, so callers
// test only the final pointer.
ThirdPersonController* Controller(PlayerHandler* h) { return h ? h->controller.Get() : nullptr; }
Rigidbody* Body(PlayerHandler* h) {
    ThirdPersonController* cc = Controller(h);
    return cc ? cc->GetRigidbody() : nullptr;
}
Animator* Anim(PlayerHandler* h) {
    ThirdPersonController* cc = Controller(h);
    return cc ? cc->GetAnimator() : nullptr;
}
void LockInput(PlayerHandler* h, bool on) {
    if (h && h->controllerInput) h->controllerInput->SetLockAllInput(on);
}
void Activate(GameObject* go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

// Only the set-up fields are visited; the two tweens are run-time state and are left out.
void PlayerJetPackPowerUp::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("playerHandler", playerHandler);
    v("jetpack", jetpack);
    v("Bag", Bag);
    v("jetpackDone", jetpackDone);
    v("projectileJumpDuration", projectileJumpDuration);
    v("projectilePower", projectilePower);
}

void PlayerJetPackPowerUp::OnCreate() {
    if (!playerHandler) playerHandler = GetComponent<PlayerHandler>();
}

// Expects a character that has already been lifted. With no destination it must undo that lift
// through AbortFlight, or the player would stay locked in the air.
void PlayerJetPackPowerUp::SkipToNextMilestoneJetPack(Transform* targetPoint) {
    if (jetpackDone) jetpackDone->gameObject->SetActive(false);
    if (!targetPoint) {
        Log::Warning("KX >> Jetpack: the destination is gone; no flight");
        AbortFlight();
        return;
    }
    Ref<Transform> target(targetPoint);
    // An arc still running is dropped first, so two tweens never move the same transform.
    flight_.Kill();
    // The end point is read once, here. If the target moves later, only the facing follows it, not
    // the landing place. With the default duration the arrival comes 2.5 seconds after this call:
    // 0.5 of delay plus 2 of flight.
    flight_ = Tweens::Jump(transform, targetPoint->Position(), projectilePower, 1, projectileJumpDuration)
                  .SetDelay(0.5f)
                  .SetEase(Ease::Linear)
                  .SetIgnoreTimeScale(true)
                  .SetTarget(this)
                  .OnStart([this] { OnJetpackStart(); })
                  .OnUpdate([this, target] { OnJetPackUpdate(target.Get()); })
                  .OnComplete([this] { OnJetpackComplete(); });
}

// Restores everything at once, without the settling second of a real landing, because the
// character has not travelled.
void PlayerJetPackPowerUp::AbortFlight() {
    PlayerHandler* h = playerHandler.Get();
    ThirdPersonController* cc = Controller(h);
    if (Rigidbody* rb = Body(h)) {
        rb->SetIsKinematic(false);
        rb->SetUseGravity(true);
    }
    if (cc) cc->CanCheckGround = true;
    LockInput(h, false);
    if (h) {
        h->CanApplyDamage = true;
        h->playerState = PlayerState::Normal;
    }
    // The power-up buttons were locked when the jetpack was granted, and no landing will come to
    // unlock them.
    if (PowerUpController* pc = PowerUpController::Instance()) pc->PowerUpInteractable(true);
}

void PlayerJetPackPowerUp::OnJetpackStart() {
    PlayerHandler* h = playerHandler.Get();
    // The shrink from an earlier landing may still be running. Left alone, it would go on scaling
    // the model and hide it in mid-flight, so it is stopped and the scale is put back to full.
    if (jetpackTween.IsActive()) jetpackTween.Kill();
    if (jetpack) jetpack->transform->SetLocalScale(Vector3(1.0f));
    if (Animator* an = Anim(h)) an->SetBool("InJetPack", true);
    Activate(jetpack.Get(), true);
    Activate(Bag.Get(), false);
    if (UIController* ui = UIController::Instance()) Activate(ui->JumpBtn.Get(), false);
    if (h) h->playerState = PlayerState::Jetpack;
    if (SoundManager* sm = SoundManager::Instance())
        if (sm->Sounds) sm->PlayEffect(sm->Sounds->JetpackSound.Get(), true);
    // The tween sets the position itself, so the body is made kinematic and gravity is off;
    // otherwise physics would pull against the arc.
    if (Rigidbody* rb = Body(h)) {
        if (rb->UseGravity()) rb->SetUseGravity(false);
        rb->SetIsKinematic(true);
    }
    LockInput(h, true);
    if (Animator* an = Anim(h)) an->SetBool("IsGrounded", true);
    Activate(jetpack.Get(), true);
}

void PlayerJetPackPowerUp::OnJetPackUpdate(Transform* targetPoint) {
    // Shows the model again if something switched it off during the flight.
    if (jetpack && !jetpack->ActiveSelf()) jetpack->SetActive(true);
    if (!targetPoint) return;
    const Vector3 p = transform->Position();
    const Vector3 d = targetPoint->Position() - p;
    // Height is dropped so the character turns about the vertical axis only and does not pitch
    // along the arc.
    const Vector3 flat(d.x, 0.0f, d.z);
    // Closer than 0.00001 units on the ground plane there is no usable direction to look in, so
    // the last facing is kept.
    if (flat.x * flat.x + flat.z * flat.z < 1e-10f) return;
    // Turns by a share of the remaining angle each frame: at 60 frames a second, about 0.0167 *
    // 10, or one sixth.
    transform->SetRotation(math::Slerp(transform->Rotation(), math::LookRotation(flat), Time::DeltaTime() * 10.0f));
}

// Runs at the end of an arc and also after a teleport, where OnJetpackStart never ran. Nothing
// here may rely on the jetpack model or its animation having been started.
void PlayerJetPackPowerUp::OnJetpackComplete() {
    PlayerHandler* h = playerHandler.Get();
    ThirdPersonController* cc = Controller(h);
    Animator* an = Anim(h);
    if (an) an->SetBool("InJetPack", false);
    if (h) h->playerState = PlayerState::Normal;
    UIController* ui = UIController::Instance();
    // Back on screen where the on-screen controls are in use (keyboard play never shows it).
    if (ui && TouchControls::TouchMode()) Activate(ui->JumpBtn.Get(), true);
    Rigidbody* rb = Body(h);
    if (rb) rb->SetIsKinematic(false);
    if (cc) {
        cc->CanCheckGround = true;
        cc->SetGrounded(true);
    }
    if (an) {
        an->SetInteger("ActionState", 0);
        an->SetBool("IsGrounded", false);
    }
    if (cc) cc->StopCharacterQuick();
    if (rb) rb->SetUseGravity(true);
    if (SoundManager* sm = SoundManager::Instance()) {
        sm->StopEffect();
        sm->StopLoop();
    }
    // A shield or boost of its own keeps the bar and the lock.
    const bool timed = ui && ui->TimedPowerUpRunning();
    if (ui && !timed) ui->HidePowerupBar();
    // Input stays locked through the settling second; EnableRigidbody releases it.
    LockInput(h, true);
    // With no UI controller, timed is false, so the panel is still unlocked.
    if (PowerUpController* pc = PowerUpController::Instance(); pc && !timed) pc->PowerUpInteractable(true);
    Invoke(&PlayerJetPackPowerUp::EnableRigidbody, 1.0f);
}

void PlayerJetPackPowerUp::EnableRigidbody() {
    PlayerHandler* h = playerHandler.Get();
    if (Rigidbody* rb = Body(h)) {
        // The second call decides the result: position is free and rotation stays frozen, so
        // physics can move the character but not tip it over.
        rb->SetConstraints(RigidbodyConstraints::None);
        rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
    }
    LockInput(h, false);
    // After a teleport the model is normally not showing, and the whole shrink is skipped.
    if (jetpack && jetpack->ActiveSelf()) {
        // The callback holds its own references, so it does not reach through this object when the
        // shrink ends.
        Ref<GameObject> model = jetpack;
        Ref<ParticleSystem> burst = jetpackDone;
        jetpackTween = Tweens::Scale(jetpack->transform, 0.0f, 0.5f)
                           .SetEase(Ease::OutBack)
                           .SetTarget(this)
                           .OnComplete([model, burst] {
                               if (burst) {
                                   burst->gameObject->SetActive(true);
                                   burst->Play();
                               }
                               if (model) {
                                   // The scale goes back to one before hiding, so the next time
                                   // the model is shown it is not at zero size.
                                   model->transform->SetLocalScale(Vector3(1.0f));
                                   model->SetActive(false);
                               }
                           });
    }
    if (GameController* gc = GameController::Instance()) Activate(gc->jetpackEffect.Get(), false);
    // Damage comes back together with control, not at touchdown.
    if (h) h->CanApplyDamage = true;
}

// By the code, true goes to the milestone after the saved one and false to the saved one itself.
// With five milestones and 2 saved, true leads to index 3 and false to index 2; with 4 saved, true
// does nothing.
void PlayerJetPackPowerUp::Teleportation(bool isThisMilestone) {
    GameController* gc = GameController::Instance();
    if (!gc) return;
    const int m = SaveManager::GetMilestone();
    const int n = static_cast<int>(gc->milestones.size());
    if (isThisMilestone && m + 1 >= n) return;
    const int target = isThisMilestone ? m + 1 : m;
    // The last check comes before anything is locked, so a refused teleport leaves the player as
    // it was.
    if (target < 0 || target >= n || !gc->milestones[target]) return;
    PlayerHandler* h = playerHandler.Get();
    if (Rigidbody* rb = Body(h)) {
        if (rb->UseGravity()) rb->SetUseGravity(false);
        rb->SetIsKinematic(true);
    }
    LockInput(h, true);
    transform->SetPosition(gc->milestones[target]->Position());
    // The body hangs still at the new place for a second before the landing runs, and the landing
    // adds its own second, so input returns about two seconds after the move.
    Invoke(&PlayerJetPackPowerUp::OnJetpackComplete, 1.0f);
}

ENGINE_REGISTER_TYPE(PlayerJetPackPowerUp)
    .Method("OnJetpackStart", &PlayerJetPackPowerUp::OnJetpackStart)
    .Method("OnJetpackComplete", &PlayerJetPackPowerUp::OnJetpackComplete)
    .Method("EnableRigidbody", &PlayerJetPackPowerUp::EnableRigidbody)
    .Method("Teleportation", &PlayerJetPackPowerUp::Teleportation);

}  // namespace game
