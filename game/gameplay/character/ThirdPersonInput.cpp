/*
 * Turns axes, buttons and touches into calls on the character controller and the camera. It works
 * on two clocks: each frame stores the move input, passes on button presses and turns the camera,
 * while each physics step runs the controller's motor on whatever input was stored last. OnStart
 * has to find and initialise a controller before either clock does anything. The input lock, set
 * on death, stops only the frame side, whereas losing CanControl stops the motor as well but
 * leaves the camera free.
 */
#include "game/gameplay/character/ThirdPersonInput.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include <algorithm>
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"

namespace game {

using namespace engine;

void ThirdPersonInput::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("horizontalInput", horizontalInput);
    v("verticalInput", verticalInput);
    v("jumpInput", jumpInput);
    v("sprintInput", sprintInput);
    v("crouchInput", crouchInput);
    v("rotateCameraXInput", rotateCameraXInput);
    v("rotateCameraYInput", rotateCameraYInput);
    v("mouseXInput", mouseXInput);
    v("mouseYInput", mouseYInput);
    v("zoomInput", zoomInput);
    v("mouseLookWithRightButton", mouseLookWithRightButton);
    v("zoomSpeed", zoomSpeed);
    v("touchLookSensitivity", touchLookSensitivity);
    v("lockMoveInput", lockMoveInput);
    v("lockCameraInput", lockCameraInput);
    v("lockAllInput", lockAllInput);
    v("cc", cc);
    v("tpCamera", tpCamera);
}

// Without a controller this returns before started_ is set, so OnFrame and OnPhysicsStep stay
// idle.
void ThirdPersonInput::OnStart() {
    if (!cc) cc = GetComponent<ThirdPersonController>();
    ThirdPersonController* c = cc.Get();
    if (!c) {
        Log::Error("KX >> ThirdPersonInput on \"{}\" has no ThirdPersonController", gameObject->name);
        return;
    }
    c->onDead.Add(this, &ThirdPersonInput::OnCharacterDead);
    c->Init();
    if (!tpCamera) tpCamera = ThirdPersonCamera::instance;
    if (ThirdPersonCamera* cam = tpCamera.Get()) cam->SetMainTarget(transform);
    started_ = true;
    if (GameController* gc = GameController::Instance()) {
        gc->thirdPersonInputRef = this;
        Log::Info("change call");
    }
}

void ThirdPersonInput::OnDestroy() {
    if (ThirdPersonController* c = cc.Get()) c->onDead.Remove(this, &ThirdPersonInput::OnCharacterDead);
}

// The lock zeroes the stored input, but physics steps go on, so the motor still runs for the dead
// character while CanControl holds.
void ThirdPersonInput::OnCharacterDead(GameObject*) {
    ThirdPersonController* c = cc.Get();
    if (!c) return;
    c->ResetInputAnimatorParameters();
    SetLockAllInput(true);
    c->StopCharacter();
}

// With no game controller or no player set, control is allowed.
bool ThirdPersonInput::CanControl() const {
    GameController* gc = GameController::Instance();
    if (!gc) return true;
    PlayerHandler* p = gc->player.Get();
    return !p || p->CanControl;
}

// The stored input must be cleared here because the physics step would go on using its last value.
// Unlocking restores nothing: a sprint key held throughout has to be pressed again, since only its
// down edge starts a sprint.
void ThirdPersonInput::SetLockAllInput(bool value) {
    lockAllInput = value;
    if (value)
        if (ThirdPersonController* c = cc.Get()) {
            c->input = Vector3(0.0f);
            c->isSprinting = false;
        }
}

// The camera is looked up again when unset, so one that appears after OnStart is still picked up.
void ThirdPersonInput::ChangeCameraState(const std::string& stateName) {
    if (!tpCamera) tpCamera = ThirdPersonCamera::instance;
    if (ThirdPersonCamera* cam = tpCamera.Get()) cam->ChangeState(stateName, false);
}

void ThirdPersonInput::ChangeCameraStateWithLerp(const std::string& stateName) {
    if (!tpCamera) tpCamera = ThirdPersonCamera::instance;
    if (ThirdPersonCamera* cam = tpCamera.Get()) cam->ChangeState(stateName, true);
}

void ThirdPersonInput::OnFrame() {
    if (!started_ || !cc) return;
    InputHandle();
}

void ThirdPersonInput::InputHandle() {
    // Runs before the CanControl test, so the player can look around while unable to move.
    if (!lockAllInput) CameraInput();
    if (lockAllInput || !CanControl()) {
        if (ThirdPersonController* c = cc.Get()) c->input = Vector3(0.0f);
        return;
    }
    MoveInput();
    SprintInput();
    CrouchInput();
    JumpInput();
}

