/*
 * Keeps the registries of drawable components, turns them into a sorted visible set for each
 * camera, and drives the device through a frame. FrameBegin empties the particle list, Render
 * opens a frame through DrawFrame, FinishFrame closes it at once or later when finishing is
 * deferred, and FrameEnd ages the pooled temporary textures. The device is either attached by the
 * host or made here with its own hidden window, and the frame flags record which step comes next.
 */
#include "engine/render/RenderSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Screen.h"
#include "engine/render/Shaders.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/GLWindow.h"
#include <algorithm>

namespace engine {

namespace {
// Runs during static initialisation and leaves behind a factory that adds a RenderSystem to the
// engine it is given.
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<RenderSystem>()); });
    return true;
}();

// Erases the first match and keeps the order of the rest, which matters for lights:
// RenderSettings::sun takes the first directional one. A value that is not in the list is ignored.
template <class T>
void EraseValue(std::vector<T*>& v, T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
}
}  // namespace

struct RenderSystem::OffscreenContext {
    std::unique_ptr<gl::GLWindow> window;
};

// Clearing a vector keeps its capacity, so a set reused from frame to frame soon stops allocating.
void VisibleSet::Clear() {
    opaque.clear();
    transparent.clear();
    shadows.clear();
    shadowSizes.clear();
    renderersTested = culledByLayer = culledByDistance = culledByFrustum = 0;
}

RenderSystem::RenderSystem() { RenderSettings::Reset(); }

RenderSystem::~RenderSystem() {
    temporaries_.clear();
    // GL names belong to a context: free the device's on its own one, before the window goes.
    if (offscreen_ && ownedDevice_) offscreen_->window->MakeCurrent();
    ownedDevice_.reset();
    offscreen_.reset();
}

RenderSystem* RenderSystem::Current() {
    return Engine::HasCurrent() ? Engine::Current().GetSystem<RenderSystem>() : nullptr;
}

// ---------------------------------------------------------------- registries

void RenderSystem::AddCamera(Camera* c) {
    // Adding a camera twice keeps its first enableOrder. One that was removed and added again gets
    // a higher number, and so draws after others of equal depth.
    if (std::find(cameras_.begin(), cameras_.end(), c) != cameras_.end()) return;
    c->enableOrder = ++enableCounter_;
    cameras_.push_back(c);
}
void RenderSystem::RemoveCamera(Camera* c) { EraseValue(cameras_, c); }

void RenderSystem::AddRenderer(Renderer* r) {
    // The index counts only if its slot really holds this renderer. An unregistered renderer has
    // the largest size_t as its index and fails the range check.
    if (r->registryIndex < renderers_.size() && renderers_[r->registryIndex] == r) return;
    r->registryIndex = renderers_.size();
    renderers_.push_back(r);
}

void RenderSystem::RemoveRenderer(Renderer* r) {
    size_t i = r->registryIndex;
    if (i >= renderers_.size() || renderers_[i] != r) return;
    // Swap-remove keeps removal O(1); draw order comes from sorting, not from this list.
    renderers_[i] = renderers_.back();
    // The moved renderer must learn its new slot, or its own removal would later be ignored.
    // Removing B from A, B, C leaves A, C with C at index 1. If r is itself the last entry this
    // writes its old index, which is why the index is invalidated only at the end.
    renderers_[i]->registryIndex = i;
    renderers_.pop_back();
    r->registryIndex = static_cast<size_t>(-1);
}

void RenderSystem::AddLight(Light* l) {
    if (std::find(lights_.begin(), lights_.end(), l) == lights_.end()) lights_.push_back(l);
}
void RenderSystem::RemoveLight(Light* l) { EraseValue(lights_, l); }

void RenderSystem::AddBlobShadow(BlobShadow* b) {
    if (std::find(blobs_.begin(), blobs_.end(), b) == blobs_.end()) blobs_.push_back(b);
}
void RenderSystem::RemoveBlobShadow(BlobShadow* b) { EraseValue(blobs_, b); }

// ---------------------------------------------------------------- visibility

