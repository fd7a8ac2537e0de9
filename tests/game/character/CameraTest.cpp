// The follow camera: named states and blends, the first-move switch away from the
// opening framing, orbiting, and pulling in when a wall is in the way.
#include "CharacterFixture.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

using namespace character_test;

namespace {
class CameraTest : public CharacterTest {};
}  // namespace

TEST_F(CameraTest, StatesChangeAtOnceOrBlendAndUnknownNamesChangeNothing) {
    ThirdPersonCamera* cam = Camera({"Default", "Far"});
    Step();
    EXPECT_EQ(cam->currentState.Name, "Default");
    EXPECT_FLOAT_EQ(cam->currentState.defaultDistance, 3.0f);

    cam->ChangeState("Far", true);
    Frame(0.05f);
    EXPECT_GT(cam->currentState.defaultDistance, 3.0f);
    EXPECT_LT(cam->currentState.defaultDistance, 4.0f);
    Run(3.0f);
    EXPECT_FALSE(cam->IsBlending());
    EXPECT_FLOAT_EQ(cam->currentState.defaultDistance, 4.0f);
    // Once the blend is over, edits of the current state stay (the speed booster's field of view).
    cam->currentState.fov = 75;
    Run(0.5f);
    EXPECT_FLOAT_EQ(cam->currentState.fov, 75.0f);

    LogCapture log;
    cam->ChangeState("Nowhere", false);
    EXPECT_EQ(cam->currentStateName, "Far");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Nowhere", true));
    cam->ChangeState("Default", false);
    EXPECT_FLOAT_EQ(cam->currentState.defaultDistance, 3.0f);
}

TEST_F(CameraTest, TheFirstMoveEndsTheOpeningFramingOnce) {
    Floor();
    Prefs::SetInt("IsFirstTimeLerp", 0);
    ThirdPersonCamera* cam = Camera();
    Rig p = Player(Vector3(0, 0.02f, 0));
    Seconds(0.3f);
    p.input->ChangeCameraStateWithLerp("FirstTime");
    Seconds(2.0f);
    EXPECT_EQ(cam->currentStateName, "FirstTime");
    Hold("Vertical", 1);
    Seconds(0.3f);
    EXPECT_EQ(cam->currentStateName, "Default");
    EXPECT_EQ(Prefs::GetInt("IsFirstTimeLerp"), 1);
    p.input->ChangeCameraStateWithLerp("FirstTime");
    Seconds(0.5f);
    EXPECT_EQ(cam->currentStateName, "FirstTime");  // not switched a second time
}

TEST_F(CameraTest, FollowsBehindOrbitsByLookInputAndMovesRelativeToTheView) {
    Floor();
    ThirdPersonCamera* cam = Camera();
    Rig p = Player(Vector3(0, 0.02f, 0));
    Seconds(1.0f);
    // Behind the character (which faces +z), at the state's distance from the pivot.
    EXPECT_LT(cam->transform->Position().z, -2.0f);
    EXPECT_NEAR(cam->CurrentDistance(), 3.0f, 0.05f);

    Hold("LookX", 1);
    Seconds(0.5f);
    Hold("LookX", 0);
    Seconds(1.0f);
    const float yaw = cam->mouseX;
    EXPECT_GT(yaw, 45.0f);
    // "Forward" now runs along the camera's flat forward.
    Vector3 viewFwd = cam->transform->Forward();
    viewFwd.y = 0;
    viewFwd = math::Normalized(viewFwd);
    const Vector3 start = p.Pos();
    Hold("Vertical", 1);
    Seconds(1.0f);
    Vector3 moved = p.Pos() - start;
    moved.y = 0;
    EXPECT_GT(glm::dot(math::Normalized(moved), viewFwd), 0.95f);
}

