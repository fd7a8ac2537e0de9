/*
 * Scales a panel's inner object up from zero when the component is enabled, and back to zero
 * before the panel's object is switched off. Both directions share tween_, and starting one kills
 * the other, so two tweens never work on the same scale. Close through ShowDisableAnimation:
 * deactivating the object directly skips the time scale reset and OnDisableActions.
 */
#include "game/ui/UIPanelAnimation.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/NotificationCanvas.h"

using namespace engine;

namespace game {

void UIPanelAnimation::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("animEase", animEase);
    v("BG", BG);
    v("animatableObject", animatableObject);
    v("OnEnableActions", OnEnableActions);
    v("OnDisableActions", OnDisableActions);
    v("endVal", endVal);
    v("duration", duration);
}

Transform* UIPanelAnimation::Animated() const {
    ui::RectTransform* rt = animatableObject.Get();
    return rt && rt->gameObject ? rt->gameObject->transform : nullptr;
}

void UIPanelAnimation::OnEnable() {
    objectToDisable = gameObject;
    ShowEnableAnimation();
    OnEnableActions.Invoke();
}

void UIPanelAnimation::ShowEnableAnimation() {
    if (BG) BG->SetActive(true);
    tween_.Kill();
    Transform* t = Animated();
    if (!t) return;
    t->SetLocalScale(Vector3(0.0f));
    tween_ = Tweens::Scale(t, endVal, duration).SetEase(animEase).SetIgnoreTimeScale(true);
}

void UIPanelAnimation::ShowDisableAnimation() {
    // Closing a panel resumes the game, also when there is no overlay to ask.
    if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->TimeScaleController(1);
    else Time::SetTimeScale(1.0f);
    // Raised after the time scale is restored, so a listener that changes it again has the last
    // word.
    OnDisableActions.Invoke();
    tween_.Kill();
    Transform* t = Animated();
    if (!t) {
        Hide();
        return;
    }
    // The component can be destroyed before the pop-out ends, so the callback tests a Ref instead
    // of using a raw pointer.
    Ref<UIPanelAnimation> self(this);
    tween_ = Tweens::Scale(t, 0.0f, PopOutDuration).SetIgnoreTimeScale(true).OnComplete([self] {
        if (self) self->Hide();
    });
}

void UIPanelAnimation::Hide() {
    // objectToDisable is filled in OnEnable; before that the component's own object is used.
    GameObject* target = objectToDisable ? objectToDisable.Get() : gameObject;
    if (target) target->SetActive(false);
}

ENGINE_REGISTER_TYPE(UIPanelAnimation)
    .Method("ShowEnableAnimation", &UIPanelAnimation::ShowEnableAnimation)
    .Method("ShowDisableAnimation", &UIPanelAnimation::ShowDisableAnimation);

}  // namespace game
