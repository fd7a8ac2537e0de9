/*
 * Runs a ride as a small state machine driven by trigger callbacks. Entering a tagged volume
 * stores the volume and its start point; the HUD button or the held enter input then reaches
 * InitiateZipline, which takes control away from the player and gravity. While the character stays
 * in the volume, OnTriggerStay moves it through UsingZipline. ExitZipline ends a ride normally and
 * gives control back, while AbandonRide cuts it short on death, disable or destruction.
 * isUsingZipline is the shared flag that guards these paths.
 */
#include "game/gameplay/character/ZiplineAction.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/mechanics/GroundProbes.h"
#include "game/ui/UIController.h"
#include <algorithm>
#include <cmath>

using namespace engine;

namespace game {

void ZiplineAnchorPoints::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("ziplineDirectionRef", ziplineDirectionRef);
}

void ZiplineAction::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("maxSpeed", maxSpeed);
    v("heightOffSet", heightOffSet);
    v("animationClip", animationClip);
    v("ziplineTag", ziplineTag);
    v("ziplineHandler", ziplineHandler);
    v("debugMode", debugMode);
    v("enterZipline", enterZipline);
    v("exitZipline", exitZipline);
    v("IsZiplineExited", IsZiplineExited);
    v("tpInput", tpInput);
    v("onZiplineEnter", onZiplineEnter);
    v("onZiplineUsing", onZiplineUsing);
    v("onZiplineExit", onZiplineExit);
}

void ZiplineAction::OnStart() {
    if (auto* body = GetComponent<Rigidbody>()) originalConstrains = body->Constraints();
    if (!tpInput) tpInput = GetComponent<ThirdPersonInput>();
    GameController* gc = GameController::Instance();
    // An assigned handler wins; otherwise the one on the game controller's ziplineHander object is
    // used, and without either the ride runs with no handle shown.
    if (!ziplineHandler && gc && gc->ziplineHander) ziplineHandler = gc->ziplineHander->GetComponent<ZiplineHandler>();
    // This character's own listener only: others' (and the next character's) stay theirs.
    if (UIController* ui = UIController::Instance())
        if (ui::Button* b = ui->ziplineBtn.Get()) {
            clickToken_ = b->onClick.AddListener([this] { StartZipline(); }, this);
            // The button is kept with its token so that OnDestroy takes the listener off the same
            // button without going through UIController again.
            boundButton_ = b;
        }
    if (auto* cc = GetComponent<ThirdPersonController>()) {
        cc->onDead.Add(this, &ZiplineAction::OnCharacterDead);
        deadHooked_ = true;
    }
}

void ZiplineAction::OnDisable() { AbandonRide(); }

void ZiplineAction::OnDestroy() {
    AbandonRide();
    if (ui::Button* b = boundButton_.Get()) b->onClick.RemoveListener(clickToken_);
    boundButton_.Reset();
    if (deadHooked_)
        if (auto* cc = GetComponent<ThirdPersonController>()) cc->onDead.Remove(this, &ZiplineAction::OnCharacterDead);
}

void ZiplineAction::OnCharacterDead(GameObject*) {
    // Checked before AbandonRide, which clears the flag; a death outside a ride must not touch
    // gravity or constraints. The body is restored here because AbandonRide does not do it.
    if (!isUsingZipline) return;
    AbandonRide();
    if (auto* body = GetComponent<Rigidbody>()) {
        body->SetUseGravity(true);
        body->SetConstraints(originalConstrains);
    }
}

void ZiplineAction::AbandonRide() {
    CancelInvoke(&ZiplineAction::PlayZiplineLoop);
    // Makes a repeated call do nothing more: OnDisable followed by OnDestroy stops the sounds
    // once, and sounds played outside a ride are not cut off.
    if (!isUsingZipline) return;
    isUsingZipline = false;
    inExitZipline = false;
    currentSpeed = 0;
    ShowHandle(false);
    ShowButton(false);
    if (SoundManager* sm = SoundManager::Instance()) {
        sm->StopEffect();
        sm->StopLoop();
    }
}

bool ZiplineAction::IsZipline(const Collider* c) const { return c && c->gameObject->tag == ziplineTag; }

