#pragma once
// ThirdPersonInput: reads the player's controls (the named axes and buttons that the
// keyboard, a gamepad and the on-screen joystick and buttons all feed), hands them to
// the character controller, runs the controller each physics step and drives the follow
// camera's orbit and state changes.
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include <string>

namespace game {

class ThirdPersonController;
class ThirdPersonCamera;

class ThirdPersonInput : public engine::Behaviour {
    ENGINE_COMPONENT(ThirdPersonInput)

public:
    std::string horizontalInput = "Horizontal";
    std::string verticalInput = "Vertical";
    std::string jumpInput = "Jump";
    std::string sprintInput = "Sprint";
    std::string crouchInput = "Crouch";
    std::string rotateCameraXInput = "LookX";
    std::string rotateCameraYInput = "LookY";
    std::string mouseXInput = "Mouse X";
    std::string mouseYInput = "Mouse Y";
    std::string zoomInput = "Mouse ScrollWheel";
    // While the cursor is captured (play) the mouse always looks around; with a free
    // cursor it looks only while the right button is held, so the cursor stays free for
    // the UI.
    bool mouseLookWithRightButton = true;
    float zoomSpeed = 5.0f;  // metres of zoom per unit of the wheel axis
    // Degrees of orbit per pixel of a drag on the right half of the screen (times the
    // camera state's sensitivity).
    float touchLookSensitivity = 0.08f;
    bool lockMoveInput = false;
    bool lockCameraInput = false;
    bool lockAllInput = false;

    engine::Ref<ThirdPersonController> cc;
    engine::Ref<ThirdPersonCamera> tpCamera;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnDestroy() override;

    // While locked, no control moves, jumps or turns anything.
    void SetLockAllInput(bool value);
    void SetLockBasicInput(bool value) { lockMoveInput = value; }
    void ChangeCameraState(const std::string& stateName);
    void ChangeCameraStateWithLerp(const std::string& stateName);

    // One frame of reading: the move input, the actions and the camera orbit.
    void InputHandle();
    void MoveInput();
    void CameraInput();
    void JumpInput();
    void SprintInput();
    void CrouchInput();

    // The game controller's player handler says whether the character may be driven.
    bool CanControl() const;

    // The player's look settings from the save store: "LookSensitivity" (a factor,
    // default 1) and "InvertLook" (non-zero inverts the vertical look).
    static float LookSensitivity();
    static bool InvertLook();

private:
    void OnCharacterDead(engine::GameObject* dead);
    bool started_ = false;
};

}  // namespace game
