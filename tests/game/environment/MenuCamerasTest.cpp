// The menu's orbit cameras, the character's swipe spin and the small camera helpers.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "game/environment/CameraUtilities.h"
#include "game/environment/MenuCameras.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include <cmath>

using namespace engine;

namespace {

// The frame step of these tests. Expected angles are built from it: at 20 degrees a second, one
// frame turns by 20 / 60 = 0.333 degrees.
constexpr float Dt = 1.0f / 60.0f;

// Places a target and lets each camera component work on it frame by frame with injected input.
// The input is cleared before the engine is torn down, so that no touch or button held by one test
// reaches the next.
class MenuCamerasTest : public EngineTest {
protected:
    GameObject* target = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        target = Make("Character");
        // Away from the origin on every axis, so a camera that circled the world's centre instead
        // of the target would fail the orbit checks.
        target->transform->SetPosition({4, 1, -3});
    }
    void TearDown() override {
        Input::ClearInjected();
        EngineTest::TearDown();
    }
    // Where the camera sits on its orbit and where it looks, relative to the target.
    void ExpectOnOrbit(const Transform& cam, float distance, float height) {
        Vector3 off = cam.Position() - target->transform->Position();
        EXPECT_NEAR(std::hypot(off.x, off.z), distance, 1e-3f);
        EXPECT_NEAR(off.y, height, 1e-3f);
        Vector3 look = target->transform->Position() + Vector3(0, height / 2, 0) - cam.Position();
        EXPECT_NEAR(glm::dot(glm::normalize(look), cam.Forward()), 1.0f, 1e-4f);
    }
    // Degrees around the up axis: 0 along +z and 90 along +x, so a growing heading is a turn to
    // the right seen from above.
    static float Heading(const Vector3& off) { return std::atan2(off.x, off.z) * 180.0f / 3.14159265f; }
};

}  // namespace

TEST_F(MenuCamerasTest, TheAutomaticOrbitCirclesEveryEighteenSeconds) {
    GameObject* camGo = Make("Camera");
    auto* orbit = camGo->AddComponent<game::CameraAutoRotate>();
    orbit->target = target->transform;
    Frame(Dt);
    ExpectOnOrbit(*camGo->transform, 5, 2);
    Vector3 start = camGo->transform->Position() - target->transform->Position();
    EXPECT_NEAR(Heading(start), 20.0f * Dt, 1e-3f);  // from forward, turning at 20 degrees/s
    Run(4.5f, Dt);
    ExpectOnOrbit(*camGo->transform, 5, 2);
    // 4.5 s at 20 degrees a second make 90, and the single frame before them adds its own step.
    EXPECT_NEAR(Heading(camGo->transform->Position() - target->transform->Position()), 90.0f + 20.0f * Dt, 0.05f);
    Run(13.5f, Dt);
    Vector3 back = camGo->transform->Position() - target->transform->Position();
    // 4.5 + 13.5 = 18 s, a full 360 degrees since `start` was taken. Comparing positions avoids
    // the jump in the heading at 180.
    EXPECT_NEAR(glm::length(back - start), 0.0f, 0.01f);
    // Without a target it stays where it is.
    orbit->target = nullptr;
    Vector3 at = camGo->transform->Position();
    Run(1.0f, Dt);
    EXPECT_EQ(camGo->transform->Position(), at);
}

