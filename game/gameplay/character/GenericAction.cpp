/*
 * Runs one trigger action at a time for the character. The trigger callbacks keep triggerAction at
 * the volume the character is in, OnFrame tests the conditions and reads that action's kind of
 * input, and TriggerAction starts the animation and a routine that ends it. While it runs,
 * doingAction blocks further actions here and the controller's customAction marks the body as
 * busy; the routine clears both.
 */
#include "game/gameplay/character/GenericAction.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Button.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/TriggerGenericAction.h"
#include "game/ui/UIController.h"

namespace game {

using namespace engine;

void GenericAction::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("tpController", tpController);
    v("playerHandler", playerHandler);
}

void GenericAction::OnStart() {
    if (!tpController) tpController = GetComponent<ThirdPersonController>();
    if (!playerHandler) playerHandler = GetComponent<PlayerHandler>();
}

// Prefers the handler set on this component and falls back to the controller's.
PlayerHandler* GenericAction::Handler() const {
    if (PlayerHandler* p = playerHandler.Get()) return p;
    return tpController ? tpController->Handler() : nullptr;
}

bool GenericAction::InJetpack() const {
    PlayerHandler* p = Handler();
    return p && p->playerState == PlayerState::Jetpack;
}

void GenericAction::OnTriggerEnter(Collider* other) {
    if (InJetpack() || !other) return;
    if (auto* a = other->gameObject->GetComponent<TriggerGenericAction>(); a && a->IsActiveAndEnabled()) {
        // The enter event is raised only when the action changes, so a second contact with the
        // same action doesn't repeat it.
        if (triggerAction.Get() != a) a->OnPlayerEnter.Invoke();
        triggerAction = a;
    }
}

void GenericAction::OnTriggerStay(Collider* other) {
    // Fills an empty slot only, for instance when a jetpack flight ends inside a volume whose
    // entry was ignored. An action already held is never replaced here.
    if (InJetpack() || !other || triggerAction) return;
    if (auto* a = other->gameObject->GetComponent<TriggerGenericAction>(); a && a->IsActiveAndEnabled()) triggerAction = a;
}

void GenericAction::OnTriggerExit(Collider* other) {
    if (!other) return;
    auto* a = other->gameObject->GetComponent<TriggerGenericAction>();
    // Leaving a volume other than the current one changes nothing, which matters where volumes
    // overlap. There is no jetpack check, so flying out still clears the action.
    if (!a || triggerAction.Get() != a) return;
    a->OnPlayerExit.Invoke();
    ShowLeverButton(false);
    triggerAction.Reset();
    heldTime_ = 0;
}

void GenericAction::OnDisable() { ShowLeverButton(false); }

bool GenericAction::ActionConditions(const TriggerGenericAction* a) const {
    ThirdPersonController* cc = tpController.Get();
    if (!a || !cc || !a->IsActiveAndEnabled() || doingAction) return false;
    if (!cc->isGrounded() || cc->customAction || cc->isDead() || cc->ragdolled) return false;
    if (PlayerHandler* p = Handler(); p && !p->CanControl) return false;
    // The character must face the way the trigger faces, within 60 degrees: 45 degrees off gives
    // about 0.71 and passes, 90 gives 0 and fails.
    if (a->activeFromForward && glm::dot(transform->Forward(), a->transform->Forward()) < 0.5f) return false;
    return true;
}

void GenericAction::OnFrame() {
    TriggerGenericAction* a = triggerAction.Get();
    // Also taken while an action runs, since doingAction fails the conditions; the button hides
    // and a partial hold is lost.
    if (InJetpack() || !a || !ActionConditions(a)) {
        ShowLeverButton(false);
        heldTime_ = 0;
        return;
    }
    switch (a->actionInputType) {
        case GenericActionInputType::GetButtonDown:
            if (Input::GetButtonDown(a->actionButton)) TriggerAction(a);
            break;
        case GenericActionInputType::GetDoubleButton:
            if (Input::GetButtonDown(a->actionButton)) {
                const float now = Time::Elapsed();
                if (now - lastPressTime_ <= a->doubleButtonTime) {
                    // Forgetting the press makes a third one start a new pair. With a window of
                    // 0.3, presses at 5.0 and 5.2 trigger, and one at 5.3 counts as a first press.
                    lastPressTime_ = -100;
                    TriggerAction(a);
                } else {
                    lastPressTime_ = now;
                }
            }
            break;
        case GenericActionInputType::GetButtonTimer:
            // Letting go resets the hold, so separate short presses don't add up to buttonTimer.
            heldTime_ = Input::GetButton(a->actionButton) ? heldTime_ + Time::DeltaTime() : 0.0f;
            if (heldTime_ >= a->buttonTimer) {
                heldTime_ = 0;
                TriggerAction(a);
            }
            break;
        case GenericActionInputType::AutoAction:
            TriggerAction(a);
            break;
        case GenericActionInputType::ButtonClick:
            ShowLeverButton(true);
            break;
    }
}

