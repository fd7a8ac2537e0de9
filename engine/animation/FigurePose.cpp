#include "engine/animation/FigurePose.h"
#include "engine/animation/Animator.h"
#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {

namespace {
using B = FigureBody;
float L(float a, float b, float t) { return a + (b - a) * t; }
float Smooth(float u) {
    u = math::Clamp01(u);
    return u * u * (3.0f - 2.0f * u);
}
float SmoothRange(float a, float b, float x) { return Smooth((x - a) / (b - a)); }
float Frac(float x) { return x - std::floor(x); }
constexpr float TwoPi = 2.0f * math::Pi;

Matrix4x4 Rx(float deg) { return glm::rotate(Matrix4x4(1.0f), deg * math::Deg2Rad, Vector3(1, 0, 0)); }
Matrix4x4 Rz(float deg) { return glm::rotate(Matrix4x4(1.0f), deg * math::Deg2Rad, Vector3(0, 0, 1)); }
Matrix4x4 T(float x, float y, float z) { return glm::translate(Matrix4x4(1.0f), Vector3(x, y, z)); }

// Lowers (or raises) the body so the lowest sole rests on the ground.
FigurePose Planted(FigurePose p) {
    const FigureSkeleton s = PoseSkeleton(p);
    p.bodyHeight -= std::min(s.SolePosition(0).y, s.SolePosition(1).y);
    return p;
}

// Keeps a foot level with the ground whatever the leg's angles.
float LevelAnkle(float hip, float knee) { return -(hip - knee); }
}  // namespace

// ---------------------------------------------------------------- blending

FigurePose FigurePose::LerpUpperBody(const FigurePose& a, const FigurePose& b, float t) {
    t = math::Clamp01(t);
    FigurePose p = a;
    p.spinePitch = L(a.spinePitch, b.spinePitch, t);
    p.headPitch = L(a.headPitch, b.headPitch, t);
    p.leftShoulderPitch = L(a.leftShoulderPitch, b.leftShoulderPitch, t);
    p.rightShoulderPitch = L(a.rightShoulderPitch, b.rightShoulderPitch, t);
    p.leftShoulderRoll = L(a.leftShoulderRoll, b.leftShoulderRoll, t);
    p.rightShoulderRoll = L(a.rightShoulderRoll, b.rightShoulderRoll, t);
    p.leftElbow = L(a.leftElbow, b.leftElbow, t);
    p.rightElbow = L(a.rightElbow, b.rightElbow, t);
    return p;
}

FigurePose FigurePose::Lerp(const FigurePose& a, const FigurePose& b, float t) {
    t = math::Clamp01(t);
    FigurePose p = LerpUpperBody(a, b, t);
    p.bodyHeight = L(a.bodyHeight, b.bodyHeight, t);
    // The short way round: a flip that ends at -360 blends into standing without unwinding.
    p.bodyPitch = a.bodyPitch + math::DeltaAngle(a.bodyPitch, b.bodyPitch) * t;
    p.leftHipPitch = L(a.leftHipPitch, b.leftHipPitch, t);
    p.rightHipPitch = L(a.rightHipPitch, b.rightHipPitch, t);
    p.leftKnee = L(a.leftKnee, b.leftKnee, t);
    p.rightKnee = L(a.rightKnee, b.rightKnee, t);
    p.leftHipRoll = L(a.leftHipRoll, b.leftHipRoll, t);
    p.rightHipRoll = L(a.rightHipRoll, b.rightHipRoll, t);
    p.leftAnkle = L(a.leftAnkle, b.leftAnkle, t);
    p.rightAnkle = L(a.rightAnkle, b.rightAnkle, t);
    return p;
}

// ---------------------------------------------------------------- skeleton

Vector3 FigureSkeleton::SolePosition(int side) const {
    const Vector3 heel = Point(ankle[side], {0, -B::AnkleHeight, -B::HeelBack});
    const Vector3 ball = Point(ankle[side], {0, -B::AnkleHeight, B::BallForward});
    return heel.y <= ball.y ? heel : ball;
}

