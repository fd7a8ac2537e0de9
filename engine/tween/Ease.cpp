/*
 * Computes eased progress from linear progress with closed formulas. Evaluate clamps its input,
 * returns the two ends untouched and picks a formula by curve. The bounce and elastic families
 * share one helper each, written for the Out form: In is that helper mirrored as 1 - f(1 - t), and
 * InOut plays the mirrored form and then the plain one, each at half size. The table at the end
 * maps names to curves.
 */
#include "engine/tween/Ease.h"
#include <cmath>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kElasticPeriod = 0.3f;
constexpr float kElasticPeriodInOut = 0.45f;

// Four parabolas that meet at height 1. As n is d squared, the first reaches 1 at t = 1/2.75; the
// second dips to 0.75 at t = 1.5/2.75 and is back at 1 at t = 2/2.75.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
    if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Decaying sine around the end value; `p` is the period, the phase puts the first peak at t = 0.
float OutElastic(float t, float p) {
    // A quarter period: at t = 0 the sine is -1, so the result is 0.
    const float s = p / 4.0f;
    return std::exp2(-10.0f * t) * std::sin((t - s) * 2.0f * kPi / p) + 1.0f;
}

}  // namespace

float Easing::Evaluate(Ease ease, float t, float overshoot) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // The elastic and back formulas are not exact at the ends; callers rely on 0 -> 0, 1 -> 1.
    if (t == 0.0f || t == 1.0f) return t;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine: return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) / 2.0f;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: { float u = 1.0f - t; return 1.0f - u * u * u; }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4.0f * t * t * t;
            float u = 1.0f - t;
            return 1.0f - 4.0f * u * u * u;
        }
        // Goes below 0 early on: with the default overshoot, t = 0.5 gives 0.25 * (1.35079 -
        // 1.70158), about -0.088.
        case Ease::InBack: return t * t * ((overshoot + 1.0f) * t - overshoot);
        case Ease::OutBack: { float u = t - 1.0f; return u * u * ((overshoot + 1.0f) * u + overshoot) + 1.0f; }
        case Ease::InOutBack: {
            const float s = overshoot * 1.525f;
            // Doubled so that each half spans one unit. At t = 0.5 the second branch gives 0.5 *
            // (-1 + 2) = 0.5, the height the first one climbs to.
            float u = t * 2.0f;
            if (u < 1.0f) return 0.5f * u * u * ((s + 1.0f) * u - s);
            u -= 2.0f;
            return 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f);
        }
        case Ease::InElastic: return 1.0f - OutElastic(1.0f - t, kElasticPeriod);
        case Ease::OutElastic: return OutElastic(t, kElasticPeriod);
        case Ease::InOutElastic: {
            if (t < 0.5f) return 0.5f * (1.0f - OutElastic(1.0f - 2.0f * t, kElasticPeriodInOut));
            return 0.5f * OutElastic(2.0f * t - 1.0f, kElasticPeriodInOut) + 0.5f;
        }
        case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? 0.5f * (1.0f - OutBounce(1.0f - 2.0f * t)) : 0.5f * OutBounce(2.0f * t - 1.0f) + 0.5f;
    }
    // Reached for a value outside the enum, which then acts as Linear.
    return t;
}

// Built on the first call and kept until the program ends. A new curve needs an entry here before
// it can be chosen by name.
const EnumInfo* EnumNames<Ease>::Get() {
    static const EnumInfo info{{
        {"Linear", int(Ease::Linear)},
        {"InSine", int(Ease::InSine)}, {"OutSine", int(Ease::OutSine)}, {"InOutSine", int(Ease::InOutSine)},
        {"InQuad", int(Ease::InQuad)}, {"OutQuad", int(Ease::OutQuad)}, {"InOutQuad", int(Ease::InOutQuad)},
        {"InCubic", int(Ease::InCubic)}, {"OutCubic", int(Ease::OutCubic)}, {"InOutCubic", int(Ease::InOutCubic)},
        {"InBack", int(Ease::InBack)}, {"OutBack", int(Ease::OutBack)}, {"InOutBack", int(Ease::InOutBack)},
        {"InElastic", int(Ease::InElastic)}, {"OutElastic", int(Ease::OutElastic)},
        {"InOutElastic", int(Ease::InOutElastic)},
        {"InBounce", int(Ease::InBounce)}, {"OutBounce", int(Ease::OutBounce)},
        {"InOutBounce", int(Ease::InOutBounce)},
    }};
    return &info;
}

}  // namespace engine
