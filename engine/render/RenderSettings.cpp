/*
 * Keeps the scene-wide look as static state: plain values that callers read and write directly,
 * and two references reached through accessors. Reset puts the defaults back, and RenderSystem's
 * constructor calls it so that one engine's look does not carry over into the next.
 */
#include "engine/render/RenderSettings.h"
#include "engine/core/Fields.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"

namespace engine {

const EnumInfo* EnumNames<FogMode>::Get() {
    static const EnumInfo info{{{"Linear", 1}, {"Exponential", 2}, {"ExponentialSquared", 3}}};
    return &info;
}

namespace {
Ref<Material> g_skybox;
Ref<Light> g_sun;
}  // namespace

bool RenderSettings::fog = false;
FogMode RenderSettings::fogMode = FogMode::Linear;
Color RenderSettings::fogColor{0.5f, 0.5f, 0.5f, 1.0f};
float RenderSettings::fogStartDistance = 0.0f;
float RenderSettings::fogEndDistance = 300.0f;
float RenderSettings::fogDensity = 0.01f;
Color RenderSettings::ambientLight{0.21f, 0.23f, 0.26f, 1.0f};
float RenderSettings::ambientIntensity = 1.0f;
float RenderSettings::reflectionIntensity = 1.0f;

Material* RenderSettings::skybox() { return g_skybox.Get(); }
void RenderSettings::SetSkybox(Material* m) { g_skybox.Reset(m); }

// A sun that was set wins whatever its type. Otherwise the registered lights are scanned in order,
// so of two directional lights the one added first is returned.
Light* RenderSettings::sun() {
    if (Light* l = g_sun.Get()) return l;
    if (RenderSystem* rs = RenderSystem::Current())
        for (Light* l : rs->Lights())
            if (l->type == LightType::Directional) return l;
    return nullptr;
}
void RenderSettings::SetSun(Light* l) { g_sun.Reset(l); }

// Repeats the initialisers above, so a default has to be changed in both places.
void RenderSettings::Reset() {
    g_skybox.Reset();
    g_sun.Reset();
    fog = false;
    fogMode = FogMode::Linear;
    fogColor = {0.5f, 0.5f, 0.5f, 1.0f};
    fogStartDistance = 0.0f;
    fogEndDistance = 300.0f;
    fogDensity = 0.01f;
    ambientLight = {0.21f, 0.23f, 0.26f, 1.0f};
    ambientIntensity = 1.0f;
    reflectionIntensity = 1.0f;
}

}  // namespace engine
