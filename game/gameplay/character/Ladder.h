#pragma once
// Ladder: a climbable ladder, placed on the ladder's trigger volume. The climbing line
// runs from `bottom` to `top`; both face the ladder (their forward points at the rungs).
// A climber leaving at the top steps off to `topExit`. Missing points are taken from the
// volume: its own transform for the bottom, the top of its bounds for the top.
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace game {

class Ladder : public engine::Behaviour {
    ENGINE_COMPONENT(Ladder)

public:
    engine::Ref<engine::Transform> bottom, top, topExit;
    float climbSpeed = 1.5f;    // m/s along the line at full input
    bool canEnterFromTop = true;

    void VisitFields(engine::FieldVisitor& v) override;

    engine::Vector3 BottomPoint() const;
    engine::Vector3 TopPoint() const;
    engine::Vector3 TopExitPoint() const;
    // Where a climber stands after stepping off at the bottom.
    engine::Vector3 BottomExitPoint() const;
    // The climber's rotation on the ladder: facing the rungs, upright.
    engine::Quaternion ClimbRotation() const;
    engine::Vector3 Facing() const;
    float Length() const { return engine::math::Distance(BottomPoint(), TopPoint()); }
};

}  // namespace game
