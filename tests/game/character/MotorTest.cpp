// The motor: standing still where it should, moving only under control, stepping up
// small ledges, and the stamina rules of running.
#include "CharacterFixture.h"
#include <cmath>

using namespace character_test;

namespace {
// Runs the character over floors, ramps and ledges with held axes and checks where it ends up, how
// fast it goes and what that costs in stamina. Each test lets the rig settle before it measures,
// apart from the one that calls ChangeStamina directly. Input stays held across steps until it is
// changed, so a test can alter control or stamina in the middle of a run and watch the same input
// take a different effect. Counts of steps turn into seconds at 0.02 s a step.
class MotorTest : public CharacterTest {};
}  // namespace

TEST_F(MotorTest, IdleCharacterNeitherJittersOnFlatGroundNorSlidesOnASlope) {
    struct Case {
        const char* name;
        float slope;
    };
    for (const Case& c : {Case{"flat", 0.0f}, Case{"30 degrees", 30.0f}}) {
        SCOPED_TRACE(c.name);
        Fresh();
        if (c.slope > 0) Ramp(c.slope);
        else Floor();
        Rig p = Player(Vector3(0, 0.02f, 0));
        Seconds(0.5f);  // settle
        ASSERT_TRUE(p.cc->isGrounded());
        const Vector3 start = p.Pos();
        // Tracks the largest height change in a single step. Jitter that moves up and down around
        // one spot leaves no net drift, so the distance check alone would miss it.
        float maxStepY = 0;
        Vector3 last = start;
        for (int i = 0; i < 150; ++i) {
            Step();
            maxStepY = std::max(maxStepY, std::fabs(p.Pos().y - last.y));
            last = p.Pos();
        }
        EXPECT_LT(math::Distance(p.Pos(), start), 0.01f) << "drifted over 3 s";
        EXPECT_LT(maxStepY, 0.002f) << "vertical jitter between steps";
        EXPECT_TRUE(p.cc->isGrounded());
    }
}

// The axis is held the whole time; only CanControl changes, so the start of movement in the second
// half can come from nothing else.
TEST_F(MotorTest, HeldInputMovesTheCharacterOnlyWhileItMayBeControlled) {
    Floor();
    Rig p = Player(Vector3(0, 0.02f, 0));
    Seconds(0.3f);
    p.handler->CanControl = false;
    Hold("Vertical", 1);
    const Vector3 frozenAt = p.Pos();
    Seconds(1.5f);
    EXPECT_LT(Flat(p.Pos() - frozenAt), 1e-3f);
    EXPECT_LT(Flat(p.Body()->Velocity()), 1e-3f);
    EXPECT_FALSE(p.handler->IsMoving);

    p.handler->CanControl = true;
    Seconds(1.5f);
    EXPECT_GT(p.Pos().z - frozenAt.z, 2.0f);  // world-relative without a camera: +z
    EXPECT_TRUE(p.handler->IsMoving);
    // It turned to face where it goes.
    EXPECT_GT(glm::dot(p.go->transform->Forward(), Vector3(0, 0, 1)), 0.95f);
}

// Speed is compared along the surface, not over the map: on a 25 degree ramp the horizontal part
// is only about 0.91 of the distance covered.
TEST_F(MotorTest, RunsAsFastUpADownAndAcrossASlopeAsOnTheFlat) {
    struct Case {
        const char* name;
        const char* axis;
        float value;
        Vector3 direction;
    };
    const Case cases[] = {{"up", "Vertical", 1, Vector3(0, 0, 1)},
                          {"down", "Vertical", -1, Vector3(0, 0, -1)},
                          {"across", "Horizontal", 1, Vector3(1, 0, 0)}};
    auto speedOver = [&](float slope, const Case& c, Vector3& moved) {
        Fresh();
        if (slope > 0) Ramp(slope);
        else Floor();
        Rig p = Player(Vector3(0, 0.02f, 0));
        Seconds(0.3f);
        Hold(c.axis, c.value);
        // Two seconds to reach a steady speed. The distance over the next single second then
        // equals the speed in metres per second.
        Seconds(2.0f);
        const Vector3 a = p.Pos();
        Seconds(1.0f);
        moved = p.Pos() - a;
        EXPECT_TRUE(p.cc->isGrounded());
        return glm::length(moved);
    };
    Vector3 moved;
    // The reference run is on level ground, where the direction of the chosen case makes no
    // difference to the expected speed.
    const float flat = speedOver(0, cases[0], moved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float onSlope = speedOver(25, c, moved);
        EXPECT_NEAR(onSlope, flat, 0.05f);
        Vector3 horizontal(moved.x, 0, moved.z);
        // A dot product above 0.999 allows about 2.5 degrees off course. Running across the ramp
        // is the hardest case, since any slide downhill shows up as movement in z.
        EXPECT_GT(glm::dot(math::Normalized(horizontal), c.direction), 0.999f) << "no drift down the slope";
    }
}

