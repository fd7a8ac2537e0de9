/*
 * Builds the character's animator graph as plain data: parameters first, then the states of one
 * layer, then the transitions between them. Locomotion, falling, power-ups and flips are driven by
 * parameters. The jumps, zipline, lever, death, ragdoll, get-up and ladder entries and exits have
 * no transition leading in, so other code has to start them by state name. Those names, and the
 * event names given to Steps, must therefore match the strings used by CharacterRagdoll and
 * FootStep.
 */
#include "game/gameplay/character/CharacterAnimatorController.h"

namespace game {

using namespace engine;

namespace {
// Appends one condition and hands back the same transition, so the caller can set its duration in
// the same statement. The If and IfNot conditions leave the threshold at 0.
AnimatorTransition& When(AnimatorTransition& t, const char* param, AnimatorConditionMode mode, float threshold = 0) {
    t.conditions.push_back(AnimatorCondition{param, mode, threshold});
    return t;
}
// The fourth value is the foot, 0 then 1, which FootStep reads as intParameter. The two marks lie
// half a cycle apart, so the rhythm stays even across the loop.
void Steps(AnimatorStateDef& s, const char* eventName) {
    // Two steps a cycle, one per foot.
    s.events.push_back(AnimationEventDef{0.25f, eventName, 0, 0, {}});
    s.events.push_back(AnimationEventDef{0.75f, eventName, 0, 1, {}});
}
}  // namespace

AnimatorController CharacterAnimatorController::Build() {
    using M = AnimatorConditionMode;
    AnimatorController c;
    c.name = "ThirdPersonCharacter";
    // IsGrounded starts true; otherwise Idle could leave for Falling before the ground is first
    // measured.
    c.AddBool("IsGrounded", true)
        .AddBool("IsCrouching")
        .AddBool("InPogoStick")
        .AddBool("InJetPack")
        .AddBool("InFlip")
        .AddBool("IsUp")
        .AddBool("IsSprinting")
        .AddBool("IsSliding")
        .AddInt("ActionState")
        .AddFloat("InputMagnitude")
        .AddFloat("InputHorizontal")
        .AddFloat("InputVertical")
        .AddFloat("GroundDistance")
        .AddFloat("VerticalVelocity")
        .AddFloat("RotationMagnitude");

    // This is layer 0, the one CharacterRagdoll and GenericAction search with HasState(0, ...).
    AnimatorLayerDef& base = c.AddLayer("Base Layer");
    base.defaultState = "Idle";

    c.AddState("Idle", 2.0f, true).motion = "Idle";
    AnimatorStateDef& walk = c.AddState("Walk", 1.0f, true);
    walk.motion = "Locomotion";
    walk.motionParameter = "InputMagnitude";
    Steps(walk, "FootStep");
    AnimatorStateDef& run = c.AddState("Run", 0.7f, true);
    run.motion = "Locomotion";
    Steps(run, "FootStep");
    c.AddState("Crouch", 1.5f, true).motion = "Crouch";
    c.AddState("Jump", 0.8f).motion = "Jump";
    c.AddState("JumpMove", 0.8f).motion = "Jump";
    c.AddState("JumpUp", 0.6f).motion = "Jump";
    c.AddState("Falling", 1.0f, true).motion = "Fall";
    c.AddState("Zipline", 1.0f, true).motion = "Hang";
    c.AddState("Jetpack", 1.0f, true).motion = "Hang";
    c.AddState("PogoStick", 0.6f, true).motion = "Jump";
    c.AddState("Flip", 1.0f).motion = "Flip";
    // The length matters beyond the animation: a GenericAction playing this state with no duration
    // of its own holds the character for these 1.2 seconds.
    c.AddState("PullLever", 1.2f, false, "Action").motion = "Action";
    c.AddState("Dead", 1.5f, false, "Dead").motion = "Dead";
    // Loops with no timed way out, so the limp pose lasts until CharacterRagdoll fades to GetUp.
    c.AddState("Ragdoll", 1.0f, true, "Ragdoll").motion = "Dead";
    c.AddState("GetUp", 1.0f, false, "Ragdoll").motion = "Crouch";
    c.AddState("EnterLadderBottom", 0.5f, false, "Ladder").motion = "Climb";
    c.AddState("EnterLadderTop", 0.8f, false, "Ladder").motion = "Climb";
    AnimatorStateDef& climb = c.AddState("ClimbLadder", 1.0f, true, "Ladder");
    climb.motion = "Climb";
    climb.motionParameter = "InputMagnitude";
    Steps(climb, "LadderStep");
    c.AddState("ExitLadderTop", 1.0f, false, "Ladder").motion = "Climb";
    c.AddState("ExitLadderBottom", 0.5f, false, "Ladder").motion = "Idle";

    // Locomotion.
    When(c.AddTransition("Idle", "Walk"), "InputMagnitude", M::Greater, 0.1f).duration = 0.15f;
    // The threshold back is lower than the one out, so input hovering near the limit doesn't
    // flicker: 0.07 keeps whichever of Idle and Walk is playing. Walk and Run do the same at 0.6
    // and 0.55.
    When(c.AddTransition("Walk", "Idle"), "InputMagnitude", M::Less, 0.05f).duration = 0.2f;
    When(c.AddTransition("Walk", "Run"), "InputMagnitude", M::Greater, 0.6f).duration = 0.2f;
    When(c.AddTransition("Run", "Walk"), "InputMagnitude", M::Less, 0.55f).duration = 0.2f;
    When(c.AddTransition("Run", "Idle"), "InputMagnitude", M::Less, 0.05f).duration = 0.25f;
    When(c.AddTransition("Idle", "Crouch"), "IsCrouching", M::If).duration = 0.2f;
    When(c.AddTransition("Walk", "Crouch"), "IsCrouching", M::If).duration = 0.2f;
    When(c.AddTransition("Crouch", "Idle"), "IsCrouching", M::IfNot).duration = 0.2f;
    for (const char* from : {"Idle", "Walk", "Run", "Crouch"})
        When(c.AddTransition(from, "Falling"), "IsGrounded", M::IfNot).duration = 0.25f;

    // Jumps end in a fall, or on the ground if it comes first.
    for (const char* jump : {"Jump", "JumpMove", "JumpUp"}) {
        // Needs both the ground and 60% of the jump, since the character may still count as
        // grounded just after take-off. For Jump that is 0.48 of its 0.8 seconds.
        AnimatorTransition& land = When(c.AddTransition(jump, "Idle"), "IsGrounded", M::If);
        land.hasExitTime = true;
        land.exitTime = 0.6f;
        land.duration = 0.15f;
        // No condition here: a jump that has played out falls whatever the parameters say.
        AnimatorTransition& fall = c.AddTransition(jump, "Falling");
        fall.hasExitTime = true;
        fall.exitTime = 1.0f;
        fall.duration = 0.2f;
    }
    When(c.AddTransition("Falling", "Idle"), "IsGrounded", M::If).duration = 0.1f;

    // Power-ups and flips from whatever plays.
    When(c.AddTransition("Any", "Jetpack"), "InJetPack", M::If).duration = 0.2f;
    // Flight may end in mid-air, so it hands over to Falling, which goes to Idle on touching
    // ground.
    When(c.AddTransition("Jetpack", "Falling"), "InJetPack", M::IfNot).duration = 0.2f;
    When(c.AddTransition("Any", "PogoStick"), "InPogoStick", M::If).duration = 0.15f;
    When(c.AddTransition("PogoStick", "Idle"), "InPogoStick", M::IfNot).duration = 0.2f;
    When(c.AddTransition("Any", "Flip"), "InFlip", M::If).duration = 0.1f;
    When(c.AddTransition("Flip", "Falling"), "InFlip", M::IfNot).duration = 0.1f;
    // A frozen character (panels, adverts) stands still.
    When(c.AddTransition("Any", "Idle"), "ActionState", M::Equals, 1).duration = 0.2f;

    // One-shots that hand back to locomotion.
    for (const char* from : {"PullLever", "GetUp", "ExitLadderTop", "ExitLadderBottom"}) {
        AnimatorTransition& t = c.AddTransition(from, "Idle");
        t.hasExitTime = true;
        t.exitTime = 1.0f;
        t.duration = 0.15f;
    }
    // ClimbLadder loops and has no transition to the exit states, so leaving the ladder must be
    // requested by name.
    for (const char* from : {"EnterLadderBottom", "EnterLadderTop"}) {
        AnimatorTransition& t = c.AddTransition(from, "ClimbLadder");
        t.hasExitTime = true;
        t.exitTime = 1.0f;
        t.duration = 0.1f;
    }
    return c;
}

}  // namespace game