FigureSkeleton PoseSkeleton(const FigurePose& p) {
    FigureSkeleton s;
    // Body pitch turns the whole figure about the pelvis.
    s.pelvis = T(0, B::HipHeight + p.bodyHeight, 0) * Rx(p.bodyPitch);
    const float hipPitch[2] = {p.leftHipPitch, p.rightHipPitch}, knee[2] = {p.leftKnee, p.rightKnee};
    const float hipRoll[2] = {p.leftHipRoll, p.rightHipRoll}, ankle[2] = {p.leftAnkle, p.rightAnkle};
    const float shPitch[2] = {p.leftShoulderPitch, p.rightShoulderPitch};
    const float shRoll[2] = {p.leftShoulderRoll, p.rightShoulderRoll}, elbow[2] = {p.leftElbow, p.rightElbow};
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        // Roll takes the limb away from the body (−X on the left), then pitch swings it forward.
        s.hip[i] = s.pelvis * T(side * B::HipSpread, 0, 0) * Rz(side * hipRoll[i]) * Rx(-hipPitch[i]);
        s.knee[i] = s.hip[i] * T(0, -B::UpperLeg, 0) * Rx(knee[i]);
        s.ankle[i] = s.knee[i] * T(0, -B::LowerLeg, 0) * Rx(-ankle[i]);
    }
    s.spine = s.pelvis * Rx(p.spinePitch);
    s.neck = s.spine * T(0, B::TorsoHeight, 0);
    s.head = s.neck * T(0, B::NeckLength, 0) * Rx(p.headPitch);
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        s.shoulder[i] = s.spine * T(side * B::ShoulderSpread, B::TorsoHeight - B::ShoulderDrop, 0) *
                        Rz(side * shRoll[i]) * Rx(-shPitch[i]);
        s.elbow[i] = s.shoulder[i] * T(0, -B::UpperArm, 0) * Rx(-elbow[i]);
        s.wrist[i] = s.elbow[i] * T(0, -B::LowerArm, 0);
    }
    return s;
}

// ---------------------------------------------------------------- names

FigureMotion FigureMotionFromName(const std::string& name) {
    std::string n;
    n.reserve(name.size());
    for (char c : name) n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    auto has = [&n](const char* k) { return n.find(k) != std::string::npos; };
    // Order matters: "JumpMove" is a jump, "ClimbIdle" a climb.
    if (has("dead") || has("death") || has("die")) return FigureMotion::Dead;
    if (has("flip")) return FigureMotion::Flip;
    if (has("zipline") || has("hang")) return FigureMotion::Hang;
    if (has("climb") || has("ladder")) return FigureMotion::Climb;
    if (has("jump")) return FigureMotion::Jump;
    if (has("fall")) return FigureMotion::Fall;
    if (has("crouch")) return FigureMotion::Crouch;
    if (has("locomotion") || has("walk") || has("run") || has("sprint") || has("move")) return FigureMotion::Locomotion;
    if (has("action") || has("lever") || has("push") || has("pull")) return FigureMotion::Action;
    if (has("idle") || has("stand")) return FigureMotion::Idle;
    return FigureMotion::Rest;
}

// ---------------------------------------------------------------- locomotion

