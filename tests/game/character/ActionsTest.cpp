// The character's actions: ladders, lever buttons, the ragdoll, the spike-death finish
// and footsteps.
#include "CharacterFixture.h"
#include "engine/ui/Button.h"
#include "game/gameplay/character/Ladder.h"
#include "game/gameplay/character/TriggerGenericAction.h"
#include "game/ui/UIController.h"

using namespace character_test;

namespace {
// Drives a whole player rig through its special actions by injecting input or calling the
// components, then stepping physics in 0.02 s frames and reading back flags, positions and log
// lines. Each action takes control from the normal movement for a while, so the tests check both
// the takeover and the clean hand-back. Timing matters: the short waits after spawning let the
// character settle before anything is measured.
class ActionsTest : public CharacterTest {
protected:
    // A 3 m ladder against a platform: the climbing line from (0, 0, 1) to (0, 3, 1), facing
    // +z, stepping off onto the platform at (0, 3, 1.8).
    Ladder* LadderScene() {
        Floor();
        // The top is at 2.5 + 0.5 = 3 m and the near edge at 7.6 - 6 = 1.6, so the exit point at z
        // = 1.9 lies 0.3 m in from the edge.
        Box("Platform", Vector3(0, 2.5f, 7.6f), Vector3(4, 1, 12));
        BoxCollider* volume = Box("LadderVolume", Vector3(0, 1.6f, 1.0f), Vector3(1.2f, 3.4f, 0.8f), true);
        auto* ladder = volume->gameObject->AddComponent<Ladder>();
        auto point = [&](const char* n, const Vector3& p) {
            GameObject* g = Make(n);
            g->transform->SetPosition(p);
            return Ref<Transform>(g->transform);
        };
        ladder->bottom = point("Bottom", Vector3(0, 0, 1));
        ladder->top = point("Top", Vector3(0, 3, 1));
        ladder->topExit = point("TopExit", Vector3(0, 3.02f, 1.9f));
        return ladder;
    }
};
}  // namespace

TEST_F(ActionsTest, WalkingIntoALadderClimbsItAndStepsOffAtTheTopButNotDuringAJetpackFlight) {
    for (bool jetpack : {false, true}) {
        SCOPED_TRACE(jetpack ? "jetpack" : "on foot");
        // Rebuilds the scene and clears the injected axis, so the second case does not start with
        // "Vertical" still held from the first.
        Fresh();
        LadderScene();
        Rig p = Player(Vector3(0, 0.02f, -1.5f));
        LogCapture log;
        Seconds(0.3f);
        // Set before the stick is pushed, so the character is already in this state when it
        // reaches the ladder volume.
        if (jetpack) p.handler->playerState = PlayerState::Jetpack;
        Hold("Vertical", 1);
        Seconds(2.5f);
        if (jetpack) {
            EXPECT_FALSE(p.handler->IsClimbing);
            EXPECT_FALSE(p.ladder->isUsingLadder);
            EXPECT_FALSE(log.Contains("Enter Ladder"));
            EXPECT_LT(p.Pos().y, 0.1f);
            continue;
        }
        EXPECT_TRUE(log.Contains("Enter Ladder"));
        EXPECT_TRUE(p.handler->IsClimbing);
        EXPECT_TRUE(p.handler->IsLadderMoving);
        EXPECT_TRUE(p.cc->customAction);
        EXPECT_GT(p.Pos().y, 0.5f);
        EXPECT_NEAR(p.Pos().z, 1.0f, 0.02f);  // on the climbing line
        Seconds(3.0f);
        EXPECT_FALSE(p.handler->IsClimbing);
        EXPECT_FALSE(p.cc->customAction);
        EXPECT_TRUE(p.handler->CanControl);
        EXPECT_GT(p.Pos().z, 1.7f);
        EXPECT_NEAR(p.cc->GroundHeight(), 3.0f, 0.05f);
        EXPECT_TRUE(p.cc->isGrounded());
        // The climb must give the body back to physics; left kinematic, it would no longer fall or
        // respond to forces.
        EXPECT_FALSE(p.Body()->IsKinematic());
    }
}

