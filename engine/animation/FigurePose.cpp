#include "engine/animation/FigurePose.h"
#include "engine/animation/Animator.h"
#include "engine/core/Math.h"
#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {

namespace {
float L(float a, float b, float t) { return a + (b - a) * t; }
float Smooth(float u) { return u * u * (3.0f - 2.0f * u); }
constexpr float TwoPi = 2.0f * math::Pi;
}  // namespace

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
    p.bodyPitch = L(a.bodyPitch, b.bodyPitch, t);
    p.leftHipPitch = L(a.leftHipPitch, b.leftHipPitch, t);
    p.rightHipPitch = L(a.rightHipPitch, b.rightHipPitch, t);
    p.leftKnee = L(a.leftKnee, b.leftKnee, t);
    p.rightKnee = L(a.rightKnee, b.rightKnee, t);
    return p;
}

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

FigurePose EvaluateFigureMotion(FigureMotion motion, float normalizedTime, float amount) {
    const float a = math::Clamp01(amount);
    const float phase = normalizedTime - std::floor(normalizedTime);  // within one loop
    const float u = math::Clamp01(normalizedTime);                    // through a one-shot
    const float s = std::sin(TwoPi * phase);
    FigurePose p;
    switch (motion) {
        case FigureMotion::Rest:
            break;
        case FigureMotion::Idle:
            p.spinePitch = 2.0f + 1.5f * s;
            p.leftShoulderRoll = p.rightShoulderRoll = 6.0f;
            p.leftElbow = p.rightElbow = 8.0f;
            p.leftKnee = p.rightKnee = 3.0f;
            break;
        case FigureMotion::Locomotion:
            p.leftHipPitch = 35.0f * a * s;
            p.rightHipPitch = -35.0f * a * s;
            p.leftKnee = 8.0f + 45.0f * a * std::max(0.0f, -s);
            p.rightKnee = 8.0f + 45.0f * a * std::max(0.0f, s);
            p.leftShoulderPitch = -30.0f * a * s;
            p.rightShoulderPitch = 30.0f * a * s;
            p.leftShoulderRoll = p.rightShoulderRoll = 6.0f;
            p.leftElbow = p.rightElbow = 15.0f + 40.0f * a;
            p.spinePitch = 4.0f + 10.0f * a;
            p.bodyHeight = -0.04f * a * std::fabs(std::cos(TwoPi * phase));
            break;
        case FigureMotion::Jump: {
            const float crouch = 1.0f - Smooth(std::min(1.0f, u * 3.0f));  // push off in the first third
            p.leftHipPitch = p.rightHipPitch = 15.0f + 35.0f * crouch;
            p.leftKnee = p.rightKnee = 20.0f + 60.0f * crouch;
            p.bodyHeight = -0.2f * crouch;
            p.leftShoulderPitch = p.rightShoulderPitch = 40.0f + 110.0f * Smooth(u);
            p.leftElbow = p.rightElbow = 20.0f;
            p.spinePitch = 10.0f * crouch;
            break;
        }
        case FigureMotion::Fall:
            // Arms up and forward reaching for a hold, legs drawn up a little, a slow flail.
            p.leftShoulderPitch = 115.0f + 15.0f * std::sin(TwoPi * phase);
            p.rightShoulderPitch = 115.0f - 15.0f * std::sin(TwoPi * phase);
            p.leftShoulderRoll = p.rightShoulderRoll = 22.0f;
            p.leftElbow = p.rightElbow = 35.0f;
            p.leftHipPitch = 35.0f + 8.0f * s;
            p.rightHipPitch = 12.0f - 8.0f * s;
            p.leftKnee = 55.0f;
            p.rightKnee = 35.0f;
            p.spinePitch = 8.0f;
            p.headPitch = 12.0f;  // looking down at where it lands
            break;
        case FigureMotion::Hang:
            p.leftShoulderPitch = p.rightShoulderPitch = 170.0f;
            p.leftElbow = p.rightElbow = 10.0f;
            p.leftHipPitch = p.rightHipPitch = 20.0f + 5.0f * s;
            p.leftKnee = p.rightKnee = 15.0f;
            p.headPitch = -10.0f;
            break;
        case FigureMotion::Climb:
            p.leftShoulderPitch = 150.0f + 20.0f * s;
            p.rightShoulderPitch = 150.0f - 20.0f * s;
            p.leftElbow = 40.0f - 30.0f * s;
            p.rightElbow = 40.0f + 30.0f * s;
            p.leftHipPitch = 40.0f - 30.0f * s;
            p.rightHipPitch = 40.0f + 30.0f * s;
            p.leftKnee = 60.0f - 30.0f * s;
            p.rightKnee = 60.0f + 30.0f * s;
            p.headPitch = -15.0f;
            break;
        case FigureMotion::Crouch:
            p.bodyHeight = -0.35f;
            p.leftHipPitch = p.rightHipPitch = 80.0f;
            p.leftKnee = p.rightKnee = 110.0f;
            p.spinePitch = 30.0f;
            p.leftShoulderPitch = p.rightShoulderPitch = 20.0f;
            p.leftElbow = p.rightElbow = 40.0f;
            break;
        case FigureMotion::Dead: {
            const float fallen = Smooth(std::min(1.0f, u * 2.0f));  // down in the first half
            p.bodyPitch = -90.0f * fallen;
            p.bodyHeight = -0.8f * fallen;
            p.leftShoulderRoll = p.rightShoulderRoll = 40.0f * fallen;
            p.leftKnee = p.rightKnee = 10.0f;
            p.headPitch = -10.0f * fallen;
            break;
        }
        case FigureMotion::Action: {
            const float reach = std::sin(math::Pi * u);
            p.rightShoulderPitch = 80.0f * reach;
            p.rightElbow = 30.0f * (1.0f - reach) + 10.0f;
            p.spinePitch = 10.0f * reach;
            p.leftShoulderRoll = 6.0f;
            break;
        }
        case FigureMotion::Flip: {
            const float tuck = std::sin(math::Pi * u);
            p.bodyPitch = -360.0f * Smooth(u);
            p.leftHipPitch = p.rightHipPitch = 90.0f * tuck;
            p.leftKnee = p.rightKnee = 110.0f * tuck;
            p.leftShoulderPitch = p.rightShoulderPitch = 60.0f * tuck;
            break;
        }
    }
    return p;
}

