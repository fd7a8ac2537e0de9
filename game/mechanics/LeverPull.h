#pragma once
// LeverPull: the lever's effect. MoveObject (bound in the scene to the lever's action)
// swings the linked object to its pulled pose; a revive puts it back and arms the lever
// again (its collider on).
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

namespace engine {
class Transform;
}

namespace game {

class GameController;

class LeverPull : public engine::Behaviour {
    ENGINE_COMPONENT(LeverPull)

public:
    static constexpr float kMoveTime = 2.0f;

    engine::Ref<engine::Transform> objectToMove;
    engine::Vector3 initPos{0.0f};
    engine::Vector3 initRot{0.0f};

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

    void MoveObject();
    void ResetObject();
    // The pulled pose of the object (world Euler angles).
    static engine::Vector3 PulledEuler() { return {0, 90, 0}; }

private:
    void Subscribe();
    void Unsubscribe();
    engine::Ref<GameController> subscribedTo_;
    engine::Tween moveTween_;
    bool captured_ = false;
};

}  // namespace game