// Something behind the camera: it rises over a low wall and keeps its distance; a wall it
// cannot get round pulls it in, but never closer than the state's minimum, and the wall
// between it and the head is drawn faded until it is out of the way.
TEST_F(CameraTest, AWallBehindRaisesTheCameraBeforePullingItInAndFadesWhatIsInTheWay) {
    struct Case {
        const char* name;
        float wallHeight;
        float wallZ;  // the tall wall stands close enough that even the risen camera is behind it
        bool keepsDistance;
    };
    for (Case c : {Case{"low wall", 1.8f, -1.0f, true}, Case{"tall wall", 8.0f, -0.5f, false}}) {
        SCOPED_TRACE(c.name);
        Fresh();
        Floor();
        BoxCollider* wall = Box("Wall", Vector3(0, c.wallHeight / 2, c.wallZ), Vector3(30, c.wallHeight, 0.2f));
        auto* wallRenderer = wall->gameObject->AddComponent<MeshRenderer>();
        Material mat("Standard");
        wallRenderer->SetMaterial(&mat);
        ThirdPersonCamera* cam = Camera();
        Player(Vector3(0, 0.02f, 0));
        Seconds(1.5f);
        const float wanted = cam->currentState.defaultDistance;
        if (c.keepsDistance) {
            EXPECT_NEAR(cam->CurrentDistance(), wanted, 0.05f);
            EXPECT_GT(cam->AvoidPitch(), 5.0f) << "kept its distance without rising";
            EXPECT_GT(cam->transform->Position().y, c.wallHeight);
            EXPECT_FALSE(cam->IsFaded(wallRenderer));
        } else {
            EXPECT_LT(cam->CurrentDistance(), wanted - 0.5f);
            EXPECT_GE(cam->CurrentDistance(), cam->currentState.minDistance - 1e-3f) << "closer than the minimum";
            EXPECT_TRUE(cam->IsFaded(wallRenderer)) << "the wall in front of the character is not faded";
            EXPECT_NE(wallRenderer->GetMaterial(), &mat);
            EXPECT_LT(wallRenderer->GetMaterial()->color().a, 0.5f);
            // Out of the way, it gets its own material back.
            wall->gameObject->transform->SetPosition(Vector3(0, 4, -30));
            Seconds(1.0f);
            EXPECT_FALSE(cam->IsFaded(wallRenderer));
            EXPECT_EQ(wallRenderer->GetMaterial(), &mat);
        }
        Object::DestroyImmediate(cam->gameObject);
    }
}

// Looking up as far as the stick allows never takes the camera below the character's feet.
TEST_F(CameraTest, LookingUpNeverTakesTheCameraBelowTheFeet) {
    Floor();
    Box("Platform", Vector3(0, 4.5f, 0), Vector3(3, 1, 3));
    ThirdPersonCamera* cam = Camera();
    Rig p = Player(Vector3(0, 5.02f, 0));
    Seconds(0.5f);
    Hold("LookY", 1);  // stick up: look up
    Seconds(2.0f);
    Hold("LookY", 0);
    Seconds(0.5f);
    EXPECT_GE(cam->transform->Position().y, p.Pos().y + cam->feetClearance - 0.05f);
}

TEST_F(CameraTest, TheReturningPlayersDistanceHoldsThroughBlendsBackToDefault) {
    // Back to "Default" by the first move, or after a pogo jump's "PowerUp" framing.
    for (bool byFirstMove : {true, false}) {
        SCOPED_TRACE(byFirstMove ? "first move" : "after PowerUp");
        Fresh();
        Floor();
        Prefs::SetInt("IsFirstTime", 1);  // a returning player
        Prefs::SetInt("IsFirstTimeLerp", byFirstMove ? 0 : 1);
        ThirdPersonCamera* cam = Camera();
        gc->PlayerCamera = cam;
        Rig p = Player(Vector3(0, 0.02f, 0));
        Seconds(0.3f);
        gc->StartGame();
        EXPECT_FLOAT_EQ(cam->currentState.defaultDistance, 2.5f);
        Seconds(1.0f);
        if (byFirstMove) {
            Hold("Vertical", 1);
            Seconds(0.3f);
            Hold("Vertical", 0);
            EXPECT_EQ(cam->currentStateName, "Default");
            EXPECT_EQ(Prefs::GetInt("IsFirstTimeLerp"), 1);
        } else {
            p.input->ChangeCameraStateWithLerp("PowerUp");
            Seconds(3.0f);
            EXPECT_FLOAT_EQ(cam->currentState.defaultDistance, 5.0f);
            p.input->ChangeCameraStateWithLerp("Default");
        }
        Seconds(3.0f);
        EXPECT_FALSE(cam->IsBlending());
        EXPECT_FLOAT_EQ(cam->currentState.defaultDistance, 2.5f);
        EXPECT_NEAR(cam->CurrentDistance(), 2.5f, 0.05f);
    }
}
