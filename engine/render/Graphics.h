#pragma once
// Graphics: drawing calls for render-image hooks and effects, run on the GPU device of the
// current engine (they do nothing, with a warning, in a run without one).
#include <cstdint>

namespace engine {

class CommandList;
class Material;
class RenderTexture;
class Texture;

class Graphics {
public:
    // Draws `source` over the whole of `destination` (null: the current camera's output)
    // through `material` (null: a plain copy); `source` is the material's "_MainTex".
    // Makes `destination` the active render target.
    static void Blit(Texture* source, RenderTexture* destination, Material* material = nullptr);
    // Draws the list now into the active render target with the rendering camera's view
    // (the main camera's outside a camera's rendering).
    static void ExecuteCommandList(const CommandList& list);
    static bool HasDevice();
    // While a camera renders (render-image hooks, its post-render event): the depth of
    // its scene at pixel (x, y) of its image (clamped to it), as linear eye depth over the
    // far plane (0 near .. 1 far). False otherwise or without a device that reads depth.
    static bool ReadCameraDepth(int x, int y, float& linear01);
    // The same without stalling the drawing: asked for now, answered when the next frame
    // begins. Request returns a ticket (0 when no camera is rendering); Take gives the
    // value once (false before the next frame).
    static uint64_t RequestCameraDepth(int x, int y);
    static bool TakeCameraDepth(uint64_t ticket, float& linear01);
};

}  // namespace engine