// Called every frame with the wanted state, so both directions return early when there is nothing
// to change. Without that, a shown button would gain another listener each frame.
void GenericAction::ShowLeverButton(bool show) {
    if (!show) {
        if (!leverShown_) return;
        leverShown_ = false;
        if (ui::Button* b = boundButton_.Get()) {
            b->onClick.RemoveListener(leverToken_);
            b->gameObject->SetActive(false);
        }
        boundButton_.Reset();
        return;
    }
    if (leverShown_ && boundButton_) return;
    UIController* ui = UIController::Instance();
    ui::Button* b = ui ? ui->leverBtn.Get() : nullptr;
    if (!b) return;
    boundButton_ = b;
    b->gameObject->SetActive(true);
    leverToken_ = b->onClick.AddListener([this] { OnLeverClick(); }, this);
    leverShown_ = true;
}

void GenericAction::OnLeverClick() {
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->LeverSound.Get());
    if (TriggerGenericAction* a = triggerAction.Get()) TriggerAction(a);
    if (ui::Button* b = boundButton_.Get()) {
        b->onClick.RemoveAllListeners();
        b->gameObject->SetActive(false);
    }
    boundButton_.Reset();
    leverShown_ = false;
}

void GenericAction::TriggerAction(TriggerGenericAction* a) {
    ThirdPersonController* cc = tpController.Get();
    // Checked again because the lever click and outside callers arrive without going through
    // ActionConditions.
    if (InJetpack() || !a || !cc || doingAction) return;
    doingAction = true;
    cc->customAction = true;
    cc->StopCharacter();
    // Turns the body to the trigger's direction with the vertical part removed, so it stays
    // upright.
    if (a->activeFromForward)
        if (auto* rb = cc->GetRigidbody()) rb->SetRotation(math::LookRotation(a->transform->Forward() * Vector3(1, 0, 1)));
    // The action's own duration comes first, then the length of the animation state, then one
    // second. A duration of 0 with "PullLever" therefore gives 1.2.
    float duration = a->actionDuration;
    if (Animator* an = cc->GetAnimator(); an && an->HasController() && !a->playAnimation.empty() &&
                                          an->HasState(0, a->playAnimation)) {
        an->CrossFadeInFixedTime(a->playAnimation, 0.1f);
        if (duration <= 0)
            if (const AnimatorStateDef* s = an->Controller().layers.front().FindState(a->playAnimation)) duration = s->length;
    }
    if (duration <= 0) duration = 1.0f;
    a->OnDoAction.Invoke();
    // The routine gets a Ref rather than the raw pointer because the action may be destroyed
    // during the wait.
    StartRoutine(ActionRoutine(Ref<TriggerGenericAction>(a), duration));
}

Routine GenericAction::ActionRoutine(Ref<TriggerGenericAction> action, float duration) {
    co_await Seconds(duration);
    // The character is released before the action is looked at, so it regains control even if the
    // action has gone.
    doingAction = false;
    if (ThirdPersonController* cc = tpController.Get()) cc->customAction = false;
    TriggerGenericAction* a = action.Get();
    if (!a) co_return;
    // Listeners hear the end before colliders are switched off and the object is destroyed, so
    // they still find it intact.
    a->OnEndAnimation.Invoke();
    if (a->disableCollision)
        for (Collider* c : a->gameObject->GetComponents<Collider>()) c->SetEnabled(false);
    if (a->destroyAfter) Object::Destroy(a->gameObject);
}

ENGINE_REGISTER_TYPE(GenericAction);

}  // namespace game