namespace {
// Seconds per cycle: a brisk walk takes about two steps a second, a run about three.
float CycleSeconds(float v) {
    if (v <= 1.6f) return 1.0f + (1.6f - v) * 0.2f;
    if (v <= 5.5f) return 1.0f - (v - 1.6f) / 3.9f * 0.3f;
    return std::max(0.58f, 0.7f - (v - 5.5f) * 0.04f);
}

struct Gait {
    float cycle = 0, run = 0, duty = 0, halfStance = 0, behind = 0;
    float heelPart = 0, heelAngle = 0, ballFrom = 0, toeOffAngle = 0, lift = 0;
};
Gait GaitFor(float v) {
    Gait g;
    g.cycle = LocomotionCycleLength(v);
    g.run = SmoothRange(2.0f, 3.6f, v);
    g.duty = L(0.6f, 0.25f, g.run) - 0.02f * std::clamp(v - 5.5f, 0.0f, 3.0f);
    g.halfStance = 0.5f * g.cycle * g.duty;
    g.behind = 0.4f * g.halfStance * g.run;  // a runner lands under the body and pushes off far behind
    g.heelPart = L(0.15f, 0.1f, g.run);
    g.heelAngle = L(16.0f, 6.0f, g.run);
    g.ballFrom = L(0.6f, 0.45f, g.run);
    g.toeOffAngle = L(28.0f, 34.0f, g.run);
    g.lift = L(0.1f, 0.4f, g.run) * SmoothRange(0.0f, 1.2f, v);
    return g;
}

// Where the ankle is (z forward of the hip, y above the ground) and the foot's pitch
// (+ toes up) at a point `s` (0..1) of the stance. The ground point under the sole moves
// back at the body's speed; the foot rocks on its heel, lies flat, then rolls onto its ball.
struct FootAt {
    float z = 0, y = 0, pitch = 0;
};
FootAt Stance(const Gait& g, float s) {
    const float ground = g.halfStance * (1.0f - 2.0f * s) - g.behind;  // the flat foot's ankle, along the ground
    FootAt f{ground, B::AnkleHeight, 0.0f};
    if (s < g.heelPart) {
        const float a = g.heelAngle * (1.0f - s / g.heelPart) * math::Deg2Rad;
        const float heel = ground - B::HeelBack;  // pivot
        f.z = heel + B::HeelBack * std::cos(a) - B::AnkleHeight * std::sin(a);
        f.y = B::HeelBack * std::sin(a) + B::AnkleHeight * std::cos(a);
        f.pitch = a * math::Rad2Deg;
    } else if (s > g.ballFrom) {
        const float u = (s - g.ballFrom) / (1.0f - g.ballFrom);
        const float a = g.toeOffAngle * u * u * math::Deg2Rad;
        const float ball = ground + B::BallForward;  // pivot
        f.z = ball - B::BallForward * std::cos(a) + B::AnkleHeight * std::sin(a);
        f.y = B::BallForward * std::sin(a) + B::AnkleHeight * std::cos(a);
        f.pitch = -a * math::Rad2Deg;
    }
    return f;
}
// The swing from toe-off (s = 0) back to the next heel strike (s = 1).
FootAt Swing(const Gait& g, float s) {
    const FootAt a = Stance(g, 1.0f), b = Stance(g, 0.0f);
    // A runner's foot comes through early and reaches out ahead before it is pulled back
    // under the body to land: the long split of the legs in flight.
    const float e = std::pow(Smooth(s), 1.0f - 0.4f * g.run);
    FootAt f;
    f.z = L(a.z, b.z, e) + 0.3f * g.run * s * std::sin(math::Pi * s);
    // A runner's heel kicks up early in the swing; a walker's foot just clears the ground.
    f.y = L(a.y, b.y, s) + g.lift * std::sin(math::Pi * std::pow(s, 1.0f - 0.35f * g.run));
    f.pitch = L(a.pitch, b.pitch, Smooth(s)) - 15.0f * g.run * std::sin(math::Pi * s);
    return f;
}

// A foot's own place in the cycle: 0 at its heel strike.
float FootPhase(float phase, int side) { return Frac(phase - (side == 0 ? 0.25f : 0.75f)); }

// Highest pelvis from which a stance foot's ankle is still reached with a nearly straight leg.
float ReachHeight(const FootAt& f) {
    const float reach = 0.99f * (B::UpperLeg + B::LowerLeg);
    const float z = std::min(std::fabs(f.z), reach);
    return f.y + std::sqrt(reach * reach - z * z);
}

// Two-bone leg: hip pitch, knee bend and ankle for the ankle at (z, y) below a hip at height h.
void SolveLeg(float h, const FootAt& f, float& hip, float& knee, float& ankle) {
    const float l1 = B::UpperLeg, l2 = B::LowerLeg;
    const float dz = f.z, dy = f.y - h;
    const float d = std::clamp(std::sqrt(dz * dz + dy * dy), 0.05f, 0.9995f * (l1 + l2));
    const float kneeInner = std::acos(std::clamp((l1 * l1 + l2 * l2 - d * d) / (2 * l1 * l2), -1.0f, 1.0f));
    const float hipInner = std::acos(std::clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0f, 1.0f));
    hip = (std::atan2(dz, -dy) + hipInner) * math::Rad2Deg;
    knee = (math::Pi - kneeInner) * math::Rad2Deg;
    ankle = f.pitch + LevelAnkle(hip, knee);
}
}  // namespace

float LocomotionCycleLength(float speed) {
    speed = std::max(0.0f, speed);
    return speed * CycleSeconds(speed);
}