void ThirdPersonInput::MoveInput() {
    ThirdPersonController* c = cc.Get();
    if (!c) return;
    if (lockMoveInput) {
        c->input = Vector3(0.0f);
        return;
    }
    // Unsmoothed: a held key is the whole intent at once (the controller smooths the speed
    // itself), so a jump pressed together with the first step forward is a moving jump.
    c->input = Vector3(Input::GetAxisRaw(horizontalInput), 0.0f, Input::GetAxisRaw(verticalInput));
}

void ThirdPersonInput::CameraInput() {
    ThirdPersonCamera* cam = tpCamera.Get();
    if (!cam || lockCameraInput) return;
    float x = Input::GetAxis(rotateCameraXInput);
    float y = Input::GetAxis(rotateCameraYInput);
    // Sticks give a rate; scale it to the frame so the orbit speed does not follow the frame rate.
    const float frame = Time::UnscaledDeltaTime() * 60.0f;
    // At 30 fps the factor is 2, at 120 fps it is 0.5, so a held stick turns equally far per
    // second. Mouse and touch values are already movement since the last frame, so they are added
    // after this scaling.
    x *= frame;
    y *= frame;
    const bool captured = Input::GetCursorLockMode() == CursorLockMode::Locked;
    if (captured || !mouseLookWithRightButton || Input::GetMouseButton(1)) {
        x += Input::GetAxis(mouseXInput);
        y += Input::GetAxis(mouseYInput);
    }
    // A drag that started on the right half of the screen orbits; the left half holds the joystick.
    const float half = static_cast<float>(Input::ScreenWidth()) * 0.5f;
    for (const Touch& t : Input::Touches()) {
        // The side is judged by where the drag began, so a finger crossing the middle keeps its
        // role: on a 1920-wide screen, a start at x = 960 or more orbits. The mouse's own touch is
        // skipped because its axes are read above.
        if (t.fingerId == Input::MouseTouchId || t.phase != TouchPhase::Moved || t.startPosition.x < half) continue;
        x += t.deltaPosition.x * touchLookSensitivity;
        y += t.deltaPosition.y * touchLookSensitivity;
    }
    const float sensitivity = LookSensitivity();
    x *= sensitivity;
    y *= sensitivity * (InvertLook() ? -1.0f : 1.0f);
    if (x != 0.0f || y != 0.0f) cam->RotateCamera(x, y);
    if (!zoomInput.empty() && Input::HasAxis(zoomInput))
        if (const float wheel = Input::GetAxis(zoomInput); wheel != 0.0f) cam->Zoom(-wheel * zoomSpeed);
}

float ThirdPersonInput::LookSensitivity() {
    // A stored 0 becomes 0.1, so looking never freezes, and a stored 9 becomes 5.
    return std::clamp(Prefs::GetFloat("LookSensitivity", 1.0f), 0.1f, 5.0f);
}

bool ThirdPersonInput::InvertLook() { return Prefs::GetInt("InvertLook", 0) != 0; }

void ThirdPersonInput::JumpInput() {
    if (ThirdPersonController* c = cc.Get(); c && Input::GetButtonDown(jumpInput)) c->JumpInput();
}

void ThirdPersonInput::SprintInput() {
    ThirdPersonController* c = cc.Get();
    if (!c) return;
    if (Input::GetButtonDown(sprintInput)) c->Sprint(true);
    else if (Input::GetButtonUp(sprintInput)) c->Sprint(false);
}

void ThirdPersonInput::CrouchInput() {
    if (ThirdPersonController* c = cc.Get(); c && Input::GetButtonDown(crouchInput)) c->Crouch();
}

// The order matters: the move direction is refreshed from the current camera before the motor and
// the rotation step run, and the animator comes last so that it follows their results.
void ThirdPersonInput::OnPhysicsStep() {
    ThirdPersonController* c = cc.Get();
    if (!started_ || !c || !c->IsActiveAndEnabled()) return;
    if (!CanControl()) return;
    if (!tpCamera) tpCamera = ThirdPersonCamera::instance;
    ThirdPersonCamera* cam = tpCamera.Get();
    c->UpdateMoveDirection(cam ? cam->transform : nullptr);
    c->UpdateMotor();
    c->ControlLocomotionType();
    c->ControlRotationType();
    c->UpdateAnimator();
}

ENGINE_REGISTER_TYPE(ThirdPersonInput)
    .Method("SetLockAllInput", &ThirdPersonInput::SetLockAllInput)
    .Method("SetLockBasicInput", &ThirdPersonInput::SetLockBasicInput)
    .Method("ChangeCameraState", &ThirdPersonInput::ChangeCameraState)
    .Method("ChangeCameraStateWithLerp", &ThirdPersonInput::ChangeCameraStateWithLerp);

}  // namespace game
