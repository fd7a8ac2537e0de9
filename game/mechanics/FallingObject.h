#pragma once
// FallingObject: a loose block that drops, tumbling, 3 s after the player first touches
// its trigger, and is hung back in its start pose when the player is revived. It falls at
// most once per scene load.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class Collider;
class Rigidbody;
}  // namespace engine

namespace game {

class GameController;

class FallingObject : public engine::Behaviour {
    ENGINE_COMPONENT(FallingObject)

public:
    static constexpr float kFallDelay = 3.0f;

    engine::Ref<engine::Rigidbody> rb;
    engine::Vector3 initPos{0.0f};
    engine::Vector3 initRot{0.0f};
    bool Once = false;

    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider* other) override;

    void FallObject();
    void ResetObject();

private:
    void Subscribe();
    void Unsubscribe();
    engine::Ref<GameController> subscribedTo_;
};

}  // namespace game
