// The figure pose the renderer reads from an animator: motions by state, fades and layers.
#include "support/EngineFixture.h"
#include "engine/animation/Animator.h"
#include "engine/animation/FigurePose.h"

using namespace engine;

namespace {

TEST(FigureMotion, StateNamesOfTheGameMapToMotions) {
    const std::pair<const char*, FigureMotion> cases[] = {
        {"JumpMove", FigureMotion::Jump},   {"JumpUp", FigureMotion::Jump},      {"Falling", FigureMotion::Fall},
        {"Zipline", FigureMotion::Hang},    {"ClimbLadder", FigureMotion::Climb}, {"Death", FigureMotion::Dead},
        {"Free Locomotion", FigureMotion::Locomotion}, {"Crouch", FigureMotion::Crouch}, {"Backflip", FigureMotion::Flip},
        {"T-Pose", FigureMotion::Rest},
    };
    for (auto& [name, motion] : cases) EXPECT_EQ(FigureMotionFromName(name), motion) << name;
}

class FigurePoseTest : public EngineTest {};

TEST_F(FigurePoseTest, FadeBlendsTheTwoStatesAndEndsOnTheTarget) {
    AnimatorController c;
    c.AddFloat("InputMagnitude");
    c.AddState("Idle", 2.0f, true);
    c.AddState("Zipline", 1.0f, true);
    Animator* a = Make("Player")->AddComponent<Animator>();
    a->SetController(c);
    const float idle = EvaluateFigureMotion(FigureMotion::Idle, 0.0f).leftShoulderPitch;
    const float hang = EvaluateFigureMotion(FigureMotion::Hang, 0.0f).leftShoulderPitch;
    ASSERT_GT(hang - idle, 100.0f);

    a->CrossFadeInFixedTime("Zipline", 0.4f);
    Run(0.2f, 0.02f);
    const float mid = FigurePoseFrom(*a).leftShoulderPitch;
    EXPECT_NEAR(mid, (idle + hang) / 2, 5.0f);
    Run(0.3f, 0.02f);
    EXPECT_FLOAT_EQ(FigurePoseFrom(*a).leftShoulderPitch, hang);
}

TEST_F(FigurePoseTest, LocomotionStrideFollowsItsParameterAndUpperLayerOnlyMovesArms) {
    AnimatorController c;
    c.AddFloat("InputMagnitude");
    AnimatorStateDef& run = c.AddState("Locomotion", 1.0f, true);
    run.motionParameter = "InputMagnitude";
    c.AddLayer("Arms", 1.0f, AnimatorLayerMask::UpperBody);
    c.AddState("Zipline", 1.0f, true, {}, 1);
    Animator* a = Make("Player")->AddComponent<Animator>();
    a->SetController(c);
    a->SetLayerWeight(1, 0.0f);
    Run(0.25f, 0.05f);  // a quarter stride: legs at their widest
    a->SetFloat("InputMagnitude", 0.0f);
    const FigurePose still = FigurePoseFrom(*a);
    a->SetFloat("InputMagnitude", 1.0f);
    const FigurePose striding = FigurePoseFrom(*a);
    EXPECT_NEAR(still.leftHipPitch, 0.0f, 1e-3f);
    EXPECT_GT(striding.leftHipPitch, 20.0f);

    a->SetLayerWeight(1, 1.0f);
    const FigurePose layered = FigurePoseFrom(*a);
    EXPECT_FLOAT_EQ(layered.leftHipPitch, striding.leftHipPitch);
    EXPECT_FLOAT_EQ(layered.leftShoulderPitch, EvaluateFigureMotion(FigureMotion::Hang, 0.25f).leftShoulderPitch);
}

// The stance foot's sole stays put on the ground while the body passes over it: in the
// figure's space it moves back at the ground speed, whatever the speed.
TEST(FigureGait, StanceFootMovesBackAtTheGroundSpeed) {
    for (float speed : {1.0f, 1.6f, 3.0f, 5.5f, 7.0f}) {
        const float cycle = LocomotionCycleLength(speed);
        // Through the left foot's stance (its heel strikes at 0.25), in small steps.
        const float dp = 0.004f;
        int planted = 0;
        for (float ph = 0.25f; ph < 0.5f; ph += dp) {
            // The heel or the ball, whichever is down, followed to the next step.
            const FigureSkeleton sa = PoseSkeleton(EvaluateLocomotion(ph, speed));
            const FigureSkeleton sb = PoseSkeleton(EvaluateLocomotion(ph + dp, speed));
            const Vector3 heel(0, -FigureBody::AnkleHeight, -FigureBody::HeelBack);
            const Vector3 ball(0, -FigureBody::AnkleHeight, FigureBody::BallForward);
            const bool onHeel = sa.Point(sa.ankle[0], heel).y < sa.Point(sa.ankle[0], ball).y;
            const Vector3 a = sa.Point(sa.ankle[0], onHeel ? heel : ball);
            const Vector3 b = sb.Point(sb.ankle[0], onHeel ? heel : ball);
            if (a.y > 0.01f || b.y > 0.01f) continue;  // in the air
            ++planted;
            EXPECT_NEAR(a.y, 0.0f, 0.01f) << speed << " m/s at " << ph;
            EXPECT_NEAR((b.z - a.z) / (dp * cycle), -1.0f, 0.1f) << speed << " m/s at " << ph;
        }
        EXPECT_GT(planted, 5) << speed << " m/s: the foot never stood on the ground";
    }
}

TEST(FigureGait, RunLeansAndStridesFurtherThanTheWalkWithArmsAgainstLegs) {
    // A walk always has a foot on the ground; a run has its flight, and covers far more per step.
    auto airborne = [](float speed) {
        int n = 0;
        for (float ph = 0; ph < 1; ph += 0.01f) {
            const FigureSkeleton s = PoseSkeleton(EvaluateLocomotion(ph, speed));
            n += std::min(s.SolePosition(0).y, s.SolePosition(1).y) > 0.02f;
        }
        return n;
    };
    EXPECT_EQ(airborne(1.6f), 0);
    EXPECT_GT(airborne(5.5f), 10);
    EXPECT_GT(LocomotionCycleLength(5.5f), 2 * LocomotionCycleLength(1.6f));
    EXPECT_GT(EvaluateLocomotion(0.25f, 5.5f).spinePitch, EvaluateLocomotion(0.25f, 1.6f).spinePitch + 4.0f);
    for (float speed : {1.6f, 5.5f}) {
        // Left leg forward, left arm back - and half a cycle on the other way round.
        const FigureSkeleton a = PoseSkeleton(EvaluateLocomotion(0.25f, speed));
        EXPECT_LT(a.HandPosition(0).z, a.HandPosition(1).z) << speed;
        const FigureSkeleton b = PoseSkeleton(EvaluateLocomotion(0.75f, speed));
        EXPECT_GT(b.HandPosition(0).z, b.HandPosition(1).z) << speed;
        EXPECT_LT(b.AnklePosition(0).z, b.AnklePosition(1).z) << speed;
    }
}

TEST(FigureMotion, AirAndHangPosesRaiseTheArms) {
    const FigureSkeleton rest = PoseSkeleton(FigurePose{});
    const float shoulderY = rest.Point(rest.shoulder[0]).y;
    for (float t : {0.0f, 0.3f, 0.6f, 0.9f}) {
        // Falling: no T-pose - both hands well above the shoulders, the feet wider than the hips.
        const FigureSkeleton f = PoseSkeleton(EvaluateFigureMotion(FigureMotion::Fall, t));
        for (int side = 0; side < 2; ++side) EXPECT_GT(f.HandPosition(side).y, shoulderY + 0.25f) << t;
        EXPECT_GT(f.AnklePosition(1).x - f.AnklePosition(0).x, 2 * FigureBody::HipSpread + 0.1f) << t;
    }
    // On the zipline both hands are up together over the head, on the one handle.
    const FigureSkeleton h = PoseSkeleton(EvaluateFigureMotion(FigureMotion::Hang, 0.3f));
    const float headTop = h.Point(h.head).y + 2 * FigureBody::HeadRadius;
    for (int side = 0; side < 2; ++side) EXPECT_GT(h.HandPosition(side).y, headTop) << side;
    EXPECT_LT(glm::length(h.HandPosition(0) - h.HandPosition(1)), 0.25f);
    // On a ladder the hands take turns: one reaches higher, then the other.
    const FigureSkeleton c0 = PoseSkeleton(EvaluateFigureMotion(FigureMotion::Climb, 0.0f));
    const FigureSkeleton c1 = PoseSkeleton(EvaluateFigureMotion(FigureMotion::Climb, 0.5f));
    EXPECT_GT(c0.HandPosition(0).y, c0.HandPosition(1).y + 0.1f);
    EXPECT_GT(c1.HandPosition(1).y, c1.HandPosition(0).y + 0.1f);
    EXPECT_GT(c0.AnklePosition(1).y, c0.AnklePosition(0).y + 0.1f);  // with the other foot up
}

TEST(FigureMotion, GroundedPosesKeepTheSolesOnTheGround) {
    const std::pair<FigureMotion, float> cases[] = {
        {FigureMotion::Rest, 0}, {FigureMotion::Idle, 0.3f}, {FigureMotion::Crouch, 0}, {FigureMotion::Action, 0.5f},
        {FigureMotion::Dead, 0.2f},
    };
    for (auto& [motion, t] : cases) {
        const FigureSkeleton s = PoseSkeleton(EvaluateFigureMotion(motion, t));
        EXPECT_NEAR(std::min(s.SolePosition(0).y, s.SolePosition(1).y), 0.0f, 0.01f) << static_cast<int>(motion);
    }
    // Dead ends lying on the ground, not standing or sunk into it.
    const FigureSkeleton dead = PoseSkeleton(EvaluateFigureMotion(FigureMotion::Dead, 1.0f));
    const float headY = dead.Point(dead.head, {0, FigureBody::HeadRadius, 0}).y;
    EXPECT_GT(headY, 0.05f);
    EXPECT_LT(headY, 0.4f);
}

// Every motion the game's states use, at every time through it, blends into every other
// without a jump: the blend of two poses moves as little as its weight does.
TEST(FigureMotion, PosesAreContinuousThroughTimeAndBlends) {
    const FigureMotion all[] = {FigureMotion::Idle, FigureMotion::Locomotion, FigureMotion::Jump, FigureMotion::Fall,
                                FigureMotion::Hang, FigureMotion::Climb,      FigureMotion::Crouch, FigureMotion::Dead,
                                FigureMotion::Action, FigureMotion::Flip};
    auto hands = [](const FigurePose& p) {
        const FigureSkeleton s = PoseSkeleton(p);
        return std::max(glm::length(s.HandPosition(0)), glm::length(s.AnklePosition(1)));
    };
    auto moved = [](const FigurePose& a, const FigurePose& b) {
        const FigureSkeleton s = PoseSkeleton(a), t = PoseSkeleton(b);
        float m = 0;
        for (int side = 0; side < 2; ++side) {
            m = std::max(m, glm::length(s.HandPosition(side) - t.HandPosition(side)));
            m = std::max(m, glm::length(s.AnklePosition(side) - t.AnklePosition(side)));
            m = std::max(m, glm::length(s.Point(s.head) - t.Point(t.head)));
        }
        return m;
    };
    for (FigureMotion m : all)
        for (float t = 0; t < 1.0f; t += 0.01f) {
            EXPECT_LT(moved(EvaluateFigureMotion(m, t), EvaluateFigureMotion(m, t + 0.01f)), 0.12f)
                << static_cast<int>(m) << " at " << t;
            EXPECT_TRUE(std::isfinite(hands(EvaluateFigureMotion(m, t)))) << static_cast<int>(m);
        }
    // The flip turns a whole way round and ends where standing starts.
    EXPECT_LT(moved(EvaluateFigureMotion(FigureMotion::Flip, 1.0f), FigurePose{}), 0.02f);
    for (FigureMotion from : all)
        for (FigureMotion to : all) {
            const FigurePose a = EvaluateFigureMotion(from, 1.0f), b = EvaluateFigureMotion(to, 0.0f);
            for (float w = 0; w < 1.0f; w += 0.05f)
                EXPECT_LT(moved(FigurePose::Lerp(a, b, w), FigurePose::Lerp(a, b, w + 0.05f)), 0.25f)
                    << static_cast<int>(from) << " to " << static_cast<int>(to) << " at " << w;
        }
}

}  // namespace
