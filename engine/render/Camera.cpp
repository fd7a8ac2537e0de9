/*
 * Turns a camera's fields and its object's position and rotation into a pixel rectangle, matrices
 * and point conversions, and holds the hooks and command lists that run after drawing. PixelRect
 * feeds Aspect, Aspect feeds the projection, and the conversions build on these. Nothing in that
 * chain is cached, so a changed field or moved transform shows in the next call. Main and
 * AllCameras read the render system's list, which cameras join on enable and leave on disable.
 */
#include "engine/render/Camera.h"
#include "engine/render/CommandList.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include <algorithm>

namespace engine {

ENGINE_REGISTER_TYPE(Camera);

const EnumInfo* EnumNames<CameraClearFlags>::Get() {
    // The numbers must match the declaration order of CameraClearFlags, which gives its values no
    // explicit numbers.
    static const EnumInfo info{{{"Skybox", 0}, {"SolidColor", 1}, {"Depth", 2}, {"Nothing", 3}}};
    return &info;
}

Camera::Camera() = default;
Camera::~Camera() = default;

void Camera::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("fieldOfView", fieldOfView);
    v("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane);
    v("orthographic", orthographic);
    v("orthographicSize", orthographicSize);
    v("cullingMask", cullingMask);
    // The fixed array is visited through a vector, so a visitor may change its length. On the way
    // back missing layers become 0 and entries past the array's size are dropped: three visited
    // values fill layers 0 to 2 and zero the rest.
    std::vector<float> distances(layerCullDistances.begin(), layerCullDistances.end());
    v("layerCullDistances", distances);
    for (size_t i = 0; i < layerCullDistances.size(); ++i) layerCullDistances[i] = i < distances.size() ? distances[i] : 0.0f;
    v("layerCullSpherical", layerCullSpherical);
    v("clearFlags", clearFlags);
    v("backgroundColor", backgroundColor);
    v("depth", depth);
    v("rect", rect);
    v("targetTexture", targetTexture);
    v("depthTextureMode", depthTextureMode);
    v("grayscale", grayscale);
}

void Camera::InternalEnable() {
    if (RenderSystem* rs = RenderSystem::Current()) rs->AddCamera(this);
}
void Camera::InternalDisable() {
    if (RenderSystem* rs = RenderSystem::Current()) rs->RemoveCamera(this);
}

// Hands the depth texture back to the render system before dropping the reference, so it must be
// one that ReleaseTemporary accepts.
void Camera::InternalDestroy() {
    if (RenderSystem* rs = RenderSystem::Current())
        if (RenderTexture* d = depthTexture_.Get()) rs->ReleaseTemporary(d);
    depthTexture_.Reset();
}

Camera* Camera::Main() {
    RenderSystem* rs = RenderSystem::Current();
    if (!rs) return nullptr;
    for (Camera* c : rs->Cameras())
        if (c->gameObject && c->gameObject->ActiveInHierarchy() && c->enabled() && c->gameObject->tag == "MainCamera")
            return c;
    return nullptr;
}

std::vector<Camera*> Camera::AllCameras() {
    RenderSystem* rs = RenderSystem::Current();
    return rs ? rs->Cameras() : std::vector<Camera*>{};
}

// ---------------------------------------------------------------- size and matrices

int Camera::PixelWidth() const { return PixelRect().width; }
int Camera::PixelHeight() const { return PixelRect().height; }

RectInt Camera::PixelRect() const {
    RenderTexture* rt = targetTexture.Get();
    int w = rt ? rt->Width() : Screen::Width();
    int h = rt ? rt->Height() : Screen::Height();
    // Both edges are clamped and rounded, and the size is their difference, so neighbouring
    // viewports neither overlap nor leave a gap. On a target 101 wide, x 0 to 0.5 gives pixels 0
    // to 51, and 0.5 to 1 starts at 51 with width 50.
    float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
    float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
    RectInt r;
    r.x = static_cast<int>(std::lround(x0 * w));
    r.y = static_cast<int>(std::lround(y0 * h));
    // At least one pixel, because Aspect and ScreenToViewportPoint divide by these sizes.
    r.width = std::max(1, static_cast<int>(std::lround(x1 * w)) - r.x);
    r.height = std::max(1, static_cast<int>(std::lround(y1 * h)) - r.y);
    return r;
}

float Camera::Aspect() const {
    RectInt r = PixelRect();
    return static_cast<float>(r.width) / static_cast<float>(std::max(1, r.height));
}

Matrix4x4 Camera::CameraToWorldMatrix() const {
    // The camera ignores scale; its space is right-handed with −Z forward.
    Matrix4x4 m = glm::translate(Matrix4x4(1.0f), transform->Position()) * glm::mat4_cast(transform->Rotation());
    // The object faces along its own +Z while camera space looks along −Z, so z is flipped first:
    // camera-space (0, 0, −5) lands 5 units in front of the object.
    return m * glm::scale(Matrix4x4(1.0f), Vector3(1, 1, -1));
}

Matrix4x4 Camera::WorldToCameraMatrix() const { return glm::inverse(CameraToWorldMatrix()); }

Matrix4x4 Camera::ProjectionMatrix() const {
    // Keeps near above zero and far beyond near, since the projection divides by their difference
    // and, in perspective, needs a positive near.
    float n = std::max(1e-4f, nearClipPlane), f = std::max(n + 1e-3f, farClipPlane);
    if (orthographic) {
        float h = orthographicSize, w = h * Aspect();
        return glm::ortho(-w, w, -h, h, n, f);
    }
    return glm::perspective(std::clamp(fieldOfView, 1e-3f, 179.0f) * math::Deg2Rad, Aspect(), n, f);
}

std::array<Plane, 6> Camera::FrustumPlanes() const { return GeometryUtility::CalculateFrustumPlanes(ViewProjectionMatrix()); }

// Rebuilds the matrices and planes on each call; to test many boxes, take FrustumPlanes once and
// reuse it.
bool Camera::IsVisible(const Bounds& b) const { return GeometryUtility::TestPlanesAABB(FrustumPlanes(), b); }

// ---------------------------------------------------------------- conversions

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector4 view = WorldToCameraMatrix() * Vector4(world, 1.0f);
    Vector4 clip = ProjectionMatrix() * view;
    // In perspective w is the depth in front of the camera, so a point in the camera's own plane
    // would divide by zero.
    float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    // z is the view-space distance, not the clip depth, which lets ViewportToWorldPoint undo the
    // conversion. With a 90 degree view and aspect 1, camera-space (2, 0, −4) gives x = 2 / 4 *
    // 0.5 + 0.5 = 0.75 and z = 4.
    return {(clip.x / w) * 0.5f + 0.5f, (clip.y / w) * 0.5f + 0.5f, -view.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& vp) const {
    float d = vp.z;
    float nx = vp.x * 2.0f - 1.0f, ny = vp.y * 2.0f - 1.0f;
    Vector3 view;
    if (orthographic) {
        float h = orthographicSize, w = h * Aspect();
        view = {nx * w, ny * h, -d};
    } else {
        // Half the view height at distance 1. The clamp must stay the same as in ProjectionMatrix,
        // or points would not convert back to where they came from. For x 0.75 and z 4 at 90
        // degrees and aspect 1, nx is 0.5 and t is 1, giving camera-space x = 2 again.
        float t = std::tan(std::clamp(fieldOfView, 1e-3f, 179.0f) * math::Deg2Rad * 0.5f);
        view = {nx * d * t * Aspect(), ny * d * t, -d};
    }
    return Vector3(CameraToWorldMatrix() * Vector4(view, 1.0f));
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    RectInt r = PixelRect();
    return {(s.x - r.x) / static_cast<float>(r.width), (s.y - r.y) / static_cast<float>(r.height), s.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
    RectInt r = PixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

// Two depths at the same viewport point give the direction in both projections: the rays spread in
// perspective and run parallel in orthographic.
Ray Camera::ViewportPointToRay(const Vector3& vp) const {
    Vector3 nearPoint = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
    Vector3 farPoint = ViewportToWorldPoint({vp.x, vp.y, farClipPlane});
    return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vector3& s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

// ---------------------------------------------------------------- after-render

uint64_t Camera::AddRenderImageCallback(ImageCallback fn, Object* owner) {
    uint64_t t = nextToken_++;
    // Whether an owner was given is stored apart, because an empty reference alone could mean
    // either no owner or one since destroyed.
    imageCallbacks_.push_back({t, std::move(fn), Ref<Object>(owner), owner != nullptr});
    return t;
}

bool Camera::RemoveRenderImageCallback(uint64_t token) {
    auto it = std::find_if(imageCallbacks_.begin(), imageCallbacks_.end(), [&](const auto& e) { return e.token == token; });
    if (it == imageCallbacks_.end()) return false;
    imageCallbacks_.erase(it);
    return true;
}

std::vector<Camera::ImageCallback> Camera::CollectImageHooks() const {
    std::vector<ImageCallback> out;
    if (gameObject)
        for (const auto& c : gameObject->Components()) {
            auto* hook = dynamic_cast<RenderImageHook*>(c.get());
            auto* b = dynamic_cast<Behaviour*>(c.get());
            // A component that is not a Behaviour has no enabled state and counts as on.
            if (!hook || (b && !b->IsActiveAndEnabled()) || !hook->ChangesImage()) continue;
            Ref<Component> ref(c.get());
            // The raw hook pointer is used only while the reference is alive, so a component
            // destroyed after collection is skipped.
            out.push_back([ref, hook](RenderTexture* s, RenderTexture* d) {
                if (ref) hook->OnRenderImage(s, d);
            });
        }
    for (const auto& e : imageCallbacks_)
        if (!e.hasOwner || e.owner) out.push_back(e.fn);
    return out;
}

void Camera::AddCommandList(CameraEvent evt, CommandList* list) {
    // The event's value is the array index, so a new CameraEvent needs a larger commandLists_.
    // Adding a list twice stores two entries, and RemoveCommandList takes out one per call.
    if (list) commandLists_[static_cast<size_t>(evt)].emplace_back(list);
}

void Camera::RemoveCommandList(CameraEvent evt, CommandList* list) {
    auto& v = commandLists_[static_cast<size_t>(evt)];
    auto it = std::find_if(v.begin(), v.end(), [&](const Ref<CommandList>& r) { return r.Get() == list; });
    if (it != v.end()) v.erase(it);
}

void Camera::RemoveAllCommandLists() {
    for (auto& v : commandLists_) v.clear();
}

std::vector<CommandList*> Camera::GetCommandLists(CameraEvent evt) const {
    std::vector<CommandList*> out;
    for (const auto& r : commandLists_[static_cast<size_t>(evt)])
        if (CommandList* l = r.Get()) out.push_back(l);
    return out;
}

RenderTexture* Camera::DepthTexture() const { return depthTexture_.Get(); }
// Only swaps the reference; the previous texture is not released here.
void Camera::SetDepthTextureInternal(RenderTexture* t) { depthTexture_.Reset(t); }

}  // namespace engine
