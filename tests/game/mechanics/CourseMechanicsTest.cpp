// The mechanics of the shipped course: each is there and wired, and each does its job on
// the real scene — the lift carries the player up to the second milestone once, a moving
// platform carries it across its gap, the zipline drops it on its landing, the stone opens
// the gate (and a later load finds it open), the lever lowers the drawbridge.
#include "support/EngineFixture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/TriggerGenericAction.h"
#include "game/gameplay/character/ZiplineAction.h"
#include "game/mechanics/GroundProbes.h"
#include "game/mechanics/LeverPull.h"
#include "game/mechanics/Lift.h"
#include "game/mechanics/MovingPlatform.h"
#include "game/mechanics/PipeShaker.h"
#include "game/mechanics/PressureStoneHandler.h"
#include "game/ui/UIController.h"

#include <algorithm>
#include <cmath>

using namespace engine;
using namespace game;

namespace {

// Frame length in seconds, 50 frames to a second. The loop limits below count these frames: 500 is
// 10 s, 600 is 12 s, 1000 is 20 s and 2000 is 40 s.
constexpr float kStep = 0.02f;

// Runs against the real scene file instead of a hand-built one. A test calls Play to load it and
// spawn the player, moves the player to a mechanic with Put, steps frames, and reads the result
// through At, On or the mechanic's own state.
class CourseMechanicsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        SoundsSO::SynthesiseGameClips();
        // Has to come before Play, whose LoadScene(1) picks a scene by its index in this list.
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
    }
    void TearDown() override {
        EngineTest::TearDown();
        Prefs::Close();
    }
    void Play() {
        // Marks a returning player. With no milestone stored in the fresh preferences, the player
        // then spawns at the first milestone and not at the first-launch point.
        Prefs::SetInt("IsFirstTime", 1);
        ASSERT_TRUE(SceneManager::LoadScene(1));
        // Lets the loaded scene run a frame before its two controllers are looked up.
        Frame();
        gc = GameController::Instance();
        ui = UIController::Instance();
        ASSERT_TRUE(gc && ui);
        gc->StartGame();
        // Gives the new character a second to settle before a test moves it.
        Run(1.0f, kStep);
        ASSERT_TRUE(gc->currentPlayer);
    }
    // Teleports through the rigidbody and clears the velocity first, so speed from an earlier fall
    // or run does not carry into the new place. Callers aim slightly above the target so that the
    // character drops onto it and does not start inside it.
    void Put(const Vector3& p) {
        auto* rb = gc->currentPlayer->GetComponent<Rigidbody>();
        rb->SetVelocity(Vector3(0.0f));
        rb->SetPosition(p);
    }
    Vector3 At() const { return gc->currentPlayer->transform->Position(); }
    // Whether the feet stand on the named piece's top.
    bool On(const std::string& piece) {
        GameObject* go = engine->FindObject(piece);
        if (!go) return false;
        // Undoing the piece's rotation puts the offset in its own axes, so the test also works on
        // turned pieces. The half extents come from the local scale, which holds for a unit box
        // without a scaled parent.
        const Vector3 local = glm::inverse(go->transform->Rotation()) * (At() - go->transform->Position());
        const Vector3 half = go->transform->LocalScale() * 0.5f;
        // For a piece scaled (4, 1, 4) the limits are 2 sideways and a top at 0.5: feet at local
        // (1.5, 0.55, -1) count as on it, while x = 2.1 is off the edge and y = 0.8 is too high.
        return std::fabs(local.x) <= half.x && std::fabs(local.z) <= half.z && std::fabs(local.y - half.y) < 0.2f;
    }
    // The course has more than one gate, so they are told apart by object name. Gives null both
    // when the object is absent and when it has no stone handler, which callers check.
    PressureStoneHandler* GateNamed(const char* name) {
        GameObject* go = engine->FindObject(name);
        return go ? go->GetComponent<PressureStoneHandler>() : nullptr;
    }
    // Null until Play sets them, and tied to the scene it loaded. After a second LoadScene the
    // tests look objects up again and leave these two alone.
    GameController* gc = nullptr;
    UIController* ui = nullptr;
};

}  // namespace