void RenderSystem::CollectVisible(const Camera& camera, VisibleSet& out) const {
    out.Clear();
    const auto planes = camera.FrustumPlanes();
    const Vector3 camPos = camera.transform->Position();
    const Vector3 forward = camera.transform->Forward();
    const unsigned mask = static_cast<unsigned>(camera.cullingMask);
    // Lower quality levels draw less far: the far plane and layer distances shrink.
    const float drawScale = std::clamp(QualitySettings::DrawDistanceScale(), 0.05f, 1.0f);
    const float drawDistance = camera.farClipPlane * drawScale;
    static thread_local std::vector<DrawItem> draws;  // reused: no allocation per frame
    for (Renderer* r : renderers_) {
        GameObject* go = r->gameObject;
        if (!go->ActiveInHierarchy()) continue;
        ++out.renderersTested;
        const int layer = go->Layer();
        // The layer is both a shift count and an array index, so it has to lie in 0 to 31. This
        // cheap test comes before the bounds are computed.
        if (!((mask >> layer) & 1u)) {
            ++out.culledByLayer;
            continue;
        }
        const Bounds b = r->WorldBounds();
        const float limit = camera.layerCullDistances[static_cast<size_t>(layer)] * drawScale;
        // Subtracting the length of the extents keeps an object whose bounding sphere still
        // reaches into range. With a far plane of 200 and a scale of 0.5 the limit is 100: a
        // centre 130 away with extents of length 20 gives 110 and is culled, with length 40 it
        // gives 90 and stays.
        if (drawScale < 1.0f && glm::length(b.center - camPos) - glm::length(b.extents) > drawDistance) {
            ++out.culledByDistance;
            continue;
        }
        // Zero or less means the layer has no limit of its own. Unlike the test above, this one
        // measures to the centre, either straight from the camera or along its view direction.
        if (limit > 0.0f) {
            float d = camera.layerCullSpherical ? glm::length(b.center - camPos) : glm::dot(b.center - camPos, forward);
            if (d > limit) {
                ++out.culledByDistance;
                continue;
            }
        }
        if (!GeometryUtility::TestPlanesAABB(planes, b)) {
            ++out.culledByFrustum;
            continue;
        }
        draws.clear();
        r->AppendDraws(draws);
        // Shared by all draws of this renderer, so its sub-meshes do not get distances of their
        // own.
        const float distance = glm::length(b.ClosestPoint(camPos) - camPos);
        for (DrawItem& d : draws) {
            d.distance = distance;
            (d.material->IsTransparent() ? out.transparent : out.opaque).push_back(d);
        }
    }

    // Opaque draws: batches of equal material, mesh and sub-mesh (one instanced draw each),
    // nearest first within a batch and batch by batch, so that the depth test rejects what
    // is hidden before it is shaded (software GL pays for every shaded fragment).
    auto sameBatch = [](const DrawItem& a, const DrawItem& b) {
        return a.material == b.material && a.mesh == b.mesh && a.submesh == b.submesh;
    };
    // The first sort only brings equal material, mesh and sub-mesh together, with the nearest item
    // leading each run. Instance ids are compared instead of pointers so that the order does not
    // depend on memory addresses.
    std::sort(out.opaque.begin(), out.opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        int qa = a.material->RenderQueue(), qb = b.material->RenderQueue();
        if (qa != qb) return qa < qb;
        if (a.material != b.material) return a.material->InstanceId() < b.material->InstanceId();
        if (a.mesh != b.mesh) return a.mesh->InstanceId() < b.mesh->InstanceId();
        if (a.submesh != b.submesh) return a.submesh < b.submesh;
        return a.distance < b.distance;
    });
    // A run of equal draws in out.opaque. Its distance is that of its first item, which the sort
    // above made the nearest.
    struct Batch {
        size_t first, count;
        int queue;
        float distance;
    };
    static thread_local std::vector<Batch> batches;  // reused: no allocation per frame
    static thread_local std::vector<DrawItem> ordered;
    batches.clear();
    for (size_t i = 0; i < out.opaque.size(); ++i) {
        if (!batches.empty() && sameBatch(out.opaque[batches.back().first], out.opaque[i])) {
            ++batches.back().count;
            continue;
        }
        batches.push_back({i, 1, out.opaque[i].material->RenderQueue(), out.opaque[i].distance});
    }
    // The second sort orders whole batches. If A has items at 2 and 50 and B has one at 10, the
    // result is A2, A50, B10: a batch is never split, even where a far item then precedes a nearer
    // one. The start index settles ties, so the order is repeatable.
    std::sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.first < b.first;
    });
    ordered.clear();
    for (const Batch& bt : batches)
        ordered.insert(ordered.end(), out.opaque.begin() + static_cast<std::ptrdiff_t>(bt.first),
                       out.opaque.begin() + static_cast<std::ptrdiff_t>(bt.first + bt.count));
    out.opaque.assign(ordered.begin(), ordered.end());
    // Transparent draws are ordered by the object's origin, the translation column of its matrix,
    // and not by the distance to its bounds. Squared lengths are enough for comparing. Sub-meshes
    // of one object tie here, and the stable sort keeps them in material slot order within a
    // queue.
    auto dist2 = [&](const DrawItem& d) {
        Vector3 p(d.matrix[3]);
        return glm::dot(p - camPos, p - camPos);
    };
    std::stable_sort(out.transparent.begin(), out.transparent.end(), [&](const DrawItem& a, const DrawItem& b) {
        int qa = a.material->RenderQueue(), qb = b.material->RenderQueue();
        if (qa != qb) return qa < qb;
        return dist2(a) > dist2(b);
    });

    // The shadow lists are parallel: entry i of shadowSizes belongs to entry i of shadows, so both
    // are pushed together and only after every test has passed. The box tested is a thin slab
    // around the placement.
    if (QualitySettings::BlobShadows()) {
        for (BlobShadow* s : blobs_) {
            if (!s->gameObject->ActiveInHierarchy() || !((mask >> s->gameObject->Layer()) & 1u)) continue;
            BlobShadow::Placement p;
            if (!s->FindPlacement(p)) continue;
            Bounds sb(p.center, Vector3(s->size, 0.05f, s->size));
            if (!GeometryUtility::TestPlanesAABB(planes, sb)) continue;
            out.shadows.push_back(p);
            out.shadowSizes.push_back(s->size);
        }
    }
}

