#pragma once
// GrayscaleEffect: on a camera's object; after the camera has rendered, draws its image
// through grayscaleMaterial while isEnabled, unchanged otherwise.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"

namespace engine {
class Material;
}

namespace game {

class GrayscaleEffect : public engine::Behaviour, public engine::RenderImageHook {
    ENGINE_COMPONENT(GrayscaleEffect)

public:
    engine::Ref<engine::Material> grayscaleMaterial;
    bool isEnabled = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;
    // Off, it would copy the image unchanged: the camera then needs no image of its own.
    bool ChangesImage() const override { return isEnabled; }

    void EnableGrayscale(bool on) { isEnabled = on; }
};

}  // namespace game