TEST_F(CourseMechanicsTest, EachMechanicIsOnTheCourseAndWired) {
    Play();
    // The tower has a lift in every stretch from the second on (assets/data/tower.txt).
    const auto lifts = engine->FindObjectsOfType<Lift>();
    // An assertion that ends the test, because front() is used on this list further down.
    ASSERT_GE(lifts.size(), 2u);
    for (Lift* lift : lifts) {
        SCOPED_TRACE(lift->gameObject->name);
        EXPECT_TRUE(lift->target && lift->rb && lift->col && lift->particleObject);
        ASSERT_EQ(lift->btnsToEnable.size(), 1u);
        EXPECT_EQ(lift->btnsToEnable[0]->name, "LiftButton");
        EXPECT_GT(lift->target->Position().y - lift->transform->Position().y, 3.0f) << "up a tall wall";
    }
    // The game controller's lift effect is the first lift's (it hides it from milestone 2 on).
    EXPECT_EQ(gc->liftParticle.Get(), lifts.front()->particleObject.Get());
    // Also fixes the search order that the lift test relies on when it takes front() as the lift
    // to the second milestone.
    EXPECT_EQ(lifts.front()->gameObject->name, "Lift_Milestone2Platform");
    ASSERT_TRUE(ThirdPersonCamera::instance);
    EXPECT_NE(ThirdPersonCamera::instance->FindState("Lift"), nullptr);

    EXPECT_GE(engine->FindObjectsOfType<MovingPlatform>().size(), 2u);
    for (MovingPlatform* p : engine->FindObjectsOfType<MovingPlatform>()) {
        EXPECT_TRUE(p->targetPos);
        EXPECT_GT(p->moveSpeed, 0.5f);
    }

    auto* gate = engine->FindObjectOfType<PressureStoneHandler>();
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->pressureStone && gate->GateCamera && gate->leftGate && gate->rightGate && gate->Effect &&
                gate->gateMessageObject);
    // Off at rest; it comes on for the gate's cut-scene.
    EXPECT_FALSE(gate->GateCamera->ActiveSelf());
    ASSERT_EQ(gate->itemToDisableAfterAnimation.size(), 1u);
    EXPECT_TRUE(gate->itemToDisableAfterAnimation[0]->GetComponent<Collider>()) << "the blocker";

    const auto levers = engine->FindObjectsOfType<LeverPull>();
    ASSERT_GE(levers.size(), 2u);
    for (LeverPull* lever : levers) {
        SCOPED_TRACE(lever->gameObject->name);
        EXPECT_TRUE(lever->objectToMove);
        auto* action = lever->GetComponent<TriggerGenericAction>();
        ASSERT_NE(action, nullptr);
        // The action waits for the on-screen button, which is how the lever test pulls it.
        EXPECT_EQ(action->actionInputType, GenericActionInputType::ButtonClick);
    }

    const auto lines = engine->FindObjectsOfType<ZiplineAnchorPoints>();
    ASSERT_GE(lines.size(), 2u);
    for (ZiplineAnchorPoints* anchors : lines) {
        SCOPED_TRACE(anchors->gameObject->name);
        EXPECT_EQ(anchors->gameObject->tag, "Zipline");
        EXPECT_TRUE(anchors->ziplineDirectionRef);
    }
    ASSERT_TRUE(gc->ziplineHander);
    auto* handles = gc->ziplineHander->GetComponent<ZiplineHandler>();
    ASSERT_NE(handles, nullptr);
    EXPECT_TRUE(handles->ziplineHandler && handles->dummyZiplineHandler);
    // The spawned player's action must refer to the same handles as the game controller; a
    // different object would leave the two working on separate handles.
    EXPECT_EQ(gc->currentPlayer->GetComponent<ZiplineAction>()->ziplineHandler.Get(), handles);

    EXPECT_GE(engine->FindObjectsOfType<PipeEffects::PipeShaker>().size(), 4u);
    for (const char* pipe : {"Pipe1", "Pipe2", "Pipe3", "Pipe4"}) {
        GameObject* go = engine->FindObject(pipe);
        ASSERT_NE(go, nullptr) << pipe;
        EXPECT_EQ(go->Layer(), LayerMask::NameToLayer("Pipe"));
    }
}

TEST_F(CourseMechanicsTest, TheLiftCarriesThePlayerUpToTheSecondMilestoneOnce) {
    Play();
    Lift* lift = engine->FindObjectsOfType<Lift>().front();
    GameObject* button = lift->btnsToEnable[0].Get();
    // Placed on the lift and given half a second, the player should be noticed, which shows the
    // button.
    Put(lift->transform->Position() + Vector3(0, 0.05f, 0));
    Run(0.5f, kStep);
    ASSERT_TRUE(button->ActiveSelf());
    ui->LiftBtnClick();
    // The ride may not begin in the very frame of the click, so the first 5 frames run regardless
    // of canMove. From then on the loop ends as soon as the lift stops, or after 12 s if it never
    // does.
    for (int i = 0; i < 600 && (lift->canMove || i < 5); ++i) Frame(kStep);
    EXPECT_FALSE(lift->canMove);
    EXPECT_NEAR(lift->transform->Position().y, lift->target->Position().y, 1e-4f);
    // The player must not stay attached to the lift once it has arrived.
    EXPECT_EQ(gc->currentPlayer->transform->Parent(), nullptr);
    EXPECT_NEAR(At().y, lift->target->Position().y, 0.3f);
    // The player is still standing on the lift during this second, so a button that could come
    // back would do so here.
    Run(1.0f, kStep);
    EXPECT_FALSE(button->ActiveSelf()) << "never again this load";
    EXPECT_FALSE(gc->currentController->isDead());
}

