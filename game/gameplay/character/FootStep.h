#pragma once
// FootStep: footstep effects. The locomotion and ladder animations mark each foot's
// contact; a step on the ground counts towards the game controller's StepCount and plays
// a footstep at the stored effects volume, a step on a ladder rung tagged "LadderStep"
// plays the ladder sound.
#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include <memory>
#include <string>
#include <vector>

namespace engine {
class AudioSource;
struct AnimationEvent;
}  // namespace engine

namespace game {

class ThirdPersonController;

class FootStep : public engine::Behaviour {
    ENGINE_COMPONENT(FootStep)

public:
    engine::Ref<engine::AudioSource> audioSource;  // on this object when not set
    std::vector<engine::Ref<engine::AudioClip>> footStepClips;  // a synthesised step when empty
    engine::Ref<engine::Transform> leftFoot, rightFoot;  // feet offsets from the body when not set
    std::string ladderStepTag = "LadderStep";
    float footRadius = 0.15f;
    float volumeScale = 1.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;

    // One foot (0 left, 1 right) came down on the ground / on a rung.
    void StepOnGround(int foot);
    void StepOnLadder(int foot);
    engine::Vector3 FootPosition(int foot) const;

private:
    void OnAnimationEvent(const engine::AnimationEvent& e);
    ThirdPersonController* Controller();
    engine::Ref<ThirdPersonController> controller_;
    std::unique_ptr<engine::AudioClip> defaultClip_;
    size_t nextClip_ = 0;
};

}  // namespace game
