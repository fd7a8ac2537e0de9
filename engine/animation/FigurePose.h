#pragma once
// FigurePose: joint angles of the simple procedural character the renderer draws, worked
// out from an animator's states. Each state names a motion (idle, locomotion, jump, fall,
// hang, climb, crouch, dead, action, flip) evaluated at its normalized time; fades blend
// the two states, and upper-body layers blend over the spine, head and arms only.
// Angles are degrees; all zero is standing upright with the arms hanging down.
//
// Locomotion is a gait for a ground speed: the stance foot's sole stays put on the ground
// while the body passes over it (heel strike, flat foot, heel lift onto the ball), so a
// cycle whose phase advances by distance travelled / LocomotionCycleLength(speed) shows
// no foot sliding at any speed. FigureSkeleton gives the joints a pose puts where, in the
// figure's space, for the renderer and for checks on the feet and hands.
#include "engine/core/Math.h"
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
    float leftHipRoll = 0.0f, rightHipRoll = 0.0f;              // leg out to the side, + away from the body
    float leftAnkle = 0.0f, rightAnkle = 0.0f;                  // foot against the shin, + toes up

    static FigurePose Lerp(const FigurePose& a, const FigurePose& b, float t);
    // Blends the spine, head and arms; the legs, height and body pitch stay as in `a`.
    static FigurePose LerpUpperBody(const FigurePose& a, const FigurePose& b, float t);
};

// Body measurements in metres at scale 1: a figure about 1.8 m tall whose standing legs
// are straight with the soles on the ground.
struct FigureBody {
    static constexpr float HipHeight = 0.95f, HipSpread = 0.1f, UpperLeg = 0.44f, LowerLeg = 0.44f;
    static constexpr float AnkleHeight = 0.07f;  // ankle joint above the sole
    static constexpr float HeelBack = 0.06f, BallForward = 0.13f, ToeForward = 0.2f;  // sole points from the ankle
    static constexpr float TorsoHeight = 0.5f, ShoulderSpread = 0.22f, ShoulderDrop = 0.06f;
    static constexpr float UpperArm = 0.29f, LowerArm = 0.25f, HandDrop = 0.07f;
    static constexpr float NeckLength = 0.08f, HeadRadius = 0.135f;
};

// Joint frames of a pose in the figure's space (origin between the feet, +Z forward,
// scale 1). A limb segment hangs along −Y from its joint: hip to knee, knee to ankle,
// shoulder to elbow, elbow to wrist; the foot points along +Z from the ankle. [0] is the
// left side (−X), [1] the right.
struct FigureSkeleton {
    Matrix4x4 pelvis{1.0f}, spine{1.0f}, neck{1.0f}, head{1.0f};
    Matrix4x4 hip[2], knee[2], ankle[2], shoulder[2], elbow[2], wrist[2];

    Vector3 Point(const Matrix4x4& joint, const Vector3& local = Vector3(0.0f)) const {
        return Vector3(joint * Vector4(local, 1.0f));
    }
    Vector3 HandPosition(int side) const { return Point(wrist[side], {0, -FigureBody::HandDrop, 0}); }
    Vector3 AnklePosition(int side) const { return Point(ankle[side]); }
    // The lowest of the foot's heel, ball and toe points: where it touches the ground.
    Vector3 SolePosition(int side) const;
};
FigureSkeleton PoseSkeleton(const FigurePose& pose);

enum class FigureMotion { Rest, Idle, Locomotion, Jump, Fall, Hang, Climb, Crouch, Dead, Action, Flip };

// The motion a state name or motion name stands for (case-insensitive keywords such as
// "run", "jump", "zipline", "ladder", "death"); Rest when none matches.
FigureMotion FigureMotionFromName(const std::string& name);

// The pose of a motion at a state's normalized time. `amount` (0..1) scales motions
// with an intensity, such as the stride of locomotion (0.5 a walk, 1 a run; up to 1.5
// for a sprint).
FigurePose EvaluateFigureMotion(FigureMotion motion, float normalizedTime, float amount = 1.0f);

// Metres travelled in one locomotion cycle (two steps) at a ground speed in m/s.
float LocomotionCycleLength(float speed);
// The walk or run at a ground speed (m/s) at a cycle phase: the left heel strikes at 0.25,
// the right at 0.75; the gait turns from a walk into a run between about 2 and 3.6 m/s.
FigurePose EvaluateLocomotion(float phase, float speed);
// The speed a locomotion `amount` stands for when no ground speed is known.
float LocomotionSpeedForAmount(float amount);

// The cycle the figure keeps for its locomotion: a phase advanced by the distance it
// travels, and its ground speed.
struct FigureGait {
    float phase = 0.0f;
    float speed = 0.0f;
};

// The pose the animator shows now (the rest pose without a controller). With a gait,
// locomotion states show that gait instead of one timed by the state.
FigurePose FigurePoseFrom(const Animator& animator, const FigureGait* gait = nullptr);

}  // namespace engine
