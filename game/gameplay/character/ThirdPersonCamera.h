#pragma once
// ThirdPersonCamera: the follow camera of the player character. It orbits a pivot above
// the character by the look input, follows it with smoothing, frames it by the named
// camera state in use (blending between states on request) and pulls in when geometry
// stands between the pivot and the camera. One per scene, reached through `instance`.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "game/gameplay/character/CameraState.h"
#include <string>
#include <vector>

namespace game {

class ThirdPersonCamera : public engine::Behaviour {
    ENGINE_COMPONENT(ThirdPersonCamera)

public:
    // The live follow camera of the scene, empty when there is none.
    static inline engine::Ref<ThirdPersonCamera> instance;

    engine::Ref<engine::Transform> target;
    // Named states of the scene. `currentState` is the state in use; what the game changes
    // in it once it has settled stays with that named state when the camera moves on.
    std::vector<CameraState> cameraStates;
    std::string startState = "Default";
    CameraState currentState;
    std::string currentStateName;
    float smoothBetweenState = 4.0f;   // blend rate between states (1/s)
    float smoothCameraDistance = 5.0f; // how fast the camera moves back out after a pull-in (1/s)
    float clipPlaneMargin = 0.1f;      // kept between the camera and what blocks it
    int cullingLayer = ~((1 << 1) | (1 << 2) | (1 << 5) | (1 << 9));
    bool lockCamera = false;
    float mouseX = 0;  // orbit yaw, degrees
    float mouseY = 12; // orbit pitch, degrees (+ looks down)

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnDestroy() override;
    void OnLateFrame() override;

    // Follows `t` from now on; the orbit starts behind it and the camera jumps there.
    void SetMainTarget(engine::Transform* t);
    // Switches to the named state, blending over time when `smooth`. Unknown names are
    // logged and change nothing.
    void ChangeState(const std::string& stateName, bool smooth);
    // Turns the orbit by look input (one frame's worth), scaled by the state's sensitivity.
    void RotateCamera(float x, float y);
    // One follow update of `dt` seconds (the late-frame hook runs it with the frame time).
    void FollowTarget(float dt);

    bool IsBlending() const { return blending_; }
    const CameraState* FindState(const std::string& stateName) const;
    float CurrentDistance() const { return distance_; }
    engine::Vector3 Pivot() const { return pivot_; }

private:
    CameraState blendTarget_;
    bool blending_ = false;
    bool snapNext_ = true;
    engine::Vector3 followPos_{0.0f};
    engine::Vector3 pivot_{0.0f};
    engine::Quaternion viewRot_{1, 0, 0, 0};
    float distance_ = 0;
};

}  // namespace game
