#pragma once
// PowerUpSpin: turns a pick-up's model about the vertical and bobs it up and down, so a
// pick-up reads as something to take.
#include "engine/core/Behaviour.h"

namespace game {

class PowerUpSpin : public engine::Behaviour {
    ENGINE_COMPONENT(PowerUpSpin)

public:
    float degreesPerSecond = 90;
    float bobHeight = 0.12f;  // metres either side of the start height
    float bobPeriod = 2.0f;   // seconds

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;

private:
    float baseY_ = 0, time_ = 0;
};

}  // namespace game