TEST_F(MenuCamerasTest, ADragTurnsTheOrbitAndEasesBackToTheSteadySpin) {
    GameObject* camGo = Make("Camera");
    auto* orbit = camGo->AddComponent<game::CameraTouchRotate>();
    orbit->target = target->transform;
    orbit->canHandleInput = true;
    Frame(Dt);
    ExpectOnOrbit(*camGo->transform, 5, 2);
    EXPECT_LT(camGo->transform->Position().z, target->transform->Position().z);  // from behind
    Input::InjectTouch(0, TouchPhase::Began, {500, 300});
    // The touch gets a frame of its own first, so the next one measures the 10 pixels from where
    // the finger came down.
    Frame(Dt);
    const float before = orbit->currentAngle;
    Input::InjectTouch(0, TouchPhase::Moved, {510, 300});
    Frame(Dt);
    // Ten pixels turn the orbit by 13.33 degrees within the frame, about 1.33 for each pixel. The
    // angle follows the finger directly: the velocity of 240 would give only 240 / 60 = 4 degrees.
    EXPECT_NEAR(orbit->currentAngle - before, 13.33f, 0.01f);
    EXPECT_FLOAT_EQ(orbit->manualVelocity, 240.0f);
    Input::InjectTouch(0, TouchPhase::Ended, {510, 300});
    Frame(Dt);
    EXPECT_FALSE(orbit->dragging);
    // After the release the velocity loses 2 * Dt of its gap to the steady 20 in each frame. The
    // gap is 240 - 20 = 220, so the first frame takes off 7.33 and leaves 232.67.
    EXPECT_NEAR(orbit->manualVelocity, 240.0f - 220.0f * 2.0f * Dt, 0.01f);
    Run(3.0f, Dt);
    EXPECT_NEAR(orbit->manualVelocity, 20.0f, 1.0f);
    // The gap shrinks by a share of itself, so the velocity comes close to 20 from above without
    // dropping below it; after three seconds about half a degree a second is left.
    EXPECT_GT(orbit->manualVelocity, 20.0f);

    // The mouse stands in without touches: a 10-pixel move while held.
    Input::InjectMousePosition({100, 100});
    Input::InjectMouseButton(0, true);
    Frame(Dt);
    const float held = orbit->currentAngle;
    Input::InjectMousePosition({110, 100});
    Frame(Dt);
    EXPECT_NEAR(orbit->currentAngle - held, 13.33f, 0.01f);
    Input::InjectMouseButton(0, false);
    Frame(Dt);
    EXPECT_FALSE(orbit->dragging);
}

TEST_F(MenuCamerasTest, BlockedInputKeepsTheAutomaticSpin) {
    GameObject* camGo = Make("Camera");
    auto* orbit = camGo->AddComponent<game::CameraTouchRotate>();
    orbit->target = target->transform;
    orbit->canHandleInput = true;
    // The switch's block, while its object is enabled.
    GameObject* blocker = Make("Block");
    // Kept inactive until `cameraRotation` is set, because enabling the component is what applies
    // the block.
    blocker->SetActive(false);
    blocker->AddComponent<game::EnableDisableActions>()->cameraRotation = orbit;
    blocker->SetActive(true);
    EXPECT_FALSE(orbit->canHandleInput);
    // Already at the steady speed, so no easing disturbs the angle: the frame below must turn
    // exactly one step of 0.333 degrees, where an accepted drag of 40 pixels would turn it by
    // about 53.
    orbit->manualVelocity = 20.0f;
    Input::InjectTouch(0, TouchPhase::Began, {500, 300});
    Frame(Dt);
    Input::InjectTouch(0, TouchPhase::Moved, {540, 300});
    const float before = orbit->currentAngle;
    Frame(Dt);
    EXPECT_FALSE(orbit->dragging);
    EXPECT_NEAR(orbit->currentAngle - before, 20.0f * Dt, 1e-4f);
    blocker->SetActive(false);
    EXPECT_TRUE(orbit->canHandleInput);
}

TEST_F(MenuCamerasTest, TheSwipeSpinsTenTimesFasterByTouchThanByMouse) {
    auto* spin = target->AddComponent<game::CharacterSwipeRotate>();
    Input::InjectTouch(0, TouchPhase::Began, {500, 300});
    Frame(Dt);
    Input::InjectTouch(0, TouchPhase::Moved, {520, 300});
    Frame(Dt);
    const float byTouch = spin->rotationVelocity;
    // 20 pixels to the right give -100, or -5 a pixel. The mouse below gives -10 for the same
    // distance.
    EXPECT_FLOAT_EQ(byTouch, -100.0f);
    Input::InjectTouch(0, TouchPhase::Ended, {520, 300});
    Frame(Dt);
    // The velocity is multiplied by 0.95 in each of 300 frames, which leaves next to nothing of
    // the -100 for the mouse part to inherit.
    Run(5.0f, Dt);  // inertia dies away
    EXPECT_NEAR(spin->rotationVelocity, 0.0f, 0.1f);

    Input::InjectMousePosition({100, 100});
    Input::InjectMouseButton(0, true);
    Frame(Dt);
    Input::InjectMousePosition({120, 100});
    // Read before the frame that handles the move, so the difference below holds only that frame's
    // turn.
    const float yaw = target->transform->EulerAngles().y;
    Frame(Dt);
    EXPECT_FLOAT_EQ(spin->rotationVelocity * 10.0f, byTouch);
    // Turned about its up axis by the velocity this frame (to the left: negative).
    float turned = std::remainder(target->transform->EulerAngles().y - yaw, 360.0f);
    EXPECT_NEAR(turned, -10.0f * Dt, 1e-3f);
    Input::InjectMouseButton(0, false);
    Frame(Dt);
    const float v = spin->rotationVelocity;
    Frame(Dt);
    // With the button up, a frame keeps 1 - 3 / 60 = 0.95 of the velocity. It is measured from the
    // frame after the release.
    EXPECT_NEAR(spin->rotationVelocity, v * (1.0f - 3.0f * Dt), 1e-4f);
}

