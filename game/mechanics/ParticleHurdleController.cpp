/*
 * Cycles a particle hazard between an armed burst and a rest through delayed Invoke calls.
 * StartCycleSafe claims the cycle with _isRunning and calls ParticleStarts, which arms the trigger
 * and schedules ParticleStops; that disarms it, frees the flag and schedules StartCycleSafe again.
 * OnDisable cancels the pending call and returns everything to rest.
 */
#include "game/mechanics/ParticleHurdleController.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"

using namespace engine;

namespace game {

void ParticleHurdleController::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("delayEnable", delayEnable);
    v("delayStart", delayStart);
    v("hurdleParticles", hurdleParticles);
    v("triggerDetection", triggerDetection);
    v("audio", audio);
    v("armedIndicator", armedIndicator);
}

void ParticleHurdleController::ShowArmed(bool on) {
    if (GameObject* g = armedIndicator.Get()) g->SetActive(on);
}

void ParticleHurdleController::OnStart() {
    started_ = true;
    // The burst length comes from the first system that is really there.
    const ParticleSystem* first = nullptr;
    for (const auto& p : hurdleParticles)
        if ((first = p.Get())) break;
    if (!first) {
        Log::Warning("ParticleHurdleController: No hurdleParticles assigned on " + gameObject->name + "!");
        // Leaving hasCycle_ false also keeps later enables from scheduling a cycle.
        return;
    }
    // The last particle may be emitted at the end of the duration and live its full lifetime after
    // that: 3 s of emission and lifetimes up to 1.5 s give 4.5 s.
    _particleActiveTime = first->main.duration + first->main.startLifetime.Max();
    hasCycle_ = true;
    Invoke(&ParticleHurdleController::StartCycleSafe, delayStart);
}

// Back on after being switched off: a fresh cycle, as at the start.
void ParticleHurdleController::OnEnable() {
    // An enable before OnStart is skipped: the burst length is not known yet, and OnStart
    // schedules the first cycle itself.
    if (started_ && hasCycle_) Invoke(&ParticleHurdleController::StartCycleSafe, delayStart);
}

void ParticleHurdleController::OnDisable() {
    CancelInvoke();
    // ParticleStops normally clears this flag, but its call was just cancelled. Left true, it
    // would make StartCycleSafe return at once after the next enable and the cycle would never
    // restart.
    _isRunning = false;
    for (const auto& p : hurdleParticles)
        if (ParticleSystem* ps = p.Get()) ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    if (Collider* c = triggerDetection.Get()) c->SetEnabled(false);
    ShowArmed(false);
}

void ParticleHurdleController::OnDestroy() { CancelInvoke(); }

bool ParticleHurdleController::CanStep() const { return IsAlive() && gameObject && gameObject->ActiveInHierarchy(); }

void ParticleHurdleController::StartCycleSafe() {
    // The flag turns away a second start during a burst, which would otherwise schedule an extra
    // ParticleStops.
    if (!CanStep() || _isRunning) return;
    _isRunning = true;
    ParticleStarts();
}

void ParticleHurdleController::ParticleStarts() {
    if (!CanStep()) return;
    if (Collider* c = triggerDetection.Get()) c->SetEnabled(true);
    ShowArmed(true);
    for (const auto& p : hurdleParticles)
        if (ParticleSystem* ps = p.Get()) ps->Play();
    if (AudioSource* a = audio.Get()) a->Play();
    Invoke(&ParticleHurdleController::ParticleStops, _particleActiveTime);
}

void ParticleHurdleController::ParticleStops() {
    if (!CanStep()) return;
    if (Collider* c = triggerDetection.Get()) c->SetEnabled(false);
    ShowArmed(false);
    if (AudioSource* a = audio.Get()) a->Stop();
    _isRunning = false;
    // The rest counts from the end of the burst: a 4.5 s burst and the default 2 s put 6.5 s
    // between starts.
    Invoke(&ParticleHurdleController::StartCycleSafe, delayEnable);
}

ENGINE_REGISTER_TYPE(ParticleHurdleController)
    .Method("StartCycleSafe", &ParticleHurdleController::StartCycleSafe)
    .Method("ParticleStarts", &ParticleHurdleController::ParticleStarts)
    .Method("ParticleStops", &ParticleHurdleController::ParticleStops);

}  // namespace game
