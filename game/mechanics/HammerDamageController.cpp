/*
 * Runs the hammer as a chain of tweens in which each step starts the next: HammerDown waits and
 * rotates to the impact pose, Impact sets off the effects and calls HammerUp, which waits, rotates
 * back and calls HammerDown. The one handle _currentTween holds whichever wait or swing is
 * pending, so KillCurrentTween stops the chain wherever it stands. OnStart must record the raised
 * pose before the first cycle, since the up swing returns to it.
 */
#include "game/mechanics/HammerDamageController.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/tween/Tweens.h"

using namespace engine;

namespace game {

void HammerDamageController::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("targetRotation", targetRotation);
    v("rotateDuration", rotateDuration);
    v("hammerDown", hammerDown);
    v("delayToDown", delayToDown);
    v("delayToUp", delayToUp);
    v("audioSource", audioSource);
    v("dustParticle", dustParticle);
}

void HammerDamageController::OnStart() {
    originalRotation = transform->EulerAngles();
    started_ = true;
    HammerDown();
}

// Switched on again: a fresh cycle towards the raised pose taken at the first start.
void HammerDamageController::OnEnable() {
    // An enable that comes before OnStart does nothing: originalRotation is not recorded yet, and
    // OnStart begins the first cycle itself.
    if (started_) HammerDown();
}

void HammerDamageController::OnDisable() { KillCurrentTween(); }
void HammerDamageController::OnDestroy() { KillCurrentTween(); }

bool HammerDamageController::CanStep() const { return IsAlive() && gameObject && gameObject->ActiveInHierarchy(); }

void HammerDamageController::KillCurrentTween() {
    if (_currentTween.IsActive()) _currentTween.Kill();
    _currentTween = {};
}

void HammerDamageController::Impact() {
    // Sound and dust are each optional; the hammer goes back up with either one missing.
    if (AudioSource* a = audioSource.Get()) a->Play();
    if (ParticleSystem* p = dustParticle.Get()) p->Play();
    HammerUp();
}

void HammerDamageController::HammerDown() {
    KillCurrentTween();
    Ref<HammerDamageController> self(this);
    _currentTween = Tweens::DelayedCall(delayToDown, [self] {
        // The component may be gone or inactive by the time the wait ends, so the Ref is looked up
        // again here; returning ends the chain.
        HammerDamageController* h = self.Get();
        if (!h || !h->CanStep()) return;
        // The swing's handle takes the place of the finished wait's, so a disable in mid-swing
        // kills the swing. With the default values and normal time scale a full cycle lasts 2 +
        // 0.5 + 2 + 0.5 = 5 seconds.
        h->_currentTween = Tweens::Rotate(h->transform, h->targetRotation, h->rotateDuration)
                               .SetEase(h->hammerDown)
                               .SetTarget(h)
                               .OnComplete([self] {
                                   if (HammerDamageController* c = self.Get()) c->Impact();
                               });
    }, true).SetTarget(this);
}

void HammerDamageController::HammerUp() {
    KillCurrentTween();
    Ref<HammerDamageController> self(this);
    _currentTween = Tweens::DelayedCall(delayToUp, [self] {
        HammerDamageController* h = self.Get();
        if (!h || !h->CanStep()) return;
        h->_currentTween = Tweens::Rotate(h->transform, h->originalRotation, h->rotateDuration)
                               .SetEase(Ease::Linear)
                               .SetTarget(h)
                               .OnComplete([self] {
                                   if (HammerDamageController* c = self.Get()) c->HammerDown();
                               });
    }, true).SetTarget(this);
}

ENGINE_REGISTER_TYPE(HammerDamageController)
    .Method("HammerDown", &HammerDamageController::HammerDown)
    .Method("HammerUp", &HammerDamageController::HammerUp)
    .Method("KillCurrentTween", &HammerDamageController::KillCurrentTween);

}  // namespace game
