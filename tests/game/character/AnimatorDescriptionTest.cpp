// The character's animator description: sound, and holding every state and parameter
// that the game's code names.
#include "CharacterFixture.h"
#include "game/gameplay/character/CharacterAnimatorController.h"

using namespace character_test;

// Builds the animator description without any scene and looks up, by name, the states and
// parameters expected of it. Lookups by string fail only at run time, so a renamed state shows up
// here first.
TEST(CharacterAnimatorControllerTest, IsSoundAndHasTheStatesAndParametersTheGameNames) {
    const AnimatorController c = CharacterAnimatorController::Build();
    // The message is evaluated only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(c.Validate().empty()) << c.Validate().front();
    ASSERT_FALSE(c.layers.empty());
    const AnimatorLayerDef& base = c.layers.front();
    for (const char* state : {"Idle", "Walk", "Run", "Jump", "JumpMove", "JumpUp", "Falling", "Zipline", "Dead",
                              "EnterLadderBottom", "EnterLadderTop", "ClimbLadder", "ExitLadderTop", "ExitLadderBottom",
                              "PullLever", "Ragdoll", "GetUp"})
        EXPECT_NE(base.FindState(state), nullptr) << state;
    // The loop above merely records a failure and goes on; this stops the test before a null state
    // is dereferenced.
    ASSERT_NE(base.FindState("Dead"), nullptr);
    EXPECT_EQ(base.FindState("Dead")->tag, "Dead");
    for (const char* p : {"IsGrounded", "IsCrouching", "InPogoStick", "InJetPack", "InFlip", "IsUp", "ActionState",
                          "InputMagnitude", "InputHorizontal", "InputVertical", "GroundDistance", "IsSprinting", "IsSliding"})
        EXPECT_NE(c.FindParameter(p), nullptr) << p;
}
