#pragma once
// Camera: renders the objects of the layers in its culling mask into its target (a render
// texture, or its viewport rectangle of the screen).
//
// Culling: an object is drawn when its layer is in cullingMask, it is inside the frustum,
// and it is within its layer's cull distance (layerCullDistances[layer], 0 = the far
// plane): measured from the camera position to the centre of the object's bounds when
// layerCullSpherical is on, otherwise as depth along the view direction.
//
// After the scene is drawn: the render-image hooks run in order, each given the image so
// far and where to put its result (components on the camera's object that implement
// RenderImageHook, then callbacks added in code); then the grayscale pass when on; then
// the command lists attached at CameraEvent::AfterEverything.
//
// Coordinates: viewport points are 0..1 from the bottom-left, screen points are pixels
// from the bottom-left of the target; z is the distance in front of the camera.
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/render/Geometry.h"
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class CommandList;
class RenderTexture;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
template <> struct EnumNames<CameraClearFlags> { static const EnumInfo* Get(); };

enum class CameraEvent { AfterForwardOpaque, AfterEverything };

// Bits of Camera::depthTextureMode.
enum DepthTextureMode : int { DepthTextureNone = 0, DepthTextureDepth = 1 };

// Implemented by a component on a camera's object that post-processes its image. The hook
// must write `destination` (null: the camera's output), e.g. with Graphics::Blit.
class RenderImageHook {
public:
    virtual ~RenderImageHook() = default;
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) = 0;
    // False while the hook would hand its image on unchanged (an effect that is off): it is
    // left out, and a camera without other hooks draws straight into its output, with no
    // full-size image of its own.
    virtual bool ChangesImage() const { return true; }
};

class Camera final : public Behaviour {
    ENGINE_COMPONENT(Camera)
public:
    Camera();
    ~Camera() override;
    void VisitFields(FieldVisitor& v) override;
    void InternalEnable() override;
    void InternalDisable() override;
    void InternalDestroy() override;

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height
    int cullingMask = ~0;
    std::array<float, 32> layerCullDistances{};
    bool layerCullSpherical = false;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    float depth = 0.0f;        // cameras render in increasing depth
    Rect rect{0, 0, 1, 1};     // viewport, fractions of the target
    Ref<RenderTexture> targetTexture;
    int depthTextureMode = DepthTextureNone;
    bool grayscale = false;    // draw the finished image as luminance

    // The first enabled camera tagged "MainCamera" on an active object; null when none.
    static Camera* Main();
    // Every enabled camera, in the order they were enabled.
    static std::vector<Camera*> AllCameras();

    // ---- size and matrices ----
    int PixelWidth() const;
    int PixelHeight() const;
    RectInt PixelRect() const;
    float Aspect() const;
    // World to camera space (OpenGL convention: the camera looks along −Z there).
    Matrix4x4 WorldToCameraMatrix() const;
    Matrix4x4 CameraToWorldMatrix() const;
    Matrix4x4 ProjectionMatrix() const;
    Matrix4x4 ViewProjectionMatrix() const { return ProjectionMatrix() * WorldToCameraMatrix(); }
    std::array<Plane, 6> FrustumPlanes() const;
    // Whether a world box passes this camera's frustum test.
    bool IsVisible(const Bounds& worldBounds) const;

    // ---- conversions ----
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    // From the near plane through the point.
    Ray ViewportPointToRay(const Vector3& viewport) const;
    Ray ScreenPointToRay(const Vector3& screen) const;

    // ---- after-render ----
    using ImageCallback = std::function<void(RenderTexture* source, RenderTexture* destination)>;
    // Runs after the render-image components; `owner`, when given, ends it with the owner.
    uint64_t AddRenderImageCallback(ImageCallback fn, Object* owner = nullptr);
    bool RemoveRenderImageCallback(uint64_t token);
    struct ImageCallbackEntry {
        uint64_t token;
        ImageCallback fn;
        Ref<Object> owner;
        bool hasOwner;
    };
    const std::vector<ImageCallbackEntry>& ImageCallbacks() const { return imageCallbacks_; }
    // The hooks that run this frame: components, then live callbacks.
    std::vector<ImageCallback> CollectImageHooks() const;

    // The camera does not own the list; a destroyed list is dropped.
    void AddCommandList(CameraEvent evt, CommandList* list);
    void RemoveCommandList(CameraEvent evt, CommandList* list);
    void RemoveAllCommandLists();
    std::vector<CommandList*> GetCommandLists(CameraEvent evt) const;

    // Raised after this camera rendered (hooks and lists included).
    Event<Camera*> onPostRender;

    // The depth image of the last frame this camera rendered with a depth texture.
    RenderTexture* DepthTexture() const;
    void SetDepthTextureInternal(RenderTexture* t);

    uint64_t enableOrder = 0;  // set by the render system

private:
    std::vector<ImageCallbackEntry> imageCallbacks_;
    uint64_t nextToken_ = 1;
    std::array<std::vector<Ref<CommandList>>, 2> commandLists_;
    Ref<RenderTexture> depthTexture_;
};

}  // namespace engine