TEST_F(ActionsTest, ClimbingBackDownStepsOffAtTheBottomAndExitLadderCallLeavesAtOnce) {
    Ladder* ladder = LadderScene();
    Rig p = Player(Vector3(0, 0.02f, -1.5f));
    Seconds(0.3f);
    Hold("Vertical", 1);
    Seconds(2.5f);
    ASSERT_TRUE(p.ladder->isUsingLadder);
    Hold("Vertical", -1);
    int steps = 0;
    // The cap of 200 steps is 4 s of game time: a climb that never ends fails the check below
    // instead of hanging the run.
    while (p.ladder->isUsingLadder && steps < 200) {
        Step();
        ++steps;
    }
    EXPECT_FALSE(p.ladder->isUsingLadder);
    EXPECT_FALSE(p.handler->IsClimbing);
    EXPECT_TRUE(p.handler->CanControl);
    EXPECT_NEAR(p.Pos().z, ladder->BottomExitPoint().z, 0.02f);
    EXPECT_NEAR(p.Pos().y, 0.0f, 0.02f);
    // Released before the next climb, otherwise the character would go on walking backwards away
    // from the ladder.
    Hold("Vertical", 0);
    Seconds(0.5f);

    Hold("Vertical", 1);  // back up, and out by a call halfway
    Seconds(2.0f);
    ASSERT_TRUE(p.ladder->isUsingLadder);
    // With the stick at rest, the exit can only come from the call; the checks after it run
    // without a step in between, so it has to take effect at once.
    Hold("Vertical", 0);
    LogCapture log;
    p.ladder->ExitLadderCall();
    EXPECT_TRUE(log.Contains(" ladder exit call"));
    EXPECT_FALSE(p.ladder->isUsingLadder);
    EXPECT_FALSE(p.handler->IsClimbing);
    EXPECT_FALSE(p.cc->customAction);
    EXPECT_FALSE(p.Body()->IsKinematic());
    Seconds(1.5f);
    EXPECT_NEAR(p.Pos().y, 0.0f, 0.05f);  // dropped back to the floor
}

TEST_F(ActionsTest, ALeverButtonShowsInItsVolumeAndItsClickRunsTheActionOnce) {
    Floor();
    GameObject* uiObj = Make("UI");
    auto* ui = uiObj->AddComponent<UIController>();
    GameObject* btnObj = Make("LeverBtn");
    auto* btn = btnObj->AddComponent<ui::Button>();
    // Hidden from the start, so a visible button later on must have been shown by the lever.
    btnObj->SetActive(false);
    ui->leverBtn = btn;

    // The trigger spans z = 1 to 3; the player starts at z = 0, outside it, and is then moved to
    // its middle.
    BoxCollider* volume = Box("Lever", Vector3(0, 1, 2), Vector3(2, 2, 2), true);
    auto* lever = volume->gameObject->AddComponent<TriggerGenericAction>();
    lever->actionInputType = GenericActionInputType::ButtonClick;
    int actions = 0;
    lever->OnDoAction.AddListener([&] { ++actions; });

    Rig p = Player(Vector3(0, 0.02f, 0));
    Seconds(0.5f);
    EXPECT_FALSE(btnObj->ActiveSelf());
    p.go->transform->SetPosition(Vector3(0, 0.02f, 2));  // into the volume
    Seconds(0.3f);
    ASSERT_TRUE(btnObj->ActiveSelf());
    btn->Press();
    // No step passes after the press: the action, the hiding and the unsubscribing all happen
    // inside the click. With no subscriber left, a second press could not run the action again.
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(btnObj->ActiveSelf());
    EXPECT_FALSE(btn->onClick.HasSubscribers());
    EXPECT_TRUE(p.cc->customAction);  // held still while the lever animation plays
    // Long enough for the lever animation to end. The player has not left the volume, so the
    // button is offered again by then.
    Seconds(1.5f);
    EXPECT_FALSE(p.cc->customAction);

    // Leaving the volume hides the button again.
    ASSERT_TRUE(btnObj->ActiveSelf());
    p.go->transform->SetPosition(Vector3(0, 0.02f, -3));
    Seconds(0.3f);
    EXPECT_FALSE(btnObj->ActiveSelf());
    EXPECT_EQ(actions, 1);
}

