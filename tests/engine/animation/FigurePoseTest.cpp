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
    EXPECT_GT(striding.leftHipPitch, 30.0f);

    a->SetLayerWeight(1, 1.0f);
    const FigurePose layered = FigurePoseFrom(*a);
    EXPECT_FLOAT_EQ(layered.leftHipPitch, striding.leftHipPitch);
    EXPECT_FLOAT_EQ(layered.leftShoulderPitch, EvaluateFigureMotion(FigureMotion::Hang, 0.25f).leftShoulderPitch);
}

}  // namespace
