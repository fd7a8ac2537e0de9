#pragma once
// RenderDevice: what the render system asks of a GPU backend. The GL backend implements
// it; a run without one (headless) draws nothing.
#include "engine/core/Math.h"
#include "engine/render/Geometry.h"
#include <cstdint>
#include <vector>

namespace engine {

namespace ui {
class UiDrawList;
}
class CommandList;
class Material;
class Mesh;
class RenderSystem;
class RenderTexture;
class Texture;

struct RenderStats {
    int drawCalls = 0;    // every draw of the frame, the UI's included
    int uiDrawCalls = 0;
    int instances = 0;    // meshes drawn, counting every instance of an instanced draw
    int triangles = 0;
    int cameras = 0;
    int particles = 0;
    int uiTriangles = 0;
    int meshUploads = 0;    // dynamic meshes given new GPU buffers (a new layout)
    int streamUploads = 0;  // vertex streams of dynamic meshes rewritten in place
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    // A frame of width x height pixels: cameras, then the overlay, then the end (which
    // copies the frame to the window when `present`).
    virtual void BeginFrame(int width, int height) = 0;
    virtual void RenderCameras(RenderSystem& scene) = 0;
    virtual void DrawOverlay(const ui::UiDrawList* ui, const Color& fade) = 0;
    virtual void EndFrame(bool present) = 0;

    // Valid while a frame is being drawn (render-image hooks).
    virtual void Blit(Texture* source, RenderTexture* destination, Material* material) = 0;
    virtual void ExecuteCommandList(const CommandList& list) = 0;

    // Read-back: RGBA8 bottom row first (frame: top row first, as image files want).
    virtual bool ReadActiveTarget(const RectInt& rect, std::vector<uint8_t>& rgba) = 0;
    virtual bool ReadTexture(const RenderTexture& rt, std::vector<uint8_t>& rgba) = 0;
    virtual bool ReadTextureFloat(const RenderTexture& rt, std::vector<float>& rgba) = 0;
    virtual bool ReadFrame(std::vector<uint8_t>& rgbaTopRowFirst, int& width, int& height) = 0;

    virtual const RenderStats& Stats() const = 0;

    // While a camera renders (its render-image hooks, command lists and post-render
    // event): the depth of the scene it drew at pixel (x, y) of its image (clamped to
    // it), as linear eye depth over the far plane. False when no camera is rendering or
    // the device cannot read depth.
    virtual bool ReadCameraDepth(int /*x*/, int /*y*/, float& /*linear01*/) { return false; }
    // The same without waiting for the drawing: asks, while a camera renders, for the depth
    // at (x, y) and answers when the next frame begins, when the asking frame's drawing is
    // done anyway. Request returns a ticket (0: no camera is rendering); Take gives the
    // value from the next frame on (false before, or for an unknown ticket) and forgets it.
    virtual uint64_t RequestCameraDepth(int /*x*/, int /*y*/) { return 0; }
    virtual bool TakeCameraDepth(uint64_t /*ticket*/, float& /*linear01*/) { return false; }
    // Brings the GPU copy of a mesh up to date now (as its next draw would).
    virtual void PrepareMesh(const Mesh* /*mesh*/) {}
};

}  // namespace engine
