#pragma once
// PipeShaker: jitters its object around its start (local) position with smooth noise, at
// most `shakeMagnitude` metres on each axis.
#include "engine/core/Behaviour.h"

namespace game::PipeEffects {

class PipeShaker : public engine::Behaviour {
    ENGINE_COMPONENT(PipeShaker)

public:
    bool enableShaking = true;
    float shakeMagnitude = 0.05f;
    float shakeSpeed = 5;
    engine::Vector3 initialPosition{0.0f};
    float xOffset = 0, yOffset = 0, zOffset = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;
    void SetShaking(bool state) { enableShaking = state; }

    // Standard 2D Perlin noise scaled to [0, 1].
    static float Perlin(float x, float y);
};

}  // namespace game::PipeEffects
