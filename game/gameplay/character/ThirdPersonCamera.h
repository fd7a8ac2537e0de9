#pragma once
// ThirdPersonCamera: the follow camera of the player character. It orbits a pivot above
// the character by the look input, follows it with smoothing and frames it by the named
// camera state in use (blending between states on request). When geometry is behind it,
// it first rises and slides aside to keep its distance, and only then pulls in, never
// closer than the state's minimum distance; what still stands between it and the head
// fades out. It never looks up from below the feet of the character.
// One per scene, reached through `instance`.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/gameplay/character/CameraState.h"
#include <memory>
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
    float avoidSmooth = 6.0f;          // how fast the rise and slide around obstacles follow (1/s)
    float feetClearance = 0.5f;        // the camera stays this high above the character's feet
    float fadeAlpha = 0.25f;           // opacity of geometry between the camera and the head
    float fadeSpeed = 6.0f;            // opacity change per second
    float zoomMin = 0.8f;              // closest the player can zoom in
    float zoom = 0;                    // the player's zoom, metres added to the state's distance
    int cullingLayer = ~((1 << 1) | (1 << 2) | (1 << 5) | (1 << 9));
    bool lockCamera = false;
    float mouseX = 0;  // orbit yaw, degrees
    float mouseY = 20; // orbit pitch, degrees (+ looks down): the platform round the feet shows

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnDestroy() override;
    void OnDisable() override;
    void OnLateFrame() override;

    // Follows `t` from now on; the orbit starts behind it and the camera jumps there.
    void SetMainTarget(engine::Transform* t);
    // Switches to the named state, blending over time when `smooth`. Unknown names are
    // logged and change nothing.
    void ChangeState(const std::string& stateName, bool smooth);
    // Turns the orbit by look input (one frame's worth), scaled by the state's sensitivity.
    void RotateCamera(float x, float y);
    // Zooms in (negative) or out by metres, within zoomMin and the state's maximum distance.
    void Zoom(float metres);
    // One follow update of `dt` seconds (the late-frame hook runs it with the frame time).
    void FollowTarget(float dt);

    bool IsBlending() const { return blending_; }
    const CameraState* FindState(const std::string& stateName) const;
    float CurrentDistance() const { return distance_; }
    engine::Vector3 Pivot() const { return pivot_; }
    // The rise (degrees of pitch) and slide (metres) the camera uses to keep clear now.
    float AvoidPitch() const { return avoidPitch_; }
    float AvoidSide() const { return avoidSide_; }
    // True while the renderer is drawn faded because it stands in front of the character.
    bool IsFaded(const engine::Renderer* r) const;

private:
    struct Faded {
        engine::Ref<engine::Renderer> renderer;
        std::vector<engine::Ref<engine::Material>> original;
        std::vector<std::unique_ptr<engine::Material>> copies;
        float alpha = 1.0f;
        bool wanted = false;
    };
    // Clear distance along `back` from `from` (up to `wanted`).
    float ClearDistance(const engine::Vector3& from, const engine::Vector3& back, float wanted, float radius) const;
    void UpdateFades(const engine::Vector3& head, float dt);
    void RestoreFades();
    std::vector<Faded> faded_;
    float avoidPitch_ = 0, avoidSide_ = 0;
    CameraState blendTarget_;
    bool blending_ = false;
    bool snapNext_ = true;
    engine::Vector3 followPos_{0.0f};
    engine::Vector3 pivot_{0.0f};
    engine::Quaternion viewRot_{1, 0, 0, 0};
    float distance_ = 0;
};

}  // namespace game
