#pragma once
// Lift: a cabin that carries the player once from where it rests to `target`. While the
// player's position lies inside the cabin's volume the HUD's lift button is shown; the
// button parents the player to the cabin, holds its movement and drives the cabin up with a
// capped acceleration in the physics step; on arrival the player is let go. The ride never
// runs again in this scene load.
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"
#include <vector>

namespace engine {
class Collider;
class Rigidbody;
class Transform;
}  // namespace engine

namespace game {

class GameController;
class UIController;

class Lift : public engine::Behaviour {
    ENGINE_COMPONENT(Lift)

public:
    static constexpr float kRiderLocalZ = 0.425f;

    engine::Ref<engine::Transform> target;
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::Collider> col;
    engine::Ref<engine::GameObject> particleObject;
    bool IsLevel2 = false;
    std::vector<engine::Ref<engine::GameObject>> btnsToEnable;
    std::vector<engine::Ref<engine::GameObject>> btnsToDisable;
    float maxSpeed = 15;
    float acceleration = 10;

    float currentSpeed = 0;
    bool canMove = false;
    bool liftStarted = false;
    bool isPlayerInside = false;
    int objectInteraction = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnLateFrame() override;
    void OnDisable() override;
    void OnDestroy() override;

    void LiftBtnCall();
    void LiftAnimation(int val);
    void OpenDoor();
    void FinishLift();
    void CloseDoor() {}

    // The transform riding now (parented to the cabin); null when none.
    engine::Transform* Rider() const { return rider_.Get(); }

private:
    void Subscribe();
    void Unsubscribe();
    bool Doomed() const;
    // Lets the rider go: back to the scene root, its animator and controls as before.
    void ReleaseRider();
    engine::Ref<UIController> subscribedTo_;
    engine::Ref<engine::Transform> rider_;
    engine::Tween particleTween_;
    bool riderWasKinematic_ = false;
    std::vector<engine::Ref<engine::GameObject>> hidden_;  // of btnsToDisable, what the ride hid
};

}  // namespace game
