#pragma once
// HammerDamageController: swings a hammer from its raised pose down to an impact pose and
// back, forever; at each impact it plays a sound and a dust burst. Waits ignore the time
// scale, swings run on game time, and only one of them is alive at a time.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

namespace engine {
class AudioSource;
class ParticleSystem;
}  // namespace engine

namespace game {

class HammerDamageController : public engine::Behaviour {
    ENGINE_COMPONENT(HammerDamageController)

public:
    engine::Vector3 targetRotation{0.0f};  // world Euler angles at impact
    float rotateDuration = 0.5f;
    engine::Ease hammerDown = engine::Ease::OutSine;  // the up swing is always linear
    float delayToDown = 2;
    float delayToUp = 2;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::ParticleSystem> dustParticle;

    engine::Vector3 originalRotation{0.0f};  // world Euler angles at start: raised
    engine::Tween _currentTween;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

    void HammerDown();
    void HammerUp();
    void KillCurrentTween();

private:
    bool CanStep() const;
    void Impact();
    bool started_ = false;
};

}  // namespace game
