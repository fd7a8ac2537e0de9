#pragma once
// SkyboxBlender: moves the scene skybox from one material of its list to another over
// blendDuration, interpolating the colours and floats (such as "_Blend" and "_Exposure").
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include <memory>
#include <vector>

namespace game {

class SkyboxBlender : public engine::Behaviour {
    ENGINE_COMPONENT(SkyboxBlender)

public:
    std::vector<engine::Ref<engine::Material>> skyboxes;
    float blendDuration = 2.0f;
    engine::Ref<engine::Material> currentSkybox;
    float blendProgress = 0.0f;
    bool isBlending = false;
    engine::Ref<engine::Material> startSkybox, targetSkybox;
    int currentIndex = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;

    void BlendToSkybox(int index);

private:
    std::unique_ptr<engine::Material> current_, start_, final_;
};

}  // namespace game