void ZiplineAction::ShowButton(bool show) const {
    if (UIController* ui = UIController::Instance()) ui->ZipLineActivation(show);
}

void ZiplineAction::ShowHandle(bool riding) const {
    ZiplineHandler* h = ziplineHandler.Get();
    if (!h) return;
    if (h->dummyZiplineHandler) h->dummyZiplineHandler->SetActive(!riding);
    if (h->ziplineHandler) h->ziplineHandler->SetActive(riding);
}

float ZiplineAction::CapsuleHeight() const {
    if (auto* cc = GetComponent<ThirdPersonController>())
        if (CapsuleCollider* cap = cc->Capsule()) return cap->Height();
    if (auto* cap = GetComponent<CapsuleCollider>()) return cap->Height();
    return 1.8f;
}

void ZiplineAction::OnTriggerEnter(Collider* other) {
    if (!IsZipline(other) || isUsingZipline) return;
    col = other;
    // Cleared first, so a volume without usable anchor points cannot start a ride from the
    // previous volume's point. The isfinite test also rejects a point whose distance comes out as
    // NaN or infinity.
    nearestPoint.Reset();
    if (auto* anchors = other->GetComponent<ZiplineAnchorPoints>())
        if (Transform* p = anchors->ziplineDirectionRef.Get(); p && std::isfinite(glm::length(p->Position() - transform->Position()))) {
            nearestPoint = p;
            if (debugMode) Log::Info("NearestPoint ({})", p->gameObject->name);
        }
    if (!IsZiplineExited) ShowButton(true);
}

void ZiplineAction::OnTriggerStay(Collider* other) {
    if (!IsZipline(other)) return;
    // Holding enter is enough, so a player who arrives with it pressed can start at once;
    // UsingZipline below then makes the first move in the same call. Leaving needs a fresh press.
    if (!enterZipline.empty() && Input::GetButton(enterZipline) && !isUsingZipline && !inExitZipline) InitiateZipline(other);
    if (!exitZipline.empty() && Input::GetButtonDown(exitZipline) && isUsingZipline && !inExitZipline) {
        inExitZipline = true;
        ExitZipline();
    }
    if (!isUsingZipline) ShowButton(true);
    UsingZipline(other);
}

void ZiplineAction::OnTriggerExit(Collider* other) {
    if (!IsZipline(other)) return;
    if (isUsingZipline) {
        IsZiplineExited = true;
        ShowButton(false);
        inExitZipline = false;
        if (debugMode) Log::Info("Player exit the Zipline");
        if (isUsingZipline) ExitZipline();
    } else {
        ShowButton(false);
    }
}

// The button: this character's listener stays, so the button works for every ride.
void ZiplineAction::StartZipline() {
    ShowButton(false);
    InitiateZipline(col.Get());
}

void ZiplineAction::InitiateZipline(Collider* volume) {
    ThirdPersonInput* input = tpInput.Get();
    Transform* start = nearestPoint.Get();
    // Everything after this line assumes an input component and a start point, so a missing one
    // leaves the character untouched. The isUsingZipline test keeps a second start from
    // overwriting originalConstrains in the middle of a ride.
    if (!input || !start || isUsingZipline) return;
    if (volume) col = volume;
    if (debugMode) Log::Info("Player Initiate the Zipline");
    isUsingZipline = true;
    input->SetLockAllInput(true);
    auto* cc = GetComponent<ThirdPersonController>();
    if (Animator* an = cc ? cc->GetAnimator() : nullptr; an && an->HasController() && an->HasState(0, animationClip))
        an->CrossFadeInFixedTime(animationClip, 0.2f);
    if (auto* body = GetComponent<Rigidbody>()) {
        if (body->UseGravity()) body->SetUseGravity(false);
        originalConstrains = body->Constraints();
        body->SetVelocity(Vector3(0.0f));
        body->SetPosition(start->Position());
    } else {
        transform->SetPosition(start->Position());
    }
    input->SetEnabled(false);
    ShowHandle(true);
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->ZiplineEnterSound.Get());
    // ExitZipline and AbandonRide both cancel this call, so a ride that ends before kLoopDelay
    // does not start the loop sound.
    Invoke(&ZiplineAction::PlayZiplineLoop, kLoopDelay);
    onZiplineEnter.Invoke();
}

