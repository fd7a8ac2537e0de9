#pragma once
// SpikeControls: slides a spike block out to a local position and back, forever. Each
// wait is a time-scale-independent delayed call, each slide an eased local move on game
// time, and only one of them is alive at a time.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

namespace engine {
class AudioSource;
}

namespace game {

class SpikeControls : public engine::Behaviour {
    ENGINE_COMPONENT(SpikeControls)

public:
    float delayBeforeOut = 2;
    float delayBeforeIn = 2;
    float startdelay = 2;
    float durationToOut = 0.5f;
    float durationToIn = 0.5f;
    engine::Ease easeTypeOut = engine::Ease::OutSine;
    engine::Ease easeTypeIn = engine::Ease::InSine;
    engine::Vector3 pointToAnimateStart{0.0f};  // local position of the extended spike
    engine::Ref<engine::AudioSource> audio;     // warning, played when an extension is scheduled

    engine::Vector3 _defaultPosition{0.0f};  // retracted local position, taken at start
    engine::Tween _currentTween;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Waits `delay`, then retracts; then SpikeOut.
    void SpikeIn(float delay);
    // Warns, waits delayBeforeOut, then extends; then SpikeIn(delayBeforeIn).
    void SpikeOut();
    void KillCurrentTween();

private:
    bool CanStep() const;
    bool started_ = false;
};

}  // namespace game