TEST_F(CourseMechanicsTest, AMovingPlatformCarriesThePlayerAcrossItsGap) {
    Play();
    MovingPlatform* p = engine->FindObject("Mover_Ride1Landing")->GetComponent<MovingPlatform>();
    ASSERT_NE(p, nullptr);
    // Waits for the starting end of the run with more than 2.5 s of rest left. The half second of
    // settling below then ends well before the platform departs; boarding late in the rest could
    // leave the player behind.
    for (int i = 0; i < 2000 && !(p->RestingAt(true) && p->RestLeft() > 2.5f); ++i) Frame(kStep);
    ASSERT_TRUE(p->RestingAt(true));
    Put(p->transform->Position() + Vector3(0, 0.25f, 0));
    Run(0.5f, kStep);
    // The platform has registered the character as its rider, which has to be true before it sets
    // off.
    ASSERT_EQ(p->player.Get(), gc->currentController.Get());
    for (int i = 0; i < 1000 && !p->RestingAt(false); ++i) Frame(kStep);
    ASSERT_TRUE(p->RestingAt(false));
    // Compared with the platform's centre, where the player was put. Height is left out of the
    // length below because the feet stand above that centre.
    const Vector3 off = At() - p->transform->Position();
    EXPECT_LT(glm::length(Vector3(off.x, 0, off.z)), 0.3f) << "carried, not slid off";
    EXPECT_FALSE(gc->currentController->isDead());
}

TEST_F(CourseMechanicsTest, TheZiplineDropsThePlayerOnItsLanding) {
    Play();
    auto* anchors = engine->FindObjectOfType<ZiplineAnchorPoints>();
    // The start of the line is also where the ride's button appears, so standing here for half a
    // second should show it.
    Put(anchors->ziplineDirectionRef->Position() + Vector3(0, 0.05f, 0));
    Run(0.5f, kStep);
    ASSERT_TRUE(ui->ziplineBtn->gameObject->ActiveSelf());
    ui->ziplineBtn->onClick.Invoke();
    auto* zip = gc->currentPlayer->GetComponent<ZiplineAction>();
    // Checked with no frame in between: the click itself must start the ride.
    ASSERT_TRUE(zip->IsRiding());
    for (int i = 0; i < 1000 && zip->IsRiding(); ++i) Frame(kStep);
    ASSERT_FALSE(zip->IsRiding());
    // The ride ends above the landing, so the player gets time to drop and come to rest before the
    // position is tested.
    Run(1.5f, kStep);
    EXPECT_TRUE(On("ZiplineLanding")) << At().x << " " << At().y << " " << At().z;
    EXPECT_FALSE(gc->currentController->isDead());
}

TEST_F(CourseMechanicsTest, TheStoneOpensTheGateForThisAndEveryLaterLoad) {
    Play();
    auto* gate = GateNamed("Gate");
    ASSERT_NE(gate, nullptr);
    GameObject* blocker = gate->itemToDisableAfterAnimation[0].Get();
    Put(gate->pressureStone->transform->Position() + Vector3(0, 0.1f, 0));
    // Ten seconds cover the whole opening. By the end the flag is stored, the blocker is gone and
    // the view is back on the main camera.
    Run(10.0f, kStep);
    EXPECT_EQ(Prefs::GetInt("IsGateOpened"), 1);
    EXPECT_FALSE(blocker->ActiveSelf());
    EXPECT_FALSE(gate->GateCamera->ActiveSelf());
    EXPECT_TRUE(gc->MainCamera->gameObject->ActiveSelf());

    // A later load: open from the start.
    ASSERT_TRUE(SceneManager::LoadScene(1));
    // The preferences stay open across the load, so the gate finds its stored flag and should set
    // itself open within these two frames, with no stone pressed.
    Frame();
    Frame();
    // Looked up anew, since the earlier pointer belongs to the scene that was loaded before.
    gate = GateNamed("Gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_FALSE(gate->itemToDisableAfterAnimation[0]->ActiveSelf());
    EXPECT_FALSE(gate->gateMessageObject->ActiveSelf());
    // Both wings must already stand at a yaw of 90 degrees in world space, give or take half a
    // degree.
    for (GameObject* w : {gate->leftGate.Get(), gate->rightGate.Get()})
        EXPECT_LT(math::Angle(w->transform->Rotation(), math::Euler(0, 90, 0)), 0.5f);
    PressureStoneHandler* second = GateNamed("Gate2");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->itemToDisableAfterAnimation[0]->ActiveSelf()) << "the second gate has its own flag";
}

