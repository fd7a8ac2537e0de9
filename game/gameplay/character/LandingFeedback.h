#pragma once
// LandingFeedback: a thud and a puff of dust when the character lands after being in the
// air for a moment (a hop, a fall), louder and bigger the harder it lands. The sound plays
// through the sound manager's effects source; the dust is a particle system under the feet.
#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class ParticleSystem;
}

namespace game {

class ThirdPersonController;

class LandingFeedback : public engine::Behaviour {
    ENGINE_COMPONENT(LandingFeedback)

public:
    engine::Ref<ThirdPersonController> controller;  // this object's when empty
    engine::Ref<engine::ParticleSystem> dust;
    engine::Ref<engine::AudioClip> landSound;
    float minAirTime = 0.25f;     // shorter drops (steps, bumps) make no landing
    float dustPerSpeed = 3.0f;    // particles per m/s of the fall speed at touch-down
    int lands = 0;                // landings so far

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnPhysicsStep() override;

private:
    bool wasGrounded_ = true;
    float airTime_ = 0;
    float fallSpeed_ = 0;
};

}  // namespace game
