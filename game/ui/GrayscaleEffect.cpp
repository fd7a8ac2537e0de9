/*
 * Blits the camera's image through grayscaleMaterial while isEnabled and with a null material
 * otherwise. An enabled effect with no material set also passes null, though ChangesImage() still
 * answers true.
 */
#include "game/ui/GrayscaleEffect.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

using namespace engine;

namespace game {

void GrayscaleEffect::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("grayscaleMaterial", grayscaleMaterial);
    v("isEnabled", isEnabled);
}

void GrayscaleEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    Material* material = isEnabled ? grayscaleMaterial.Get() : nullptr;
    Graphics::Blit(source, destination, material);
}

ENGINE_REGISTER_TYPE(GrayscaleEffect).Method("EnableGrayscale", &GrayscaleEffect::EnableGrayscale);

}  // namespace game