float LocomotionSpeedForAmount(float amount) {
    amount = std::clamp(amount, 0.0f, 1.5f);
    if (amount <= 0.5f) return 3.2f * amount;                  // up to a walk (1.6 m/s)
    if (amount <= 1.0f) return 1.6f + (amount - 0.5f) * 7.8f;  // up to a run (5.5 m/s)
    return 5.5f + (amount - 1.0f) * 3.0f;                      // a sprint
}

FigurePose EvaluateLocomotion(float phase, float speed) {
    const float v = std::max(0.0f, speed);
    const Gait g = GaitFor(v);
    phase = Frac(phase);
    FootAt feet[2];
    bool stance[2];
    float standH = B::HipHeight - 0.03f * g.run;  // runners carry themselves a little lower
    float h = standH;
    for (int i = 0; i < 2; ++i) {
        const float fp = FootPhase(phase, i);
        stance[i] = fp < g.duty;
        feet[i] = stance[i] ? Stance(g, fp / g.duty) : Swing(g, (fp - g.duty) / (1.0f - g.duty));
        if (stance[i]) h = std::min(h, ReachHeight(feet[i]));
    }
    if (!stance[0] && !stance[1]) {
        // In flight: from where the last foot left to where the next one lands, with a lift.
        const float since0 = FootPhase(phase, 0) - g.duty, since1 = FootPhase(phase, 1) - g.duty;
        const float since = std::min(since0, since1);
        const float until = 1.0f - std::max(FootPhase(phase, 0), FootPhase(phase, 1));
        const float u = since / std::max(since + until, 1e-4f);
        const float from = std::min(standH, ReachHeight(Stance(g, 1.0f)));
        const float to = std::min(standH, ReachHeight(Stance(g, 0.0f)));
        h = L(from, to, u) + 0.05f * g.run * std::sin(math::Pi * u);
    }

    FigurePose p;
    p.bodyHeight = h - B::HipHeight;
    SolveLeg(h, feet[0], p.leftHipPitch, p.leftKnee, p.leftAnkle);
    SolveLeg(h, feet[1], p.rightHipPitch, p.rightKnee, p.rightAnkle);

    // Arms swing against the legs: the left arm is back when the left heel strikes.
    const float swing = L(18.0f, 48.0f, g.run) * SmoothRange(0.0f, 1.0f, v);
    const float c = std::cos(TwoPi * (phase - 0.25f));
    const float armBase = L(2.0f, 14.0f, g.run);
    p.leftShoulderPitch = armBase - swing * c;
    p.rightShoulderPitch = armBase + swing * c;
    p.leftShoulderRoll = p.rightShoulderRoll = 5.0f + 4.0f * g.run;
    const float elbow = L(14.0f, 88.0f, g.run);
    p.leftElbow = elbow - 12.0f * g.run * c;
    p.rightElbow = elbow + 12.0f * g.run * c;
    p.spinePitch = L(3.0f, 11.0f, g.run) + 1.5f * std::clamp(v - 5.5f, 0.0f, 2.0f);
    p.headPitch = -0.6f * p.spinePitch;

    // From standing still into the gait without a pop at the first steps.
    return FigurePose::Lerp(FigurePose{}, p, SmoothRange(0.0f, 0.35f, v));
}

// ---------------------------------------------------------------- the motions

namespace {
// Limp: a body the physics tumbles (the object itself turns; the limbs just hang loose).
FigurePose Limp(float phase) {
    const float w = std::sin(TwoPi * phase);
    FigurePose p;
    p.spinePitch = 18.0f;
    p.headPitch = 22.0f + 4.0f * w;
    p.leftShoulderPitch = 35.0f + 6.0f * w;
    p.rightShoulderPitch = 55.0f - 6.0f * w;
    p.leftShoulderRoll = 40.0f;
    p.rightShoulderRoll = 50.0f;
    p.leftElbow = 45.0f;
    p.rightElbow = 30.0f;
    p.leftHipPitch = 30.0f;
    p.rightHipPitch = 12.0f;
    p.leftKnee = 45.0f + 4.0f * w;
    p.rightKnee = 25.0f;
    p.leftHipRoll = p.rightHipRoll = 9.0f;
    p.leftAnkle = p.rightAnkle = -20.0f;
    return p;
}
}  // namespace

