/*
 * Carries a scene's look as serialised fields and copies it as a whole into the static
 * RenderSettings. OnEnable calls Apply, so the component enabled last wins, and fields changed
 * afterwards take effect only with another Apply.
 */
#include "engine/render/SceneRenderSettings.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"

namespace engine {

// A new setting has to be listed both here and in Apply.
void SceneRenderSettings::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("skybox", skybox);
    v("fog", fog);
    v("fogMode", fogMode);
    v("fogColor", fogColor);
    v("fogStartDistance", fogStartDistance);
    v("fogEndDistance", fogEndDistance);
    v("fogDensity", fogDensity);
    v("ambientLight", ambientLight);
    v("ambientIntensity", ambientIntensity);
    v("reflectionIntensity", reflectionIntensity);
    v("sun", sun);
}

void SceneRenderSettings::Apply() const {
    RenderSettings::SetSkybox(skybox.Get());
    RenderSettings::fog = fog;
    RenderSettings::fogMode = fogMode;
    RenderSettings::fogColor = fogColor;
    RenderSettings::fogStartDistance = fogStartDistance;
    RenderSettings::fogEndDistance = fogEndDistance;
    RenderSettings::fogDensity = fogDensity;
    RenderSettings::ambientLight = ambientLight;
    RenderSettings::ambientIntensity = ambientIntensity;
    RenderSettings::reflectionIntensity = reflectionIntensity;
    // An empty reference clears any sun set before, which brings back the search for a directional
    // light.
    RenderSettings::SetSun(sun.Get());
}

ENGINE_REGISTER_TYPE(SceneRenderSettings);

}  // namespace engine
