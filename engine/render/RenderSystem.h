#pragma once
// RenderSystem: the engine system that knows what is drawable (cameras, renderers, lights,
// blob shadows, this frame's particles), decides per camera what is visible, and has the
// GPU backend draw a frame in the engine's render step.
//
// Without a device (a headless run) nothing is drawn. The host attaches the GL device of
// its window; RenderOffscreenFrame draws one frame on an offscreen GL context created on
// demand (SDL's offscreen video driver), which is how a headless run takes a screenshot.
//
// Overlay: the UI is drawn over the 3D image from the overlay provider. When a presenter
// has claimed the frame end (the platform host, which links the UI), it calls
// FinishFrame after every system has rendered; otherwise Render finishes the frame itself.
#include "engine/core/Engine.h"
#include "engine/render/BlobShadow.h"
#include "engine/render/ParticleDrawList.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Camera;
class Light;

// What one camera sees this frame, sorted for drawing.
struct VisibleSet {
    std::vector<DrawItem> opaque;       // by queue; batches of one material and mesh, nearest batch first
    std::vector<DrawItem> transparent;  // back to front
    std::vector<BlobShadow::Placement> shadows;
    std::vector<float> shadowSizes;
    int renderersTested = 0;
    int culledByLayer = 0, culledByDistance = 0, culledByFrustum = 0;
    void Clear();
};

class RenderSystem final : public EngineSystem {
public:
    RenderSystem();
    ~RenderSystem() override;

    // The render system of the current engine, or null.
    static RenderSystem* Current();

    // ---- registries (components register themselves while enabled) ----
    void AddCamera(Camera* c);
    void RemoveCamera(Camera* c);
    const std::vector<Camera*>& Cameras() const { return cameras_; }
    void AddRenderer(Renderer* r);
    void RemoveRenderer(Renderer* r);
    const std::vector<Renderer*>& Renderers() const { return renderers_; }
    void AddLight(Light* l);
    void RemoveLight(Light* l);
    const std::vector<Light*>& Lights() const { return lights_; }
    void AddBlobShadow(BlobShadow* b);
    void RemoveBlobShadow(BlobShadow* b);
    const std::vector<BlobShadow*>& BlobShadows() const { return blobs_; }

    ParticleDrawList& Particles() { return particles_; }

    // Fills `out` with what `camera` draws this frame.
    void CollectVisible(const Camera& camera, VisibleSet& out) const;
    // Cameras in drawing order: those with a target texture first, each group by depth.
    std::vector<Camera*> CamerasInRenderOrder() const;

    // ---- device and output ----
    // The device is not owned (the host keeps it for its GL context); null detaches.
    void AttachDevice(RenderDevice* device) { device_ = device; }
    RenderDevice* Device() const { return device_; }
    // Whether each engine frame is drawn (a window), and copied to the window.
    void SetOutputEnabled(bool on, bool present = true) {
        outputEnabled_ = on;
        present_ = present;
    }
    bool OutputEnabled() const { return outputEnabled_; }
    // The next engine frame is drawn even with output off (offscreen, not presented).
    void RequestFrame() { frameRequested_ = true; }
    // With this on, only frames that are output or asked for are prepared for drawing
    // (Engine::frameWillDraw is false for the others): for hosts with no window.
    void SetDrawOnlyWhenAsked(bool on) { drawOnlyWhenAsked_ = on; }
    bool FrameWillDraw() const { return !drawOnlyWhenAsked_ || outputEnabled_ || frameRequested_; }
    // Draws one frame now, offscreen; creates an offscreen GL context first when there is
    // no device. False (with the reason) when no GL context can be made.
    bool RenderOffscreenFrame(std::string* error = nullptr);
    // True once a frame has been drawn since the device was attached.
    bool HasFrame() const { return hasFrame_; }
    int64_t FramesDrawn() const { return framesDrawn_; }

    using OverlayProvider = std::function<const ui::UiDrawList*()>;
    void SetOverlayProvider(OverlayProvider p) { overlay_ = std::move(p); }
    void SetDeferredFinish(bool on) { deferredFinish_ = on; }
    // Draws the overlay and fade and ends the frame begun in Render (no-op when none).
    void FinishFrame();

    // A full-screen colour drawn over everything (alpha 0: none).
    Color fadeColor = Color::Clear();

    const RenderStats& Stats() const;

    // ---- temporaries ----
    RenderTexture* GetTemporary(const RenderTextureDescriptor& d);
    void ReleaseTemporary(RenderTexture* rt);
    size_t TemporaryCount() const { return temporaries_.size(); }

    // ---- EngineSystem ----
    void FrameBegin() override;
    void Render() override;
    void FrameEnd() override;

private:
    bool DrawFrame(bool present);
    bool EnsureOffscreenDevice(std::string* error);

    std::vector<Camera*> cameras_;
    uint64_t enableCounter_ = 0;
    std::vector<Renderer*> renderers_;
    std::vector<Light*> lights_;
    std::vector<BlobShadow*> blobs_;
    ParticleDrawList particles_;

    RenderDevice* device_ = nullptr;
    std::unique_ptr<RenderDevice> ownedDevice_;  // offscreen device made on demand
    struct OffscreenContext;
    std::unique_ptr<OffscreenContext> offscreen_;
    bool outputEnabled_ = false, present_ = true, frameRequested_ = false;
    bool drawOnlyWhenAsked_ = false;
    bool frameOpen_ = false, framePresent_ = false, deferredFinish_ = false;
    bool hasFrame_ = false;
    int64_t framesDrawn_ = 0;
    OverlayProvider overlay_;

    struct Temporary {
        std::unique_ptr<RenderTexture> texture;
        bool inUse = false;
        int idleFrames = 0;
    };
    std::vector<Temporary> temporaries_;
};

}  // namespace engine