std::vector<Camera*> RenderSystem::CamerasInRenderOrder() const {
    std::vector<Camera*> list;
    for (Camera* c : cameras_)
        if (c->gameObject->ActiveInHierarchy() && c->enabled()) list.push_back(c);
    // Cameras with a target texture go first, so that those drawing to the screen can show what
    // was rendered this frame. Equal depths fall back to the order of enabling.
    std::stable_sort(list.begin(), list.end(), [](const Camera* a, const Camera* b) {
        bool ta = a->targetTexture.Get() != nullptr, tb = b->targetTexture.Get() != nullptr;
        if (ta != tb) return ta;
        if (a->depth != b->depth) return a->depth < b->depth;
        return a->enableOrder < b->enableOrder;
    });
    return list;
}

// ---------------------------------------------------------------- frames

const RenderStats& RenderSystem::Stats() const {
    // Gives callers a valid reference to zero-work statistics while there is no device.
    static const RenderStats none;
    return device_ ? device_->Stats() : none;
}

void RenderSystem::FrameBegin() {
    particles_.Clear();
    if (Engine::HasCurrent()) Engine::Current().frameWillDraw = FrameWillDraw();
}

void RenderSystem::Render() {
    if (!(outputEnabled_ || frameRequested_)) return;
    if (!device_) {
        // Output without a device is a host without GL: nothing to draw on. A requested
        // frame is drawn on an offscreen context made for it.
        std::string err;
        if (!frameRequested_) return;
        if (!EnsureOffscreenDevice(&err)) {
            Log::Error("No frame drawn: {}", err);
            // Dropping the request keeps a failed start from being tried and logged again on each
            // following frame.
            frameRequested_ = false;
            return;
        }
    }
    // A frame drawn only because it was requested is not presented.
    DrawFrame(outputEnabled_ && present_);
}

// Uses device_ unchecked, so callers must make sure there is one first.
bool RenderSystem::DrawFrame(bool present) {
    // Closes a deferred frame that was left open, so that each BeginFrame is paired with an
    // EndFrame before the next begins.
    if (frameOpen_) FinishFrame();
    particles_.RunSources();
    device_->BeginFrame(Screen::Width(), Screen::Height());
    device_->RenderCameras(*this);
    frameOpen_ = true;
    // Stored because FinishFrame may run later, when the caller's argument is gone.
    framePresent_ = present;
    if (!deferredFinish_) FinishFrame();
    return true;
}

