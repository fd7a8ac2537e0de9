#pragma once
// Ease curves: map a tween's linear progress in [0, 1] to eased progress. Every curve maps
// 0 to 0 and 1 to 1; back and elastic curves leave [0, 1] on the way.
#include "engine/core/Fields.h"
#include <cstdint>

namespace engine {

enum class Ease : uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

namespace Easing {
// How far the back curves pull past their ends (OutBack peaks at about 1.1 near t = 0.58).
inline constexpr float DefaultOvershoot = 1.70158f;
// Eased progress for `t` (clamped to [0, 1]); `overshoot` is used by the back curves.
float Evaluate(Ease ease, float t, float overshoot = DefaultOvershoot);
}  // namespace Easing

// Scene files name curves as "Linear", "InSine", "OutBack", "InOutBounce", ...
template <>
struct EnumNames<Ease> {
    static const EnumInfo* Get();
};

}  // namespace engine
