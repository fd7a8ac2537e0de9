#pragma once
// FigurePose: joint angles of the simple procedural character the renderer draws, worked
// out from an animator's states. Each state names a motion (idle, locomotion, jump, fall,
// hang, climb, crouch, dead, action, flip) evaluated at its normalized time; fades blend
// the two states, and upper-body layers blend over the spine, head and arms only.
// Angles are degrees; all zero is standing upright with the arms hanging down.
#include <string>

namespace engine {

class Animator;

struct FigurePose {
    float bodyHeight = 0.0f;  // pelvis offset from standing height, metres (negative: lower)
    float bodyPitch = 0.0f;   // whole figure about its right axis (+ forward): flips, lying dead
    float spinePitch = 0.0f;  // torso lean, + forward
    float headPitch = 0.0f;   // + looking down
    float leftShoulderPitch = 0.0f, rightShoulderPitch = 0.0f;  // arm swing, + forward and up
    float leftShoulderRoll = 0.0f, rightShoulderRoll = 0.0f;    // arm raised sideways, + away from the body
    float leftElbow = 0.0f, rightElbow = 0.0f;                  // bend, + flexed
    float leftHipPitch = 0.0f, rightHipPitch = 0.0f;            // leg swing, + forward
    float leftKnee = 0.0f, rightKnee = 0.0f;                    // bend, + flexed

    static FigurePose Lerp(const FigurePose& a, const FigurePose& b, float t);
    // Blends the spine, head and arms; the legs, height and body pitch stay as in `a`.
    static FigurePose LerpUpperBody(const FigurePose& a, const FigurePose& b, float t);
};

enum class FigureMotion { Rest, Idle, Locomotion, Jump, Fall, Hang, Climb, Crouch, Dead, Action, Flip };

// The motion a state name or motion name stands for (case-insensitive keywords such as
// "run", "jump", "zipline", "ladder", "death"); Rest when none matches.
FigureMotion FigureMotionFromName(const std::string& name);

// The pose of a motion at a state's normalized time. `amount` (0..1) scales motions
// with an intensity, such as the stride of locomotion.
FigurePose EvaluateFigureMotion(FigureMotion motion, float normalizedTime, float amount = 1.0f);

// The pose the animator shows now (the rest pose without a controller).
FigurePose FigurePoseFrom(const Animator& animator);

}  // namespace engine