FigurePose EvaluateFigureMotion(FigureMotion motion, float normalizedTime, float amount) {
    const float a = math::Clamp01(amount);
    const float phase = Frac(normalizedTime);       // within one loop
    const float u = math::Clamp01(normalizedTime);  // through a one-shot
    const float s = std::sin(TwoPi * phase);
    const float c = std::cos(TwoPi * phase);
    FigurePose p;
    switch (motion) {
        case FigureMotion::Rest:
            break;
        case FigureMotion::Idle:
            // Breathing and a slow weight shift; arms relaxed a little away from the body.
            p.spinePitch = 2.0f + 1.5f * s;
            p.headPitch = -1.0f - 1.0f * s;
            p.leftShoulderRoll = p.rightShoulderRoll = 7.0f;
            p.leftShoulderPitch = 3.0f + 2.0f * s;
            p.rightShoulderPitch = 3.0f - 2.0f * s;
            p.leftElbow = p.rightElbow = 10.0f + 3.0f * s;
            p.leftKnee = 4.0f + 3.0f * c;
            p.rightKnee = 4.0f - 3.0f * c;
            p.leftHipPitch = 2.0f + 1.5f * c;
            p.rightHipPitch = 2.0f - 1.5f * c;
            p.leftHipRoll = p.rightHipRoll = 2.0f;
            p.leftAnkle = LevelAnkle(p.leftHipPitch, p.leftKnee);
            p.rightAnkle = LevelAnkle(p.rightHipPitch, p.rightKnee);
            p = Planted(p);
            break;
        case FigureMotion::Locomotion:
            p = EvaluateLocomotion(normalizedTime, LocomotionSpeedForAmount(std::clamp(amount, 0.0f, 1.5f)));
            break;
        case FigureMotion::Jump: {
            // Push off, tuck the knees up with the arms thrown up, then reach down for the landing.
            const float push = 1.0f - Smooth(u / 0.12f);
            const float tuck = SmoothRange(0.08f, 0.32f, u) * (1.0f - SmoothRange(0.62f, 0.95f, u));
            const float arms = SmoothRange(0.0f, 0.3f, u);
            p.leftHipPitch = 12.0f + 78.0f * tuck + 20.0f * push;
            p.rightHipPitch = 8.0f + 58.0f * tuck + 20.0f * push;
            p.leftKnee = 18.0f + 100.0f * tuck + 35.0f * push;
            p.rightKnee = 22.0f + 85.0f * tuck + 35.0f * push;
            p.leftAnkle = p.rightAnkle = -25.0f * (1.0f - push);
            p.bodyHeight = -0.12f * push;
            p.leftShoulderPitch = 30.0f + 115.0f * arms - 45.0f * SmoothRange(0.7f, 1.0f, u);
            p.rightShoulderPitch = 30.0f + 105.0f * arms - 45.0f * SmoothRange(0.7f, 1.0f, u);
            p.leftShoulderRoll = p.rightShoulderRoll = 12.0f + 10.0f * arms;
            p.leftElbow = p.rightElbow = 30.0f - 10.0f * arms;
            p.spinePitch = 6.0f + 14.0f * tuck + 8.0f * push;
            p.headPitch = -6.0f;
            break;
        }
        case FigureMotion::Fall:
            // Arms up and out reaching for a hold, legs apart, one knee drawn up: a slow flail.
            p.leftShoulderPitch = 25.0f + 15.0f * s;
            p.rightShoulderPitch = 25.0f - 15.0f * s;
            p.leftShoulderRoll = 146.0f + 8.0f * c;
            p.rightShoulderRoll = 146.0f - 8.0f * c;
            p.leftElbow = 28.0f + 10.0f * s;
            p.rightElbow = 28.0f - 10.0f * s;
            p.leftHipPitch = 32.0f + 10.0f * s;
            p.rightHipPitch = -4.0f - 10.0f * s;
            p.leftKnee = 55.0f + 10.0f * s;
            p.rightKnee = 30.0f - 8.0f * s;
            p.leftHipRoll = p.rightHipRoll = 16.0f;
            p.leftAnkle = p.rightAnkle = -18.0f;
            p.spinePitch = -4.0f;
            p.headPitch = 16.0f;  // looking down at where it lands
            break;
        case FigureMotion::Hang:
            // Both hands up together on the handle; legs together, swaying a little.
            p.leftShoulderPitch = p.rightShoulderPitch = 172.0f;
            p.leftShoulderRoll = p.rightShoulderRoll = 14.0f;
            p.leftElbow = p.rightElbow = 14.0f;
            p.leftHipPitch = 16.0f + 8.0f * s;
            p.rightHipPitch = 10.0f + 8.0f * s;
            p.leftKnee = 24.0f + 8.0f * s;
            p.rightKnee = 16.0f + 8.0f * s;
            p.leftAnkle = p.rightAnkle = -28.0f;
            p.spinePitch = -3.0f;
            p.headPitch = -12.0f;
            break;
        case FigureMotion::Climb: {
            // Hand over hand and foot over foot: the left hand reaches up with the right knee.
            const float k = a * c;
            p.leftShoulderPitch = 148.0f + 22.0f * k;
            p.rightShoulderPitch = 148.0f - 22.0f * k;
            p.leftShoulderRoll = p.rightShoulderRoll = 6.0f;
            p.leftElbow = 45.0f - 32.0f * k;
            p.rightElbow = 45.0f + 32.0f * k;
            p.rightHipPitch = 45.0f + 32.0f * k;
            p.leftHipPitch = 45.0f - 32.0f * k;
            p.rightKnee = 72.0f + 36.0f * k;
            p.leftKnee = 72.0f - 36.0f * k;
            p.leftAnkle = LevelAnkle(p.leftHipPitch, p.leftKnee);
            p.rightAnkle = LevelAnkle(p.rightHipPitch, p.rightKnee);
            p.bodyHeight = -0.05f;
            p.spinePitch = 4.0f;
            p.headPitch = -18.0f;
            break;
        }
        case FigureMotion::Crouch:
            p.leftHipPitch = p.rightHipPitch = 80.0f;
            p.leftKnee = p.rightKnee = 110.0f;
            p.leftAnkle = p.rightAnkle = LevelAnkle(80.0f, 110.0f);
            p.leftHipRoll = p.rightHipRoll = 6.0f;
            p.spinePitch = 30.0f;
            p.headPitch = -20.0f;
            p.leftShoulderPitch = p.rightShoulderPitch = 25.0f;
            p.leftShoulderRoll = p.rightShoulderRoll = 8.0f;
            p.leftElbow = p.rightElbow = 40.0f;
            p = Planted(p);
            break;
        case FigureMotion::Dead: {
            // The knees give way, then the body slumps over onto its back and lies loose.
            const float buckle = SmoothRange(0.0f, 0.35f, u);
            const float down = SmoothRange(0.3f, 0.7f, u);
            FigurePose b;
            b.leftKnee = 75.0f * buckle;
            b.rightKnee = 65.0f * buckle;
            b.leftHipPitch = 45.0f * buckle;
            b.rightHipPitch = 38.0f * buckle;
            b.leftAnkle = LevelAnkle(b.leftHipPitch, b.leftKnee);
            b.rightAnkle = LevelAnkle(b.rightHipPitch, b.rightKnee);
            b.spinePitch = 28.0f * buckle;
            b.headPitch = 30.0f * buckle;
            b.leftShoulderPitch = b.rightShoulderPitch = 10.0f * buckle;
            b.leftShoulderRoll = b.rightShoulderRoll = 8.0f + 6.0f * buckle;
            b.leftElbow = b.rightElbow = 25.0f * buckle;
            b = Planted(b);
            FigurePose lying;
            lying.bodyPitch = -90.0f;
            lying.bodyHeight = 0.13f - B::HipHeight;  // the back on the ground
            lying.leftHipPitch = 22.0f;
            lying.rightHipPitch = 8.0f;
            lying.leftKnee = 48.0f;
            lying.rightKnee = 18.0f;
            lying.leftHipRoll = 14.0f;
            lying.rightHipRoll = 8.0f;
            lying.leftAnkle = lying.rightAnkle = -30.0f;
            lying.spinePitch = 4.0f;
            lying.headPitch = -12.0f;
            lying.leftShoulderPitch = 15.0f;
            lying.rightShoulderPitch = 30.0f;
            lying.leftShoulderRoll = 60.0f;
            lying.rightShoulderRoll = 45.0f;
            lying.leftElbow = 35.0f;
            lying.rightElbow = 55.0f;
            p = FigurePose::Lerp(b, lying, down);
            break;
        }
        case FigureMotion::Action: {
            const float reach = std::sin(math::Pi * u);
            p.rightShoulderPitch = 80.0f * reach;
            p.rightElbow = 30.0f * (1.0f - reach) + 10.0f;
            p.spinePitch = 10.0f * reach;
            p.leftShoulderRoll = 6.0f;
            p.rightShoulderRoll = 4.0f;
            p.leftKnee = p.rightKnee = 12.0f * reach;
            p.leftHipPitch = p.rightHipPitch = 6.0f * reach;
            p.leftAnkle = p.rightAnkle = LevelAnkle(6.0f * reach, 12.0f * reach);
            p = Planted(p);
            break;
        }
        case FigureMotion::Flip: {
            const float tuck = std::sin(math::Pi * u);
            // Kept within ±180 so the flip ends where standing starts.
            p.bodyPitch = math::DeltaAngle(0.0f, -360.0f * Smooth(u));
            p.leftHipPitch = p.rightHipPitch = 90.0f * tuck;
            p.leftKnee = p.rightKnee = 110.0f * tuck;
            p.leftAnkle = p.rightAnkle = -20.0f * tuck;
            p.leftShoulderPitch = p.rightShoulderPitch = 60.0f * tuck;
            p.leftElbow = p.rightElbow = 40.0f * tuck;
            p.spinePitch = 15.0f * tuck;
            break;
        }
    }
    return p;
}

