#pragma once
// RenderSettings: the scene-wide look: the skybox material, fog, ambient light and
// reflection intensity, and the sun. Reset to the defaults when an engine starts.
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class Material;
class Light;

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };
template <> struct EnumNames<FogMode> { static const EnumInfo* Get(); };

class RenderSettings {
public:
    static Material* skybox();
    static void SetSkybox(Material* m);

    static bool fog;
    static FogMode fogMode;
    static Color fogColor;
    static float fogStartDistance;
    static float fogEndDistance;
    static float fogDensity;  // exponential modes

    static Color ambientLight;        // multiplied by ambientIntensity
    static float ambientIntensity;
    static float reflectionIntensity;  // strength of the sky reflected at grazing angles

    // The sun; when empty, the first enabled directional light.
    static Light* sun();
    static void SetSun(Light* l);

    static void Reset();
};

}  // namespace engine