void ZiplineAction::PlayZiplineLoop() {
    SoundManager* sm = SoundManager::Instance();
    if (!sm || !sm->Sounds) return;
    sm->StopEffect(sm->Sounds->ZiplineEnterSound.Get());
    sm->PlayEffect(sm->Sounds->ZiplineLoop.Get(), true);
}

void ZiplineAction::UsingZipline(Collider* volume) {
    if (!isUsingZipline || !tpInput || !volume) return;
    const float dt = Time::DeltaTime();
    // The full rotation of the volume is taken first so that Forward follows its slope; the x
    // angle is dropped only afterwards, which keeps the character level while it still descends.
    transform->SetRotation(volume->transform->Rotation());
    // Closes a share of the gap to maxSpeed per call: with maxSpeed 10 and dt 0.02 the share is
    // 0.01, so the speed goes 0, 0.1, 0.199. The clamp stops a very long step from overshooting
    // maxSpeed.
    currentSpeed += (maxSpeed - currentSpeed) * std::clamp(0.5f * dt, 0.0f, 1.0f);
    const Vector3 to = transform->Position() + transform->Forward() * (currentSpeed * dt);
    Vector3 e = transform->EulerAngles();
    e.x = 0;
    const Quaternion flat = math::Euler(e);
    if (auto* body = GetComponent<Rigidbody>()) {
        body->SetVelocity(Vector3(0.0f));
        body->SetPosition(to);
        body->SetRotation(flat);
    } else {
        transform->SetPosition(to);
        transform->SetRotation(flat);
    }
    // The ride has disabled the input component, so its camera reading is called from here.
    if (ThirdPersonInput* input = tpInput.Get()) input->CameraInput();
    onZiplineUsing.Invoke();
    if (ZiplineHandler* h = ziplineHandler.Get())
        if (h->ziplineHandler) {
            Transform* handle = h->ziplineHandler->transform;
            // With a capsule height of 1.8 and the default offset of 0.2 the handle sits 2.0 above
            // the character's position.
            handle->SetPosition(transform->Position() + Vector3(0, 1, 0) * (CapsuleHeight() + heightOffSet));
            handle->SetRotation(transform->Rotation());
        }
}

void ZiplineAction::ExitZipline() {
    // Set before the guard, so it becomes true even when no ride is running.
    IsZiplineExited = true;
    ThirdPersonInput* input = tpInput.Get();
    if (!isUsingZipline || !input) return;
    CancelInvoke(&ZiplineAction::PlayZiplineLoop);
    inExitZipline = false;
    auto* cc = GetComponent<ThirdPersonController>();
    if (cc) cc->SetGrounded(false);
    Animator* an = cc ? cc->GetAnimator() : nullptr;
    if (an) an->SetBool("IsGrounded", false);
    currentSpeed = 0;
    if (auto* body = GetComponent<Rigidbody>()) {
        body->SetUseGravity(true);
        body->SetConstraints(originalConstrains);
    }
    if (an && an->HasController() && an->HasState(0, "Falling")) an->CrossFadeInFixedTime("Falling", 0.2f);
    input->SetEnabled(true);
    input->SetLockAllInput(false);
    // Cleared before onZiplineExit fires, so listeners already see IsRiding as false and a
    // repeated ExitZipline returns at the guard.
    isUsingZipline = false;
    ShowHandle(false);
    if (SoundManager* sm = SoundManager::Instance()) {
        sm->StopEffect();
        sm->StopLoop();
        if (sm->Sounds) sm->PlayEffect(sm->Sounds->ZiplineExitSound.Get());
    }
    onZiplineExit.Invoke();
}

ENGINE_REGISTER_TYPE(ZiplineAnchorPoints);
ENGINE_REGISTER_TYPE(ZiplineAction)
    .Method("StartZipline", &ZiplineAction::StartZipline)
    .Method("ExitZipline", &ZiplineAction::ExitZipline)
    .Method("PlayZiplineLoop", &ZiplineAction::PlayZiplineLoop);

}  // namespace game
