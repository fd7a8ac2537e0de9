#pragma once
// Projectile: throws its object along a ballistic arc from a start point towards a target
// when its throw button goes down ("Throw": T on a keyboard, apart from the jump's Space),
// and carries the arc formulas. The arc is worked out from the target's offset to the
// start point; a throw with no finite arc is skipped.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include <string>

namespace game {

class Projectile : public engine::Behaviour {
    ENGINE_COMPONENT(Projectile)

public:
    engine::Ref<engine::Transform> startPosition;  // launch point
    engine::Ref<engine::Transform> target;         // aim point
    float initialVelocity = 0;                     // launch speed of a throw
    std::string throwButton = "Throw";            // the input button that throws (T on a keyboard)

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;

    // The arcs below use the world gravity's y (negative). In `targetPosition`, x is the
    // horizontal distance and y the height difference. Each returns false, with NaN in the
    // results, when the arc has no finite solution.
    // Launch rising to `height` above the start, then coming down on the target.
    static bool CalculatePathWithHeight(const engine::Vector3& targetPosition, float height, float& launchSpeed,
                                        float& launchAngle, float& flightTime);
    // Launch at `launchAngle` (radians) that passes through the target.
    static bool CalculatePath(const engine::Vector3& targetPosition, float launchAngle, float& launchSpeed,
                              float& flightTime);
    // One root of a·x² + b·x + c (sign +1 or -1 picks it); NaN when there is none.
    static float QuadraticEquation(float a, float b, float c, float sign);

    // The flight: each frame the object is put on the arc from the start point (read anew
    // each frame); time runs at double speed; it ends without a final placement.
    engine::Routine Movement(engine::Vector3 direction, float launchSpeed, float launchAngle, float flightTime);

    // The arc towards the target as it is now: false when there is none.
    bool CurrentArc(float& launchSpeed, float& launchAngle, float& flightTime) const;
    // Starts a throw now; false (and nothing thrown) without a finite arc or its points.
    bool Throw();
};

}  // namespace game
