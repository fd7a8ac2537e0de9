#pragma once
// SceneRenderSettings: a scene's look (sky, fog, ambient light, sun) as a component, so a
// scene file can carry it; applied to RenderSettings when the component is enabled.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/RenderSettings.h"

namespace engine {

class Material;
class Light;

class SceneRenderSettings final : public Behaviour {
    ENGINE_COMPONENT(SceneRenderSettings)
public:
    Ref<Material> skybox;
    bool fog = false;
    FogMode fogMode = FogMode::Linear;
    Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogStartDistance = 0.0f;
    float fogEndDistance = 300.0f;
    float fogDensity = 0.01f;
    Color ambientLight{0.2f, 0.2f, 0.2f, 1.0f};
    float ambientIntensity = 1.0f;
    float reflectionIntensity = 1.0f;
    Ref<Light> sun;  // empty: the first enabled directional light

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override { Apply(); }
    void Apply() const;
};

}  // namespace engine
