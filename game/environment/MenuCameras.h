#pragma once
// The main menu's presentation: cameras that orbit a target (automatically, or dragged
// round by a finger or the mouse) and a swipe that spins the menu character.
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace game {

// Puts `camera` on the orbit of `target` at `angleDeg` about the vertical axis, starting
// from `base` (a horizontal unit vector), looking at half its height above the target.
void PlaceOnOrbit(engine::Transform& camera, const engine::Transform& target, const engine::Vector3& base,
                  float angleDeg, float distance, float height);

class CameraAutoRotate : public engine::Behaviour {
    ENGINE_COMPONENT(CameraAutoRotate)

public:
    engine::Ref<engine::Transform> target;
    float distance = 5.0f;
    float height = 2.0f;
    float rotationSpeed = 20.0f;  // degrees/s
    float currentAngle = 0.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnLateFrame() override;
};

class CameraTouchRotate : public engine::Behaviour {
    ENGINE_COMPONENT(CameraTouchRotate)

public:
    engine::Ref<engine::Transform> target;
    float distance = 5.0f;
    float height = 2.0f;
    float rotationSpeed = 80.0f;    // degrees per input pixel per second while dragging
    float autoRotateSpeed = 20.0f;  // degrees/s
    float smoothReturn = 2.0f;      // 1/s
    float currentAngle = 0.0f;
    float manualVelocity = 0.0f;
    bool dragging = false;
    engine::Vector2 lastInputPos{0.0f};
    bool canHandleInput = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnLateFrame() override;

private:
    void ReadInput(float dt);
    void Turn(float dx, float dt);
};

class CharacterSwipeRotate : public engine::Behaviour {
    ENGINE_COMPONENT(CharacterSwipeRotate)

public:
    float rotationSpeed = 5.0f;
    float inertiaDamp = 3.0f;  // 1/s
    float rotationVelocity = 0.0f;
    bool dragging = false;
    engine::Vector2 lastInputPos{0.0f};

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;
};

}  // namespace game
