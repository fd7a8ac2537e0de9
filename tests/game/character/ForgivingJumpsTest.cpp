// The forgiving side of jumping: a jump pressed just after running off an edge (coyote
// time) or just before landing (buffer) still happens, and feet that reach a platform's
// lip a little below its top are lifted onto it.
#include "CharacterFixture.h"

using namespace character_test;

namespace {
class ForgivingJumpsTest : public CharacterTest {
protected:
    void PressJump() {
        Input::InjectButton("Jump", true);
        Step();
        Input::InjectButton("Jump", false);
    }
    // Whether the character takes off within a few steps (rising at jump speed).
    bool TakesOff(Rig& p, int steps = 6) {
        for (int i = 0; i < steps; ++i) {
            if (p.cc->isJumping) return true;
            Step();
        }
        return p.cc->isJumping;
    }
};
}  // namespace

// A ledge at z = 0 over a drop: run off it and press jump some time after the feet left it.
TEST_F(ForgivingJumpsTest, AJumpPressedJustAfterRunningOffAnEdgeStillJumps) {
    struct Case {
        float afterLeaving;
        bool jumps;
    };
    for (Case c : {Case{0.04f, true}, Case{0.10f, true}, Case{0.20f, false}, Case{0.30f, false}}) {
        SCOPED_TRACE(::testing::Message() << c.afterLeaving << " s after the feet left the edge");
        Fresh();
        Box("Ledge", Vector3(0, -0.5f, -10), Vector3(6, 1, 20));
        Box("Below", Vector3(0, -8.5f, 0), Vector3(60, 1, 60));
        Rig p = Player(Vector3(0, 0.02f, -3));
        Seconds(0.3f);
        Hold("Vertical", 1);
        int guard = 0;
        while (p.cc->timeSinceFooting <= 0 && ++guard < 300) Step();
        ASSERT_LT(guard, 300) << "never left the edge";
        Seconds(c.afterLeaving - kStep);
        const float stamina = p.cc->currentStamina;
        PressJump();
        EXPECT_EQ(TakesOff(p), c.jumps);
        if (c.jumps) {
            EXPECT_NEAR(p.cc->jumpHeight, 4.0f, 1e-4f) << "the jump off an edge is an ordinary jump";
            EXPECT_LT(p.cc->currentStamina, stamina - 1.0f);
        }
    }
}

// Falling onto a floor: a press shortly before touching down jumps on landing, an early one
// does not.
TEST_F(ForgivingJumpsTest, AJumpPressedJustBeforeLandingJumpsOnLanding) {
    // How long the drop takes, measured once.
    Floor();
    Rig dry = Player(Vector3(0, 1.5f, 0));
    int fallSteps = 0;
    Step();
    while (!dry.cc->isGrounded() && ++fallSteps < 200) Step();
    ASSERT_LT(fallSteps, 200);

    struct Case {
        float beforeLanding;
        bool jumps;
    };
    for (Case c : {Case{0.06f, true}, Case{0.10f, true}, Case{0.30f, false}}) {
        SCOPED_TRACE(::testing::Message() << c.beforeLanding << " s before landing");
        Fresh();
        Floor();
        Rig p = Player(Vector3(0, 1.5f, 0));
        Hold("Vertical", 1);  // a moving jump takes off at once
        Step();
        const int pressAt = fallSteps - static_cast<int>(std::lround(c.beforeLanding / kStep));
        for (int i = 0; i < pressAt; ++i) Step();
        ASSERT_FALSE(p.cc->isGrounded());
        PressJump();
        EXPECT_FALSE(p.cc->isJumping) << "jumped in the air";
        bool jumped = false;
        for (int i = 0; i < 20 && !jumped; ++i) {
            Step();
            jumped = p.cc->isJumping;
        }
        EXPECT_EQ(jumped, c.jumps);
    }
}

// Moving into a platform's side with the feet below its top: up to the assist height the
// character ends up standing on it; deeper it slides down the face.
TEST_F(ForgivingJumpsTest, FeetJustBelowALipAreLiftedOntoThePlatform) {
    struct Case {
        float below;
        bool onTop;
    };
    for (Case c : {Case{0.15f, true}, Case{0.32f, true}, Case{0.55f, false}}) {
        SCOPED_TRACE(::testing::Message() << "feet " << c.below << " m below the top");
        Fresh();
        Floor();
        Box("Platform", Vector3(0, 1.0f, 2.0f), Vector3(4, 2, 2));  // top at 2, face at z = 1
        Rig p = Player(Vector3(0, 2.0f - c.below, 0.55f));
        p.go->GetComponent<Rigidbody>()->SetVelocity(Vector3(0, -1.0f, 2.0f));
        Hold("Vertical", 1);
        Seconds(1.0f);
        Hold("Vertical", 0);
        Seconds(0.5f);
        EXPECT_EQ(p.cc->isGrounded() && std::fabs(p.Pos().y - 2.0f) < 0.1f, c.onTop) << "at height " << p.Pos().y;
    }
}
