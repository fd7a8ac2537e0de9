#pragma once
// MovingPlatform: shuttles between where it starts and `targetPos` at a constant speed,
// resting at each end, in the physics step. A grounded player inside its trigger volume is
// carried by the platform's displacement each step (it is not parented).
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class Collider;
class Rigidbody;
class Transform;
}  // namespace engine

namespace game {

class ThirdPersonController;

class MovingPlatform : public engine::Behaviour {
    ENGINE_COMPONENT(MovingPlatform)

public:
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::Transform> targetPos;
    float moveDuration = 3;
    float waitAtInitial = 3;
    float waitAtTarget = 5;

    engine::Vector3 initialPos{0.0f};
    engine::Vector3 target{0.0f};
    bool movingToTarget = true;
    bool isWaiting = true;
    float waitTimer = 0;
    float moveSpeed = 0;
    engine::Ref<ThirdPersonController> player;
    engine::Vector3 lastPos{0.0f};
    engine::Vector3 targetPosNow{0.0f};
    engine::Vector3 newPos{0.0f};
    engine::Vector3 delta{0.0f};

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnPhysicsStep() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    // Resting at the near end (true) or the far end; false while moving.
    bool RestingAt(bool nearEnd) const { return isWaiting && movingToTarget == nearEnd; }
    // Seconds left of the current rest (0 while moving).
    float RestLeft() const;

private:
    bool started_ = false;
    bool instant_ = false;  // a leg of no duration: each leg is one jump
};

}  // namespace game