namespace {
FigurePose StatePose(const Animator& animator, const AnimatorStateDef* def, float normalizedTime) {
    if (!def) return {};
    FigureMotion m = FigureMotionFromName(def->motion.empty() ? def->name : def->motion);
    if (m == FigureMotion::Rest && def->motion.empty() && def->tag == "Dead") m = FigureMotion::Dead;
    float amount = 1.0f;
    if (!def->motionParameter.empty() && animator.HasParameter(def->motionParameter))
        amount = animator.GetFloat(def->motionParameter);
    return EvaluateFigureMotion(m, normalizedTime, amount);
}

FigurePose LayerPose(const Animator& animator, int layer) {
    FigurePose p = StatePose(animator, animator.CurrentStateDef(layer),
                             animator.GetCurrentAnimatorStateInfo(layer).normalizedTime);
    if (const AnimatorStateDef* next = animator.NextStateDef(layer)) {
        FigurePose n = StatePose(animator, next, animator.GetNextAnimatorStateInfo(layer).normalizedTime);
        p = FigurePose::Lerp(p, n, animator.TransitionWeight(layer));
    }
    return p;
}
}  // namespace

FigurePose FigurePoseFrom(const Animator& animator) {
    const int layers = animator.LayerCount();
    if (layers == 0) return {};
    FigurePose pose = LayerPose(animator, 0);
    const auto& defs = animator.Controller().layers;
    for (int li = 1; li < layers; ++li) {
        const float w = animator.GetLayerWeight(li);
        if (w <= 0.0f || !animator.CurrentStateDef(li)) continue;
        FigurePose lp = LayerPose(animator, li);
        const bool upper = li < static_cast<int>(defs.size()) && defs[li].mask == AnimatorLayerMask::UpperBody;
        pose = upper ? FigurePose::LerpUpperBody(pose, lp, w) : FigurePose::Lerp(pose, lp, w);
    }
    return pose;
}

}  // namespace engine