TEST_F(CourseMechanicsTest, TheLeverLowersTheDrawbridge) {
    Play();
    auto* lever = engine->FindObjectOfType<LeverPull>();
    Put(lever->transform->Position() + Vector3(0, 0.05f, 0));
    // Time for the lever's trigger to notice the player and show its button.
    Run(0.5f, kStep);
    ASSERT_TRUE(ui->leverBtn->gameObject->ActiveSelf());
    ui->leverBtn->onClick.Invoke();
    Run(3.0f, kStep);
    // Lowered means a world rotation of 90 degrees about the vertical axis with no tilt left, so a
    // bridge stopped partway fails.
    EXPECT_LT(math::Angle(lever->objectToMove->Rotation(), math::Euler(0, 90, 0)), 0.5f);
    // The deck spans the gap at the ledge's height.
    GameObject* deck = lever->objectToMove->Find("Deck") ? lever->objectToMove->Find("Deck")->gameObject : nullptr;
    ASSERT_NE(deck, nullptr);
    // The deck's centre is expected 0.075 below the lever's origin; with the tolerance, anything
    // from 0.125 to 0.025 below passes.
    EXPECT_NEAR(deck->transform->Position().y, lever->transform->Position().y - 0.075f, 0.05f);
}

// The tower's second gate keeps its own flag and camera: its stone runs its cut-scene (its
// camera aimed at its wings, the first gate's camera never on) and opens it alone, and a
// later load finds it open and the first still closed.
TEST_F(CourseMechanicsTest, TheSecondGateOpensOnItsOwnWithItsOwnCamera) {
    Play();
    PressureStoneHandler* first = GateNamed("Gate");
    PressureStoneHandler* second = GateNamed("Gate2");
    ASSERT_TRUE(first && second);
    // The keys are what keeps the gates apart: two gates with the same key would open together on
    // the next load.
    EXPECT_EQ(first->openedKey, "IsGateOpened");
    EXPECT_EQ(second->openedKey, "IsGateOpened2");
    ASSERT_TRUE(second->GateCamera && second->leftGate && second->rightGate && second->gateMessageObject);
    ASSERT_NE(first->GateCamera.Get(), second->GateCamera.Get());
    EXPECT_TRUE(second->gateMessageObject->ActiveSelf());

    // The camera looks at the middle of the wings, well inside its view.
    const Vector3 wings = (second->leftGate->transform->Position() + second->rightGate->transform->Position()) * 0.5f +
                          Vector3(0, 1.2f, 0);
    Transform* cam = second->GateCamera->transform;
    const Vector3 to = glm::normalize(wings - cam->Position());
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that.
    const float off = glm::degrees(std::acos(std::clamp(glm::dot(to, cam->Forward()), -1.0f, 1.0f)));
    // Half the field of view would be the edge of the picture, so 0.3 leaves a margin: at 60
    // degrees the wings' middle may be up to 18 degrees off centre, with the edge at 30.
    EXPECT_LT(off, second->GateCamera->GetComponent<Camera>()->fieldOfView * 0.3f);

    Put(second->pressureStone->transform->Position() + Vector3(0, 0.1f, 0));
    // The cut-scene camera goes on and off again within the loop, so a look afterwards would miss
    // it. These flags are checked after each frame and stay true once set.
    bool secondCamera = false, firstCamera = false;
    for (int i = 0; i < 500; ++i) {
        Frame(kStep);
        secondCamera = secondCamera || second->GateCamera->ActiveSelf();
        firstCamera = firstCamera || first->GateCamera->ActiveSelf();
    }
    EXPECT_TRUE(secondCamera);
    EXPECT_FALSE(firstCamera);
    EXPECT_EQ(Prefs::GetInt("IsGateOpened2"), 1);
    // Asks for the key itself, not its value, so even a 0 written for the first gate would fail.
    EXPECT_FALSE(Prefs::HasKey("IsGateOpened"));
    EXPECT_FALSE(second->itemToDisableAfterAnimation[0]->ActiveSelf());
    EXPECT_TRUE(first->itemToDisableAfterAnimation[0]->ActiveSelf());
    EXPECT_TRUE(gc->MainCamera->gameObject->ActiveSelf());

    // The second gate must now come up open from its own flag, while the first, with nothing
    // stored, keeps its blocker and its message.
    ASSERT_TRUE(SceneManager::LoadScene(1));
    Frame();
    Frame();
    first = GateNamed("Gate");
    second = GateNamed("Gate2");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(second->itemToDisableAfterAnimation[0]->ActiveSelf());
    EXPECT_FALSE(second->gateMessageObject->ActiveSelf());
    EXPECT_TRUE(first->itemToDisableAfterAnimation[0]->ActiveSelf());
    EXPECT_TRUE(first->gateMessageObject->ActiveSelf());
}
