#pragma once
// PowerUpRing: keeps a HUD element over a point of the world — the countdown ring of a
// pick-up drawn on the screen canvas above the pick-up. Behind the camera it is not drawn.
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace game {

class PowerUpRing : public engine::Behaviour {
    ENGINE_COMPONENT(PowerUpRing)

public:
    engine::Ref<engine::Transform> target;
    engine::Vector3 offset{0.0f, 1.6f, 0.0f};  // world metres above the target

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override { Place(); }
    void OnLateFrame() override { Place(); }
    void Place();
};

}  // namespace game
