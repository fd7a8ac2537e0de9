#pragma once
// SimpleLayerCulling: gives each render layer a maximum draw distance on a camera,
// measured as a sphere around the camera. Layers without a record draw up to 60 m;
// with no records at all every named layer draws up to 50 m. A record's layer is also
// switched on in the camera's mask. Turning culling off gives the camera back the mask,
// distances and culling shape it had when this component started.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <array>
#include <string>
#include <vector>

namespace engine {
class Camera;
}

namespace game {

struct LayerCullingSettings {
    std::string layerName;
    float cullingDistance = 50.0f;
    void VisitFields(engine::FieldVisitor& v);
};

class SimpleLayerCulling : public engine::Behaviour {
    ENGINE_COMPONENT(SimpleLayerCulling)

public:
    engine::Ref<engine::Camera> targetCamera;
    bool enableCulling = true;
    std::vector<LayerCullingSettings> layerCullingSettings;
    int originalCullingMask = ~0;
    std::array<float, 32> defaultCullDistances{};

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;

    void ToggleCulling(bool value);
    void Apply();

private:
    std::array<float, 32> originalDistances_{};
    bool originalSpherical_ = false;
    bool recordsFromScene_ = true;
};

}  // namespace game