TEST_F(ActionsTest, RagdollTumblesThenGetsUpAndTellsTheGameController) {
    Floor();
    Rig p = Player(Vector3(0, 0.02f, 0));
    // Keeps every value in order, so the exact comparisons below also catch a repeated or missing
    // event.
    std::vector<bool> detection;
    gc->CanStopDetection.AddListener([&](bool v) { detection.push_back(v); });
    Seconds(0.3f);
    p.ragdoll->ActivateRagdollWithDelay();
    // Two steps are 0.04 s, still inside the delay; the next wait brings the total to about 0.24
    // s, past it.
    Step(2);
    EXPECT_FALSE(p.ragdoll->isActive);  // the built-in delay
    Seconds(0.2f);
    ASSERT_TRUE(p.ragdoll->isActive);
    EXPECT_EQ(detection, std::vector<bool>{true});
    // Upright movement relies on frozen rotation; it has to be released for the body to topple,
    // and frozen again after getting up.
    EXPECT_FALSE(p.Body()->FreezeRotation());
    Seconds(1.5f);
    EXPECT_GT(math::Angle(p.go->transform->Rotation(), math::Identity()), 30.0f) << "it fell over";
    Seconds(3.0f);
    EXPECT_FALSE(p.ragdoll->isActive);
    EXPECT_EQ(detection, (std::vector<bool>{true, false}));
    EXPECT_TRUE(p.Body()->FreezeRotation());
    // An up vector this close to vertical allows a lean of under 3 degrees.
    EXPECT_GT(p.go->transform->Up().y, 0.999f);
    EXPECT_FALSE(p.cc->ragdolled);
}

TEST_F(ActionsTest, DeadBySpikesOnlyFinishesADeathThatHasPlayedOut) {
    Floor();
    Rig p = Player(Vector3(0, 0.02f, 0));
    Seconds(0.3f);
    LogCapture log;
    // On a living character the call must change nothing; the step after it gives any removal put
    // off to the end of the frame time to show.
    p.cc->DeadBySpikes();
    Step();
    EXPECT_FALSE(log.Contains("RemoveComponents"));
    EXPECT_NE(p.go->GetComponent<ThirdPersonController>(), nullptr);
    EXPECT_FALSE(p.cc->isDead());

    p.cc->ChangeHealth(0);
    ASSERT_TRUE(p.cc->isDead());
    Step();
    p.cc->DeadBySpikes();  // the death animation has only just started
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Dead", true));
    EXPECT_FALSE(log.Contains("RemoveComponents"));
    // Lets the death animation play out, so the same call that was refused above now goes through.
    Seconds(2.0f);
    p.cc->DeadBySpikes();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "RemoveComponents"));
    // The components are looked up after one more step, since the removal need not be complete
    // when the call returns.
    Step();
    EXPECT_EQ(p.go->GetComponent<ThirdPersonController>(), nullptr);
    EXPECT_EQ(p.go->GetComponent<ThirdPersonInput>(), nullptr);
    EXPECT_EQ(p.go->GetComponent<Rigidbody>(), nullptr);
    EXPECT_NE(p.go->GetComponent<Animator>(), nullptr);  // the body lies there, posed
}

TEST_F(ActionsTest, FootstepsCountOnlyWhileMovingUnderControl) {
    Floor();
    Rig p = Player(Vector3(0, 0.02f, 0));
    // The rig is built without this component, so the test adds it itself.
    p.go->AddComponent<FootStep>();
    Seconds(0.3f);
    // Zeroed after settling, so a step counted on landing does not spoil the standing check.
    gc->StepCount = 0;
    Seconds(1.0f);
    EXPECT_EQ(gc->StepCount, 0);  // standing still
    Hold("Vertical", 1);
    Seconds(2.0f);
    const int walked = gc->StepCount;
    EXPECT_GE(walked, 3);
    p.handler->CanControl = false;  // frozen mid-stride: the gait may run on, the count does not
    // "Vertical" is still held here, so the count stops because control is gone and not for want
    // of input.
    Seconds(1.0f);
    EXPECT_EQ(gc->StepCount, walked);
}