TEST_F(MotorTest, WalksUpALowLedgeButNotAWall) {
    struct Case {
        float height;
        bool climbs;
    };
    for (const Case& c : {Case{0.2f, true}, Case{0.6f, false}}) {
        SCOPED_TRACE(c.height);
        Fresh();
        Floor();
        // Centred at half its height, so the box rests on the floor and its top lies exactly at
        // the case's height.
        Box("Ledge", Vector3(0, c.height / 2, 11), Vector3(6, c.height, 20));  // front face at z = 1
        Rig p = Player(Vector3(0, 0.02f, 0));
        Seconds(0.3f);
        Hold("Vertical", 1);
        Seconds(2.5f);
        if (c.climbs) {
            EXPECT_GT(p.Pos().z, 2.0f);
            EXPECT_NEAR(p.cc->GroundHeight(), c.height, 0.03f);
            EXPECT_TRUE(p.cc->isGrounded());
        } else {
            EXPECT_LT(p.Pos().z, 1.0f);
            EXPECT_LT(p.Pos().y, 0.1f);
        }
    }
}

// Exhaustion is a latch: StaminaEnd is set at zero and holds until stamina is back at its maximum,
// so a partial recovery does not let the character run again.
TEST_F(MotorTest, RunningSpendsTwoPerSecondAndExhaustionWalksUntilStaminaIsFull) {
    Floor();
    Rig p = Player(Vector3(0, 0.02f, 0));
    Seconds(0.3f);
    p.cc->maxStamina = 10;
    p.cc->currentStamina = 10;
    int staminaEnds = 0;
    p.cc->OnStaminaEnd.AddListener([&] { ++staminaEnds; });

    Hold("Vertical", 1);
    Seconds(0.5f);
    ASSERT_TRUE(p.cc->IsRunning);
    const float before = p.cc->currentStamina;
    Seconds(2.0f);
    // Two seconds at 2 per second is 4. Measuring starts once the run is under way, so the
    // start-up does not blur the figure.
    EXPECT_NEAR(before - p.cc->currentStamina, 4.0f, 1e-3f);

    int steps = 0;
    // A full 10 lasts about 5 s, or 250 steps; the limit of 500 only keeps a failure from looping
    // forever.
    while (!p.cc->StaminaEnd && steps < 500) {
        Step();
        ++steps;
    }
    ASSERT_TRUE(p.cc->StaminaEnd);
    EXPECT_EQ(staminaEnds, 1);
    EXPECT_FLOAT_EQ(p.cc->currentStamina, 0.0f);

    // Still pushing the stick all the way: walking, not running, until full again, which
    // takes the 0.25 s delay plus 5 s of recovery at a fifth of the maximum per second.
    int walkingSteps = 0;
    bool ranMeanwhile = false;
    while (p.cc->StaminaEnd && walkingSteps < 400) {
        Step();
        ++walkingSteps;
        // StaminaEnd is tested again after the step because the step that clears it may also start
        // the run, and that is allowed.
        ranMeanwhile |= p.cc->IsRunning && p.cc->StaminaEnd;
        // One second into the exhaustion the character has had time to slow down from running to
        // walking speed.
        if (walkingSteps == 50) {
            EXPECT_NEAR(Flat(p.Body()->Velocity()), p.cc->freeSpeed.walkSpeed, 0.05f);
        }
    }
    EXPECT_FALSE(ranMeanwhile);
    // 5.25 s is 262.5 steps, so the tolerance of 0.03 s covers the rounding to whole steps.
    EXPECT_NEAR(walkingSteps * kStep, 5.25f, 0.03f);
    EXPECT_FLOAT_EQ(p.cc->currentStamina, 10.0f);
    Seconds(0.5f);
    EXPECT_TRUE(p.cc->IsRunning);
}

TEST_F(MotorTest, SprintingRunsAtTheRunningSpeedWhateverTheSprintSetting) {
    // A running speed below the sprint setting, and one above it (a high speed upgrade or
    // the speed booster): sprinting goes neither faster nor slower than running.
    for (float run : {3.0f, 9.0f}) {
        SCOPED_TRACE(run);
        Fresh();
        Floor();
        Rig p = Player(Vector3(0, 0.02f, 0));
        Seconds(0.3f);
        // Plenty of stamina, so that 7.5 s of movement does not end in exhaustion, which would
        // bring the speed down to a walk.
        p.cc->maxStamina = p.cc->currentStamina = 100;
        p.cc->freeSpeed.sprintSpeed = 6.0f;
        p.cc->freeSpeed.runningSpeed = run;
        Hold("Vertical", 1);
        Seconds(0.5f);
        p.cc->Sprint(true);
        ASSERT_TRUE(p.cc->isSprinting);
        Seconds(7.0f);
        EXPECT_TRUE(p.cc->isSprinting);
        EXPECT_NEAR(Flat(p.Body()->Velocity()), run, 0.1f);
    }
}

// No step runs between the calls, so the changes come from ChangeStamina alone: 1 + 2 = 3, then 53
// is cut to 10 and -40 to 0. The flag is still set at the end although stamina was full on the
// way.
TEST_F(MotorTest, ChangeStaminaAddsAndClampsWithoutTouchingExhaustion) {
    Floor();
    Rig p = Player(Vector3(0, 0.02f, 0));
    p.cc->maxStamina = 10;
    p.cc->currentStamina = 1;
    p.cc->StaminaEnd = true;
    p.cc->ChangeStamina(2);
    EXPECT_FLOAT_EQ(p.cc->currentStamina, 3.0f);
    p.cc->ChangeStamina(50);
    EXPECT_FLOAT_EQ(p.cc->currentStamina, 10.0f);
    p.cc->ChangeStamina(-50);
    EXPECT_FLOAT_EQ(p.cc->currentStamina, 0.0f);
    EXPECT_TRUE(p.cc->StaminaEnd);
}
