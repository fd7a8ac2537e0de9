#pragma once
// ParticleHurdleController: fires a group of particle systems in bursts and arms a damage
// trigger only while a burst lasts (one burst is the first system's duration plus its
// longest start lifetime), resting `delayEnable` seconds between bursts. Timed calls on
// game time drive the cycle. An optional `armedIndicator` is shown exactly while the trigger
// is armed: the steam thins out well before its last particles die and the trigger goes.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <vector>

namespace engine {
class AudioSource;
class Collider;
class ParticleSystem;
}  // namespace engine

namespace game {

class ParticleHurdleController : public engine::Behaviour {
    ENGINE_COMPONENT(ParticleHurdleController)

public:
    float delayEnable = 2;
    float delayStart = 0.5f;
    std::vector<engine::Ref<engine::ParticleSystem>> hurdleParticles;
    engine::Ref<engine::Collider> triggerDetection;
    engine::Ref<engine::AudioSource> audio;
    engine::Ref<engine::GameObject> armedIndicator;

    float _particleActiveTime = 0;
    bool _isRunning = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

    void StartCycleSafe();
    void ParticleStarts();
    void ParticleStops();

private:
    void ShowArmed(bool on);

private:
    bool CanStep() const;
    bool started_ = false;
    bool hasCycle_ = false;
};

}  // namespace game
