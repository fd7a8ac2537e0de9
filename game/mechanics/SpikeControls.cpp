/*
 * Runs an endless two-step cycle in which SpikeIn and SpikeOut schedule each other through tween
 * callbacks. Each step is a delayed call that starts a slide, and the slide's completion starts
 * the other step. _currentTween holds whichever of these is pending, so killing it breaks the
 * whole chain. With the default values a full cycle takes 5 seconds at normal time scale: 2 + 0.5
 * in, 2 + 0.5 out.
 */
#include "game/mechanics/SpikeControls.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/tween/Tweens.h"

using namespace engine;

namespace game {

void SpikeControls::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("delayBeforeOut", delayBeforeOut);
    v("delayBeforeIn", delayBeforeIn);
    v("startdelay", startdelay);
    v("durationToOut", durationToOut);
    v("durationToIn", durationToIn);
    v("easeTypeOut", easeTypeOut);
    v("easeTypeIn", easeTypeIn);
    v("pointToAnimateStart", pointToAnimateStart);
    v("audio", audio);
}

void SpikeControls::OnStart() {
    _defaultPosition = transform->LocalPosition();
    // Set only once the retracted position is known; until then OnEnable must not start a cycle,
    // as it would slide to an unset position.
    started_ = true;
    SpikeIn(startdelay);
}

// Coming back after being switched off: a fresh cycle from the retracted position
// taken at the first start.
void SpikeControls::OnEnable() {
    if (started_) SpikeIn(startdelay);
}

void SpikeControls::OnDisable() { KillCurrentTween(); }
void SpikeControls::OnDestroy() { KillCurrentTween(); }

bool SpikeControls::CanStep() const { return IsAlive() && gameObject && gameObject->ActiveInHierarchy(); }

void SpikeControls::KillCurrentTween() {
    if (_currentTween.IsActive()) _currentTween.Kill();
    _currentTween = {};
}

void SpikeControls::SpikeIn(float delay) {
    KillCurrentTween();
    // The callbacks hold a Ref instead of this, since the component may be destroyed during the
    // wait.
    Ref<SpikeControls> self(this);
    _currentTween = Tweens::DelayedCall(delay, [self] {
        SpikeControls* s = self.Get();
        // Returning here schedules nothing more, so the cycle rests until OnEnable starts a new
        // one.
        if (!s || !s->CanStep()) return;
        // The slide's handle replaces that of the finished wait, so KillCurrentTween can reach the
        // slide as well.
        s->_currentTween = Tweens::LocalMove(s->transform, s->_defaultPosition, s->durationToIn)
                               .SetEase(s->easeTypeIn)
                               .SetTarget(s)
                               .OnComplete([self] {
                                   if (SpikeControls* c = self.Get()) c->SpikeOut();
                               });
    }, true).SetTarget(this);
}

void SpikeControls::SpikeOut() {
    KillCurrentTween();
    // Played before the wait, so the sound leads the movement by delayBeforeOut. Without an audio
    // source the cycle runs silently.
    if (AudioSource* a = audio.Get()) a->Play();
    Ref<SpikeControls> self(this);
    _currentTween = Tweens::DelayedCall(delayBeforeOut, [self] {
        SpikeControls* s = self.Get();
        if (!s || !s->CanStep()) return;
        s->_currentTween = Tweens::LocalMove(s->transform, s->pointToAnimateStart, s->durationToOut)
                               .SetEase(s->easeTypeOut)
                               .SetTarget(s)
                               .OnComplete([self] {
                                   if (SpikeControls* c = self.Get()) c->SpikeIn(c->delayBeforeIn);
                               });
    }, true).SetTarget(this);
}

ENGINE_REGISTER_TYPE(SpikeControls)
    .Method("SpikeOut", &SpikeControls::SpikeOut)
    .Method("SpikeIn", &SpikeControls::SpikeIn)
    .Method("KillCurrentTween", &SpikeControls::KillCurrentTween);

}  // namespace game