void RenderSystem::FinishFrame() {
    // Makes a second call harmless, since the first one clears frameOpen_.
    if (!frameOpen_ || !device_) return;
    device_->DrawOverlay(overlay_ ? overlay_() : nullptr, fadeColor);
    device_->EndFrame(framePresent_);
    frameOpen_ = false;
    // Any finished frame satisfies a pending request, including one drawn for normal output.
    frameRequested_ = false;
    hasFrame_ = true;
    ++framesDrawn_;
}

bool RenderSystem::EnsureOffscreenDevice(std::string* error) {
    // Another context may have become current since the last frame. A device attached by the host
    // is left alone, as its context is the host's business.
    if (device_ && device_ == ownedDevice_.get()) offscreen_->window->MakeCurrent();
    if (!device_) {
        // The window outlives a failed renderer start, so a later attempt reuses it.
        if (!offscreen_) {
            gl::GLWindowOptions o;
            o.visible = false;
            o.resizable = false;
            o.vsync = false;
            o.offscreenDriver = true;
            o.width = Screen::Width();
            o.height = Screen::Height();
            std::string err;
            auto window = gl::GLWindow::Create(o, &err);
            if (!window) {
                if (error) *error = "no offscreen GL context: " + err;
                return false;
            }
            offscreen_ = std::make_unique<OffscreenContext>();
            offscreen_->window = std::move(window);
        }
        offscreen_->window->MakeCurrent();
        auto dev = std::make_unique<gl::GLRenderer>();
        std::string err;
        if (!dev->Init(&err)) {
            if (error) *error = "the GL renderer could not start: " + err;
            return false;
        }
        // Ownership is taken only after Init has succeeded, so device_ never points to a renderer
        // that failed to start.
        ownedDevice_ = std::move(dev);
        device_ = ownedDevice_.get();
        Log::Info("Drawing offscreen on {}", offscreen_->window->RendererName());
    }
    return true;
}

bool RenderSystem::RenderOffscreenFrame(std::string* error) {
    if (!EnsureOffscreenDevice(error)) return false;
    // Outside the engine's frame nobody else will finish it: finish it here.
    bool deferred = deferredFinish_;
    deferredFinish_ = false;
    DrawFrame(false);
    deferredFinish_ = deferred;
    return true;
}

// ---------------------------------------------------------------- temporaries

RenderTexture* RenderSystem::GetTemporary(const RenderTextureDescriptor& d) {
    // A free texture is reused only if its whole descriptor matches. Nothing here clears it, so
    // callers should not count on its contents.
    for (auto& t : temporaries_)
        if (!t.inUse && t.texture->Descriptor() == d) {
            t.inUse = true;
            t.idleFrames = 0;
            return t.texture.get();
        }
    Temporary t;
    t.texture = std::make_unique<RenderTexture>(d);
    t.texture->name = "Temporary";
    t.inUse = true;
    temporaries_.push_back(std::move(t));
    // The pointer stays valid when the vector grows, because the texture itself lives on the heap
    // behind a unique_ptr.
    return temporaries_.back().texture.get();
}

void RenderSystem::ReleaseTemporary(RenderTexture* rt) {
    for (auto& t : temporaries_)
        if (t.texture.get() == rt) {
            // The texture stays in the pool for the next matching request. A pointer that is not
            // from the pool matches nothing and is ignored.
            t.inUse = false;
            t.idleFrames = 0;
            return;
        }
}

// Each frame end adds one to the count of a free texture, and both taking and releasing it restart
// the count. One released during a frame reaches 1 at that frame's end and is freed at the 61st.
void RenderSystem::FrameEnd() {
    // Temporaries idle for a second or so are freed; the device drops their GPU copies.
    temporaries_.erase(std::remove_if(temporaries_.begin(), temporaries_.end(),
                                      [](Temporary& t) { return !t.inUse && ++t.idleFrames > 60; }),
                       temporaries_.end());
}

}  // namespace engine