TEST_F(MenuCamerasTest, TheFollowerKeepsItsOffsetFromThePlayer) {
    GameObject* gcGo = Make("GameController");
    auto* gc = gcGo->AddComponent<game::GameController>();
    auto* follower = Make("Follower")->AddComponent<game::FollowCam>();
    follower->offset = {0, 3, -2};
    Frame(Dt);
    EXPECT_EQ(follower->transform->Position(), Vector3(0, 0, 0));  // no player yet
    gc->currentPlayer = target;
    Frame(Dt);
    // Target plus offset: (4, 1, -3) + (0, 3, -2) = (4, 4, -5). The small whole numbers are exact
    // in floats, so plain equality works.
    EXPECT_EQ(follower->transform->Position(), Vector3(4, 4, -5));
}

TEST_F(MenuCamerasTest, TheBillboardFacesTheCameraOnceOrAlways) {
    GameObject* camGo = Make("Camera");
    camGo->tag = "MainCamera";
    camGo->AddComponent<Camera>();
    camGo->transform->SetPosition({0, 0, 10});
    GameObject* once = Make("Once");
    auto* a = once->AddComponent<game::LookAtCamera>();
    a->lookOnlyOnAwake = true;
    GameObject* always = Make("Always");
    always->AddComponent<game::LookAtCamera>();
    Frame(Dt);
    // Both billboards stand at the origin, so the direction to the camera at (0, 0, 10) is simply
    // +z.
    EXPECT_NEAR(glm::dot(once->transform->Forward(), Vector3(0, 0, 1)), 1.0f, 1e-4f);
    camGo->transform->SetPosition({10, 0, 0});
    Frame(Dt);
    // The camera has moved to the +x side: the first billboard keeps its old direction, and the
    // other one turns after it.
    EXPECT_NEAR(glm::dot(once->transform->Forward(), Vector3(0, 0, 1)), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(always->transform->Forward(), Vector3(1, 0, 0)), 1.0f, 1e-4f);
}

TEST_F(MenuCamerasTest, TheCameraResetVolumeReturnsThePlayerCameraToDefault) {
    GameObject* camGo = Make("PlayerCamera");
    // The states and the starting state have to be in place before the component wakes.
    camGo->SetActive(false);
    auto* tpc = camGo->AddComponent<game::ThirdPersonCamera>();
    game::CameraState def, lift;
    lift.Name = "Lift";
    tpc->cameraStates = {def, lift};
    tpc->startState = "Lift";
    camGo->SetActive(true);
    GameObject* gcGo = Make("GameController");
    auto* gc = gcGo->AddComponent<game::GameController>();
    GameObject* inputGo = Make("Input");
    // Never switched on: the input object serves only as the link by which the volume gets from
    // the game controller to the camera.
    inputGo->SetActive(false);
    auto* input = inputGo->AddComponent<game::ThirdPersonInput>();
    input->tpCamera = tpc;
    gc->thirdPersonInputRef = input;
    Frame(Dt);
    tpc->ChangeState("Lift", false);
    // The camera has to be away from the default first, or the reset below could not be told from
    // doing nothing.
    ASSERT_EQ(tpc->currentStateName, "Lift");

    auto* volume = Make("Volume")->AddComponent<game::ChangeCam>();
    // Both kinds of body carry a PlayerHandler and differ only in their tag, so the tag alone
    // decides the result. The trigger handlers are called directly, without a physics step.
    auto body = [&](bool tagged) {
        GameObject* g = Make("Body");
        g->SetActive(false);
        g->tag = tagged ? "Player" : "Untagged";
        g->AddComponent<game::PlayerHandler>();
        return g->AddComponent<BoxCollider>();
    };
    volume->OnTriggerEnter(body(false));  // untagged: not the player
    EXPECT_EQ(tpc->currentStateName, "Lift");
    volume->OnTriggerEnter(body(true));
    EXPECT_EQ(tpc->currentStateName, "Default");

    auto* marker = Make("Marker")->AddComponent<game::AnimeState>();
    LogCapture log;
    marker->OnTriggerEnter(body(true));
    EXPECT_TRUE(log.Contains("there???"));
    marker->anime = game::StateAnime::Climb;
    // Drops the line from the first call, so the last check sees only what the climbing marker
    // logs.
    log.Clear();
    marker->OnTriggerEnter(body(true));
    EXPECT_FALSE(log.Contains("there???"));
}