// ---------------------------------------------------------------- from the animator

namespace {
struct StateMotion {
    FigureMotion motion = FigureMotion::Rest;
    bool limp = false;
    float amount = 1.0f;
};
StateMotion MotionOf(const Animator& animator, const AnimatorStateDef* def) {
    StateMotion m;
    if (!def) return m;
    m.motion = FigureMotionFromName(def->motion.empty() ? def->name : def->motion);
    if (m.motion == FigureMotion::Rest && def->motion.empty() && def->tag == "Dead") m.motion = FigureMotion::Dead;
    // A ragdoll's body is turned by its physics: the figure only goes limp.
    m.limp = m.motion == FigureMotion::Dead && def->tag == "Ragdoll";
    if (!def->motionParameter.empty() && animator.HasParameter(def->motionParameter))
        m.amount = animator.GetFloat(def->motionParameter);
    return m;
}

FigurePose StatePose(const StateMotion& m, float normalizedTime, const FigureGait* gait) {
    if (m.limp) return Limp(normalizedTime);
    if (m.motion == FigureMotion::Locomotion && gait) return EvaluateLocomotion(gait->phase, gait->speed);
    return EvaluateFigureMotion(m.motion, normalizedTime, m.amount);
}

FigurePose LayerPose(const Animator& animator, int layer, const FigureGait* gait) {
    const StateMotion cur = MotionOf(animator, animator.CurrentStateDef(layer));
    FigurePose p = StatePose(cur, animator.CurrentNormalizedTime(layer), gait);
    if (const AnimatorStateDef* next = animator.NextStateDef(layer)) {
        const StateMotion nm = MotionOf(animator, next);
        FigurePose n = StatePose(nm, animator.NextNormalizedTime(layer), gait);
        p = FigurePose::Lerp(p, n, animator.TransitionWeight(layer));
    }
    return p;
}
}  // namespace

FigurePose FigurePoseFrom(const Animator& animator, const FigureGait* gait) {
    const int layers = animator.LayerCount();
    if (layers == 0) return {};
    FigurePose pose = LayerPose(animator, 0, gait);
    const auto& defs = animator.Controller().layers;
    for (int li = 1; li < layers; ++li) {
        const float w = animator.GetLayerWeight(li);
        if (w <= 0.0f || !animator.CurrentStateDef(li)) continue;
        FigurePose lp = LayerPose(animator, li, gait);
        const bool upper = li < static_cast<int>(defs.size()) && defs[li].mask == AnimatorLayerMask::UpperBody;
        pose = upper ? FigurePose::LerpUpperBody(pose, lp, w) : FigurePose::Lerp(pose, lp, w);
    }
    return pose;
}

}  // namespace engine
