/*
 * Adds a light to the current RenderSystem while it is enabled and works out its colour and
 * direction on request. Nothing is cached, so a changed field or transform shows in the next call.
 */
#include "engine/render/Light.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderSystem.h"
#include <cmath>

namespace engine {

ENGINE_REGISTER_TYPE(Light);

const EnumInfo* EnumNames<LightType>::Get() {
    static const EnumInfo info{{{"Directional", 0}}};
    return &info;
}

// Light overrides no frame or physics callback, so it asks for none.
Light::Light() { wantsFrame = wantsLateFrame = wantsPhysicsStep = false; }

void Light::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("type", type);
    v("color", color);
    v("intensity", intensity);
    v("useColorTemperature", useColorTemperature);
    v("colorTemperature", colorTemperature);
}

void Light::InternalEnable() {
    if (RenderSystem* rs = RenderSystem::Current()) rs->AddLight(this);
}
void Light::InternalDisable() {
    if (RenderSystem* rs = RenderSystem::Current()) rs->RemoveLight(this);
}

Color Light::EffectiveColor() const {
    Color c = color;
    if (useColorTemperature) {
        Color t = ColorFromTemperature(colorTemperature);
        c = Color(c.r * t.r, c.g * t.g, c.b * t.b, c.a);
    }
    // Intensity is not clamped, so channels can exceed 1: white at intensity 2 gives 2. Alpha is
    // fixed at 1.
    return Color(c.r * intensity, c.g * intensity, c.b * intensity, 1.0f);
}

Vector3 Light::Direction() const { return transform->Forward(); }

Color ColorFromTemperature(float kelvin) {
    // A curve fit of the Planckian locus in sRGB (valid for 1000..40000 K).
    float t = std::clamp(kelvin, 1000.0f, 40000.0f) / 100.0f;
    float r, g, b;
    // t is in hundreds of kelvin. At 6570 K, t = 65.7 takes this branch: red 255, green about
    // 255.2 clamped to 255, blue about 251.8, or 0.987.
    if (t <= 66.0f) {
        r = 255.0f;
        g = 99.4708025861f * std::log(t) - 161.1195681661f;
        // The cut-off at 19 also keeps the logarithm's argument positive, since t can be as low as
        // 10.
        b = t <= 19.0f ? 0.0f : 138.5177312231f * std::log(t - 10.0f) - 305.0447927307f;
    } else {
        r = 329.698727446f * std::pow(t - 60.0f, -0.1332047592f);
        g = 288.1221695283f * std::pow(t - 60.0f, -0.0755148492f);
        b = 255.0f;
    }
    auto c = [](float v) { return std::clamp(v, 0.0f, 255.0f) / 255.0f; };
    return {c(r), c(g), c(b), 1.0f};
}

}  // namespace engine
