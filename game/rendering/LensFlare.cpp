/*
 * Draws lens flares and lens dirt over a camera's picture. Each source shares a record of
 * intensity, scale and viewport position with the draw controller; a depth source updates it from
 * the depth image after rendering, a raycast source from a line cast in the game frame. The
 * controller's drawer turns the records into pooled quads, bakes them into one mesh per
 * configurator and draws these through a command list. A shared callback controller keeps a hook
 * component on the flares' camera, whose post-render event runs the depth sources and the drawer.
 * Sources retry joining each frame, so they may be enabled before the controller.
 */
#include "game/rendering/LensFlare.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Physics.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include <algorithm>
#include <cmath>

using namespace engine;

namespace game {

namespace {
// A static inside a function is built at its first use, so it does not depend on the order in
// which global objects are initialised.
Ref<Camera>& SpecifiedCamera() {
    static Ref<Camera> camera;
    return camera;
}

// Game time since the last call for that clock (at most 1 s). The flares update when a
// frame is drawn; a run that draws only now and then (a headless screenshot) fades by the
// time that has passed, as a drawn frame each engine frame would have.
float TimeSince(double& last) {
    const double now = Time::ElapsedPrecise();
    // A negative last means the clock has not started, and one engine frame is counted. A clock at
    // 10.0 read at 12.5 would give 2.5, which is cut to 1.
    const double dt = last < 0 ? Time::DeltaTime() : now - last;
    last = now;
    return static_cast<float>(std::clamp(dt, 0.0, 1.0));
}
}  // namespace

// ---------------------------------------------------------------- post-render callbacks

LensFlare_RenderImageCallbackController& LensFlare_RenderImageCallbackController::Instance() {
    static LensFlare_RenderImageCallbackController instance;
    return instance;
}

void LensFlare_RenderImageCallbackController::SetSpecifiedCamera(Camera* camera) { SpecifiedCamera().Reset(camera); }

// A camera set explicitly wins over the main camera, and the result may be null. Callers ask again
// each time instead of keeping the answer, so a camera change reaches the hook, the drawer and the
// sources.
Camera* LensFlare_RenderImageCallbackController::TargetCamera() {
    if (Camera* c = SpecifiedCamera().Get()) return c;
    return Camera::Main();
}

// Appends to the list of that order, so callbacks in one list run in the order they were
// registered. An empty callback is not stored and gives token 0, which holders treat as "not
// registered". hasOwner is kept beside the reference to tell an entry that never had an owner from
// one whose owner is gone.
uint64_t LensFlare_RenderImageCallbackController::RegistCallback(ELensFlareRenderImageCallbackOrder order,
                                                                 LensFlareRenderImageCallback callback, Object* owner) {
    if (!mContext) mContext = std::make_unique<LensFlareRenderImageContext>();
    uint64_t token = 0;
    if (callback) {
        token = mNextToken++;
        mLists[static_cast<int>(order)].push_back({token, std::move(callback), Ref<Object>(owner), owner != nullptr});
    }
    CheckHook();
    return token;
}

// Only the list of the given order is searched, so it must be the order used when registering; an
// unknown token changes nothing. Removing the last callback also takes the hook off the camera.
void LensFlare_RenderImageCallbackController::UnregistCallback(ELensFlareRenderImageCallbackOrder order, uint64_t token) {
    auto& list = mLists[static_cast<int>(order)];
    auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.token == token; });
    if (it != list.end()) list.erase(it);
    CheckHook();
}

size_t LensFlare_RenderImageCallbackController::CallbackCount(ELensFlareRenderImageCallbackOrder order) const {
    return mLists[static_cast<int>(order)].size();
}

LensFlare_RenderImageCallback* LensFlare_RenderImageCallbackController::Hook() const { return mHook.Get(); }

// Brings the hook in line with the callbacks and the current camera. Entries that are empty or
// have lost their owner are dropped first, because what remains decides whether a hook is needed.
// Repeated calls with nothing changed do nothing, which lets the draw controller call it each
// frame.
void LensFlare_RenderImageCallbackController::CheckHook() {
    for (auto& list : mLists)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const Entry& e) { return !e.fn || (e.hasOwner && !e.owner); }),
                   list.end());
    const bool any = !mLists[0].empty() || !mLists[1].empty();
    LensFlare_RenderImageCallback* hook = mHook.Get();
    Camera* target = TargetCamera();
    // A hook left on a camera that is no longer the flares' camera goes.
    if (hook && any && target && hook->gameObject != target->gameObject) {
        // Cleared before the destruction, so that a post-render call that still reaches the
        // component draws nothing.
        hook->live = false;
        Object::Destroy(hook);
        mHook.Reset();
        hook = nullptr;
    }
    // Without a camera no hook is made now; a later call makes it once a camera exists.
    if (!hook && any && target) {
        auto* h = target->gameObject->AddComponent<LensFlare_RenderImageCallback>();
        mHook.Reset(h);
    } else if (hook && !any) {
        hook->live = false;
        Object::Destroy(hook);
        mHook.Reset();
    }
}

void LensFlare_RenderImageCallbackController::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    if (!mContext) mContext = std::make_unique<LensFlareRenderImageContext>();
    LensFlareRenderImageContext& ctx = *mContext;
    // Callbacks share this flag within one pass: whoever copies source to destination sets it, so
    // the picture is not copied again over what has been drawn since. It must start false in each
    // pass.
    ctx.GraphicsBlitFlag = false;
    for (auto& list : mLists) {
        // A callback may register or unregister others: run over a copy.
        const std::vector<Entry> run = list;
        // The owner is tested again because an earlier callback of the same pass may have
        // destroyed it. A callback added to the list being run waits for the next pass.
        for (const Entry& e : run)
            if (e.fn && (!e.hasOwner || e.owner)) e.fn(ctx, source, destination);
    }
    if (!ctx.GraphicsBlitFlag && source) Graphics::Blit(source, destination);
}

void LensFlare_RenderImageCallback::OnEnable() {
    Camera* cam = GetComponent<Camera>();
    // The camera is remembered so that OnDisable removes the listener from the very camera it was
    // added to.
    mCamera.Reset(cam);
    if (cam) mToken = cam->onPostRender.AddListener([this](Camera* c) { OnPostRender(c); }, this);
}

void LensFlare_RenderImageCallback::OnDisable() {
    if (Camera* cam = mCamera.Get(); cam && mToken) cam->onPostRender.RemoveListener(mToken);
    mToken = 0;
}

void LensFlare_RenderImageCallback::OnPostRender(Camera*) {
    auto& controller = LensFlare_RenderImageCallbackController::Instance();
    // Only the current hook may draw; otherwise an old one waiting to be destroyed would draw the
    // flares a second time. With a null source there is nothing to copy, and the flares go on top
    // of the picture already there.
    if (live && controller.Hook() == this) controller.OnRenderImage(nullptr, nullptr);
}

// ---------------------------------------------------------------- util

Vector2 LensFlareUtil::GetElementPositionReferenceByOffsetWeight(const Vector2& position, const Vector2& center,
                                                                  float offsetWeight) {
    // Scales the distance from the centre: weight 1 keeps the position, 0 gives the centre, and a
    // negative weight mirrors it to the other side. Position (0.8, 0.5) around (0.5, 0.5) with
    // weight -1 gives (0.2, 0.5), which is how elements line up through the middle of the screen.
    const Vector2 d = position - center;
    if (glm::length(d) > 0.00001f) return center + d * offsetWeight;
    return center;
}

void LensFlareUtil::MapAgentUv(VirtualQuadAgent& agent, const Rect& rect) {
    // A rectangle reaching outside the atlas is cut to it.
    const float x = std::clamp(rect.x, 0.0f, 1.0f), y = std::clamp(rect.y, 0.0f, 1.0f);
    const float w = std::clamp(rect.width, 0.0f, 1.0f - x), h = std::clamp(rect.height, 0.0f, 1.0f - y);
    // Atlas rectangles count y from the top, texture coordinates from the bottom. Rectangle (0.25,
    // 0, 0.5, 0.25) gives P1 (0.25, 0.75) and P4 (0.75, 1): P1 and P2 are the lower edge, P3 and
    // P4 the upper.
    agent.uvP1 = {x, 1.0f - (y + h)};
    agent.uvP2 = {x + w, 1.0f - (y + h)};
    agent.uvP3 = {x, 1.0f - y};
    agent.uvP4 = {x + w, 1.0f - y};
}

// ---------------------------------------------------------------- drawer

LensFlareDrawer::LensFlareDrawer() = default;
LensFlareDrawer::~LensFlareDrawer() { Release(); }

// Builds a scene root, then a container, material and agent pool for each configurator, and
// registers for the post-render pass. It releases the old state first, so it can be called again.
// The record list is borrowed, not copied, and must stay alive until Release, which still writes
// to its records.
void LensFlareDrawer::Initialization(std::vector<LensFlareDataPtr>* dataList,
                                     const std::vector<Ref<LensFlareElementGroupConfigurator>>& configurators) {
    Release();
    mDataList = dataList;
    if (mDataList)
        for (auto& d : *mDataList)
            if (d) {
                // The records outlive the groups, and this is a plain pointer into them. Clearing
                // both fields makes UpdateQuads look the group up again among the new ones.
                d->CacheElementGroup = nullptr;
                d->CacheSearched = false;
            }
    Camera* cam = LensFlare_RenderImageCallbackController::TargetCamera();
    mCamera.Reset(cam);
    const float near = cam ? cam->nearClipPlane : 0.3f;
    GameObject* root = GameObject::Create("LensFlare_QuadBaker_Root(Dynamic)");
    root->transform->SetLocalPosition({0, 0, near + CAMERA_OFFSET});
    root->transform->SetLocalRotation(Quaternion(1, 0, 0, 0));
    root->transform->SetLocalScale({1, 1, 1});
    mRoot.Reset(root);
    mContainers.reserve(32);
    for (const auto& cref : configurators) {
        LensFlareElementGroupConfigurator* cfg = cref.Get();
        if (!cfg) {
            Log::Warning("KX >> LensFlareDrawController: an empty configurator slot is left out");
            continue;
        }
        auto group = std::make_unique<LensFlareElementGroup>();
        group->Configurator.Reset(cfg);
        GameObject* go = GameObject::Create("QuadBakerContainer_" + cfg->name);
        go->transform->SetParent(root->transform, false);
        go->AddComponent<MeshFilter>();
        auto* renderer = go->AddComponent<MeshRenderer>();
        // The group owns the material; the renderer is handed a plain pointer to it.
        group->QuadMaterial = std::make_unique<Material>("Hidden/LensFlareDrawerQuadShader");
        group->QuadMaterial->name = "LensFlareQuad_" + cfg->name;
        group->QuadMaterial->SetColor(Color::White());
        group->QuadMaterial->SetMainTexture(cfg->atlasMainTexture.Get());
        renderer->SetMaterial(group->QuadMaterial.get());
        renderer->SetEnabled(false);  // drawn through the command list only
        auto* container = go->AddComponent<QuadBakerContainer>();
        // The mesh is rebuilt by hand in UpdateQuads, after the agents of that pass have been set.
        container->updateOrder = EUpdateOrder::Manual;
        group->Container.Reset(container);
        group->PoolTakedList.reserve(PoolSize);
        Ref<GameObject> rootRef(root);
        Ref<QuadBakerContainer> containerRef(container);
        // The factory holds references instead of raw pointers, since the pool may ask for an
        // agent after the scene objects are gone. It then returns an empty reference, which
        // TakeAgent does not accept.
        group->Pool = std::make_unique<LensFlare_SimplePool<Ref<VirtualQuadAgent>>>(
            PoolSize, [rootRef, containerRef]() -> Ref<VirtualQuadAgent> {
                GameObject* r = rootRef.Get();
                if (!r || !containerRef) return {};
                GameObject* a = GameObject::Create("QuadBakerAgent");
                a->transform->SetParent(r->transform, false);
                a->transform->SetLocalPosition({0, 0, 0});
                a->transform->SetLocalRotation(Quaternion(1, 0, 0, 0));
                // Zero scale and a transparent colour keep a new agent invisible until it is
                // placed.
                a->transform->SetLocalScale({0, 0, 0});
                auto* agent = a->AddComponent<VirtualQuadAgent>();
                agent->quadBakerContainer = containerRef;
                agent->updateMode = EUpdateMode::Manual;
                agent->vertexColor = Color(0, 0, 0, 0);
                agent->Initialization();
                agent->ExecUpdate();
                return Ref<VirtualQuadAgent>(agent);
            });
        // Both lists grow together, and a skipped configurator adds to neither, so index i means
        // the same group in both. The baking loop of UpdateQuads relies on this.
        mContainers.emplace_back(container);
        mGroups.push_back(std::move(group));
    }
    mCommandList = std::make_unique<CommandList>("LensFlareDrawer");
    mLastUpdate = Time::ElapsedPrecise();
    // The root is the owner, so the entry lapses if the root is destroyed from outside. The
    // callback captures this drawer, which is why Release has to unregister it.
    mCallbackToken = LensFlare_RenderImageCallbackController::Instance().RegistCallback(
        ELensFlareRenderImageCallbackOrder::RenderImageLate,
        [this](LensFlareRenderImageContext& c, RenderTexture* s, RenderTexture* d) { OnRenderImage(c, s, d); }, root);
}

// Unregisters before taking anything apart, so that no pass can start on a half-released drawer.
// The cached group pointers are cleared before the groups they point to are freed. A second call
// finds the token at 0 and the references empty, and changes nothing.
void LensFlareDrawer::Release() {
    if (mCallbackToken)
        LensFlare_RenderImageCallbackController::Instance().UnregistCallback(
            ELensFlareRenderImageCallbackOrder::RenderImageLate, mCallbackToken);
    mCallbackToken = 0;
    if (mDataList)
        for (auto& d : *mDataList)
            if (d) {
                d->CacheElementGroup = nullptr;
                d->CacheSearched = false;
            }
    mDataList = nullptr;
    if (GameObject* root = mRoot.Get()) Object::Destroy(root);
    mRoot.Reset();
    mGroups.clear();
    mContainers.clear();
    mCommandList.reset();
    mNearPlaneKnown = false;
    mNearPlaneWidth = mNearPlaneHeight = 0.0f;
}

// Maps a viewport point, (0, 0) to (1, 1) across the screen, to the world plane on which the
// flares are laid, CAMERA_OFFSET from the near plane.
Vector3 LensFlareDrawer::ConvertPosition(Camera& cam, const Vector2& viewport) const {
    return cam.ViewportToWorldPoint({viewport.x, viewport.y, cam.nearClipPlane + CAMERA_OFFSET});
}

void LensFlareDrawer::UpdateNearPlane(Camera& cam) {
    // Kept while the camera's projection stays; a resize or a new field of view redoes it.
    const Vector4 key(cam.fieldOfView, cam.Aspect(), cam.nearClipPlane, cam.orthographic ? cam.orthographicSize : -1.0f);
    const Vector4 key2(static_cast<float>(cam.PixelWidth()), static_cast<float>(cam.PixelHeight()), 0, 0);
    if (mNearPlaneKnown && key == mNearPlaneKey && key2 == mNearPlaneKey2) return;
    mNearPlaneKey = key;
    mNearPlaneKey2 = key2;
    mNearPlaneKnown = true;
    // Measured in world units between the viewport's corners on the flare plane; the dirt tiles
    // take their size from it.
    mNearPlaneWidth = glm::length(ConvertPosition(cam, {1, 0}) - ConvertPosition(cam, {0, 0}));
    mNearPlaneHeight = glm::length(ConvertPosition(cam, {0, 1}) - ConvertPosition(cam, {0, 0}));
}

// Takes an agent from the pool and notes it in PoolTakedList, the list from which the next
// UpdateQuads hides and returns it. An agent taken without that note would never go back. The
// result may be null, and callers then stop placing quads for that group or record.
VirtualQuadAgent* LensFlareDrawer::TakeAgent(LensFlareElementGroup& group) {
    if (!group.Pool) return nullptr;
    // Agents destroyed behind the pool's back are dropped; a fresh one is made instead.
    for (int tries = 0; tries < 4; ++tries) {
        Ref<VirtualQuadAgent> a = group.Pool->Spawn();
        if (a && a->IsInitialized()) {
            group.PoolTakedList.push_back(a);
            return a.Get();
        }
    }
    return nullptr;
}

// The position must be set before LookAt, which turns the quad from where it stands towards the
// camera. ExecUpdate comes last because agents update manually: the colour and texture coordinates
// set by the caller and the transform set here are taken over together.
void LensFlareDrawer::PlaceAgent(VirtualQuadAgent& agent, Camera& cam, const Vector2& viewport, const Vector3& scale) {
    Transform* t = agent.transform;
    t->SetPosition(ConvertPosition(cam, viewport));
    t->LookAt(cam.transform->Position(), cam.transform->Up());
    t->SetLocalScale(scale);
    agent.ExecUpdate();
}

// Lists the tiles of the dirt image that contain any colour, so that black areas cost no quads.
// The result is kept for the life of the group; a texture changed later is not scanned again until
// the drawer is initialised anew.
void LensFlareDrawer::FindDirtTiles(LensFlareElementGroup& g, LensFlareElementGroupConfigurator& cfg, const Rect& rect) {
    constexpr int cols = LensFlareElementGroup::DirtColumns, rows = LensFlareElementGroup::DirtRows;
    g.DirtTilesKnown = true;
    g.DirtTiles.clear();
    const auto* tex = dynamic_cast<const Texture2D*>(cfg.atlasMainTexture.Get());
    const std::vector<uint8_t>* px = tex ? &tex->Pixels() : nullptr;
    const int tw = tex ? tex->Width() : 0, th = tex ? tex->Height() : 0;
    // Four bytes a texel are expected. The product is widened to size_t first, since 32768 × 32768
    // × 4 would overflow an int.
    if (!px || tw <= 0 || th <= 0 || px->size() < static_cast<size_t>(tw) * th * 4) {
        // Pixels not known here: every tile, which draws the whole image.
        for (int i = 0; i < cols * rows; ++i) g.DirtTiles.push_back(i);
        return;
    }
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            // The tile's texels; the rectangle is given from the top, the pixels bottom row first.
            const float u0 = rect.x + rect.width * col / cols, u1 = rect.x + rect.width * (col + 1) / cols;
            const float t0 = rect.y + rect.height * row / rows, t1 = rect.y + rect.height * (row + 1) / rows;
            // One extra texel on each side keeps dust that lies just across a tile's border, where
            // texture filtering could bring it in. From u 0.25 to 0.5 on a width of 1024, columns
            // 255 to 512 are read.
            const int x0 = std::clamp(static_cast<int>(std::floor(u0 * tw)) - 1, 0, tw - 1);
            const int x1 = std::clamp(static_cast<int>(std::ceil(u1 * tw)) + 1, 0, tw);
            // The top-based range is flipped, so the tile's lower edge t1 gives the first row.
            // From t 0 to 0.25 on a height of 512, rows 383 to 511 are read, the margin above
            // being cut at the image's end.
            const int y0 = std::clamp(static_cast<int>(std::floor((1.0f - t1) * th)) - 1, 0, th - 1);
            const int y1 = std::clamp(static_cast<int>(std::ceil((1.0f - t0) * th)) + 1, 0, th);
            bool dust = false;
            for (int y = y0; y < y1 && !dust; ++y)
                for (int x = x0; x < x1 && !dust; ++x) {
                    const uint8_t* p = &(*px)[(static_cast<size_t>(y) * tw + x) * 4];
                    dust = p[0] | p[1] | p[2];  // added over the image: black adds nothing
                }
            // Row and column are packed into one number, which UpdateQuads takes apart again with
            // / and %.
            if (dust) g.DirtTiles.push_back(row * cols + col);
        }
}

// Rebuilds the picture's quads from scratch: last pass's agents go back to the pool, each visible
// record gets its elements, each group its dirt tiles, and the containers are baked at the end.
// The order matters, since baking must see the final state of the agents and the dirt needs the
// sum over all records.
void LensFlareDrawer::UpdateQuads() {
    // Cleared before the early return, so a pass without a camera does not repeat old draw
    // commands.
    if (mCommandList) mCommandList->Clear();
    Camera* cam = LensFlare_RenderImageCallbackController::TargetCamera();
    if (!cam || !mRoot) return;
    mCamera.Reset(cam);
    UpdateNearPlane(*cam);

    for (auto& g : mGroups) {
        for (auto& a : g->PoolTakedList) {
            VirtualQuadAgent* agent = a.Get();
            if (!agent) continue;
            agent->vertexColor = Color(0, 0, 0, 0);
            agent->transform->SetLocalScale({0, 0, 0});
            // Hidden agents must be updated too, or those not taken again in this pass would keep
            // their old quad in the mesh.
            agent->ExecUpdate();
            g->Pool->Despawn(a);
        }
        g->PoolTakedList.clear();
        // Starts from zero because the records add up their shares again below. With no sources
        // left the dirt therefore fades towards nothing.
        g->LensDirtyTotalExpectIntensity = 0.0f;
    }

    if (mDataList)
        for (const LensFlareDataPtr& rec : *mDataList) {
            if (!rec) continue;
            if (!rec->CacheSearched) {
                // Set before the search, so a failed search is not repeated and warns only once.
                // It also means that an ElementConfiguratorID changed later has no effect until
                // the cache is cleared.
                rec->CacheSearched = true;
                rec->CacheElementGroup = nullptr;
                for (auto& g : mGroups)
                    if (g->Configurator && g->Configurator->id == rec->ElementConfiguratorID) {
                        rec->CacheElementGroup = g.get();
                        break;
                    }
                if (!rec->CacheElementGroup)
                    Log::Warning("KX >> LensFlareDrawer: no configurator has id {}; that source is not drawn",
                                 rec->ElementConfiguratorID);
            }
            LensFlareElementGroup* g = rec->CacheElementGroup;
            LensFlareElementGroupConfigurator* cfg = g ? g->Configurator.Get() : nullptr;
            if (!cfg) continue;
            // Added before the visibility checks, so a source outside the view still feeds the
            // dirt as long as its record has intensity. Intensities 0.5 and 1 with a contribution
            // of 0.2 make 0.3.
            g->LensDirtyTotalExpectIntensity += rec->Intensity * cfg->lensDirtyContributeMultiplePerLensData;
            if (rec->Intensity <= 0.0f || !rec->GetViewportPosition) continue;
            const Vector3 v = rec->GetViewportPosition();
            // The negated comparison also turns away a NaN depth.
            if (!(v.z > 0.0f) || !std::isfinite(v.x) || !std::isfinite(v.y)) continue;  // behind the camera
            AtlasCreator_DocData* doc = cfg->atlasDocData.Get();
            if (!doc) continue;
            // The two lists are matched by index, and the shorter one sets the limit.
            const size_t count = std::min(cfg->elementAttachInfoArray.size(), doc->imageElementInfoList.size());
            for (size_t i = 0; i < count; ++i) {
                const auto& e = cfg->elementAttachInfoArray[i];
                // The dirt image is left out here because it covers the whole view and is drawn as
                // tiles further down.
                if (e.elementName == cfg->lensDirtyImageName) continue;
                const auto& info = doc->imageElementInfoList[i];
                if (e.elementName != info.Name()) continue;  // the entry belongs to another element
                VirtualQuadAgent* agent = TakeAgent(*g);
                if (!agent) break;
                LensFlareUtil::MapAgentUv(*agent, info.rectInfo);
                // The element's own offset is added first, so the weight scales it together with
                // the source's distance from the centre.
                const Vector2 p = LensFlareUtil::GetElementPositionReferenceByOffsetWeight(
                    {e.offsetScale.x + v.x, e.offsetScale.y + v.y}, {0.5f, 0.5f}, e.offsetWeight);
                // The same value goes into colour and alpha: 0.5 × 0.8 × 1.5 gives 0.6.
                const float c = rec->Intensity * e.intensity * cfg->lensFlareGlobalIntensityMultiple;
                agent->vertexColor = Color(c, c, c, c);
                const float s = rec->ScaleMultiple;
                // offsetScale holds two things: x and y are the viewport offset used above, z and
                // w the width and height.
                PlaceAgent(*agent, *cam, p, {e.offsetScale.z * s, e.offsetScale.w * s, s});
            }
        }

    // Read once for all groups: the call moves the clock on, so a second call in the loop would
    // return almost no time.
    const float dt = TimeSince(mLastUpdate);
    for (auto& g : mGroups) {
        LensFlareElementGroupConfigurator* cfg = g->Configurator.Get();
        if (!cfg) continue;
        const bool rising = g->LensDirtyTotalIntensity < g->LensDirtyTotalExpectIntensity;
        const float speed = rising ? cfg->lensDirtyShowTweenSpeed : cfg->lensDirtyFadeTweenSpeed;
        // Covers a share of the remaining gap on each pass. From 0 towards 1 at speed 2 with dt
        // 0.1 it reaches 0.2, then 0.36. The clamp makes a long gap land on the target instead of
        // passing it.
        g->LensDirtyTotalIntensity +=
            (g->LensDirtyTotalExpectIntensity - g->LensDirtyTotalIntensity) * std::clamp(dt * speed, 0.0f, 1.0f);
        if (g->LensDirtyTotalIntensity <= 0.0f || cfg->lensDirtyImageName.empty()) continue;
        // The fade only nears 0: once the dirt adds less than half a step of an 8-bit
        // colour it is invisible, and its full-screen quad is left out.
        const float c = g->LensDirtyTotalIntensity * cfg->lensDirtyGlobalIntensityMultiple;
        if (c < 0.5f / 255.0f) continue;
        AtlasCreator_DocData* doc = cfg->atlasDocData.Get();
        const int idx = doc ? doc->IndexOf(cfg->lensDirtyImageName) : -1;
        // Covers a missing atlas document as well as an image name the document does not have.
        if (idx < 0) continue;
        const Rect& rect = doc->imageElementInfoList[static_cast<size_t>(idx)].rectInfo;
        if (!g->DirtTilesKnown) FindDirtTiles(*g, *cfg, rect);
        constexpr int cols = LensFlareElementGroup::DirtColumns, rows = LensFlareElementGroup::DirtRows;
        // One plane for all tiles, facing the camera from the centre of the view: tiles that
        // each faced it from their own place would tilt apart and overlap at their seams.
        const Quaternion facing =
            math::LookRotation(cam->transform->Position() - ConvertPosition(*cam, {0.5f, 0.5f}), cam->transform->Up());
        for (int tile : g->DirtTiles) {
            VirtualQuadAgent* agent = TakeAgent(*g);
            if (!agent) break;
            const int col = tile % cols, row = tile / cols;
            const float w = rect.width / cols, h = rect.height / rows;
            LensFlareUtil::MapAgentUv(*agent, Rect(rect.x + w * col, rect.y + h * row, w, h));
            agent->vertexColor = Color(c, c, c, c);
            // A quad facing the camera shows its image mirrored left to right (the whole
            // image drew so too): the image's first column goes to the right of the view.
            Transform* t = agent->transform;
            // Viewport y grows upwards while row 0 is the top of the image, so both axes are
            // flipped. The half places the quad on the tile's centre: with four columns, column 0
            // lies at 0.875.
            t->SetPosition(ConvertPosition(*cam, {1.0f - (col + 0.5f) / cols, 1.0f - (row + 0.5f) / rows}));
            t->SetRotation(facing);
            // Each tile takes its share of the measured plane, so the full grid covers the view
            // without gaps.
            t->SetLocalScale({mNearPlaneWidth / cols, mNearPlaneHeight / rows, 1.0f});
            agent->ExecUpdate();
        }
    }

    for (size_t i = 0; i < mContainers.size(); ++i) {
        QuadBakerContainer* c = mContainers[i].Get();
        if (!c) continue;
        c->UpdateQuadBaker();
        Material* m = i < mGroups.size() ? mGroups[i]->QuadMaterial.get() : nullptr;
        // A material set on the renderer wins over the group's own, which remains the fallback.
        if (auto* r = c->MeshRenderer(); r && r->GetMaterial()) m = r->GetMaterial();
        if (mCommandList && m) mCommandList->DrawMesh(c->GetQuadBaker().Mesh(), c->transform->LocalToWorldMatrix(), m);
    }
}

void LensFlareDrawer::OnRenderImage(LensFlareRenderImageContext& context, RenderTexture* source,
                                    RenderTexture* destination) {
    // The quads are built in the pass itself, when the camera has its final position for the
    // picture.
    UpdateQuads();
    if (!context.GraphicsBlitFlag) {
        // The picture must be copied before the flares are drawn, as a later copy would cover
        // them. Setting the flag keeps the callback controller from making that copy.
        if (source) Graphics::Blit(source, destination);
        context.GraphicsBlitFlag = true;
    }
    RenderTexture::SetActive(destination);
    if (mCommandList) Graphics::ExecuteCommandList(*mCommandList);
}

// ---------------------------------------------------------------- draw controller

Ref<LensFlareDrawController> LensFlareDrawController::mInstance;

void LensFlareDrawController::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("lensFlareElementGroupConfiguratorArray", lensFlareElementGroupConfiguratorArray);
}

// The controller enabled last becomes the instance that sources join; an earlier one keeps its own
// drawer and records. The drawer gets the address of the list member, not of its elements, so the
// list may grow freely while the drawer is alive.
void LensFlareDrawController::OnEnable() {
    if (mInstance && mInstance.Get() != this)
        Log::Warning("KX >> LensFlareDrawController: a second controller takes over the flares");
    mInstance.Reset(this);
    if (mLensFlareDataList.capacity() < 16) mLensFlareDataList.reserve(16);
    mLensFlareDrawer = std::make_unique<LensFlareDrawer>();
    mLensFlareDrawer->Initialization(&mLensFlareDataList, lensFlareElementGroupConfiguratorArray);
}

void LensFlareDrawController::OnLateFrame() {
    // A camera that appears after the flares were set up gets the hook here.
    LensFlare_RenderImageCallbackController::Instance().CheckHook();
}

// Drops the drawer but keeps the records, so sources that stay enabled are drawn again when the
// controller returns. The instance is cleared only if it is still this one, or switching off an
// old controller would cut off its successor.
void LensFlareDrawController::OnDisable() {
    if (mLensFlareDrawer) mLensFlareDrawer->Release();
    mLensFlareDrawer.reset();
    if (mInstance.Get() == this) mInstance.Reset();
}

void LensFlareDrawController::OnDestroy() {
    if (mInstance.Get() == this) mInstance.Reset();
}

// The record is shared: the source writes to it and the drawer reads it through the list.
LensFlareDataPtr LensFlareDrawController::RegistLensFlareData() {
    auto d = std::make_shared<LensFlareData>();
    mLensFlareDataList.push_back(d);
    return d;
}

void LensFlareDrawController::UnregistLensFlareData(const LensFlareDataPtr& data) {
    // Records are compared by pointer, so two sources with equal values are never mixed up. A
    // record that is not in the list is ignored.
    auto it = std::find(mLensFlareDataList.begin(), mLensFlareDataList.end(), data);
    if (it != mLensFlareDataList.end()) mLensFlareDataList.erase(it);
}

// ---------------------------------------------------------------- sources

void LensFlareCollectorBase::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("elementConfiguratorID", elementConfiguratorID);
    v("intensityMultiple", intensityMultiple);
    v("showSpeedMultiple", showSpeedMultiple);
    v("fadeSpeedMultiple", fadeSpeedMultiple);
    v("boundsSize", boundsSize);
    v("enableDistanceAttenuation", enableDistanceAttenuation);
    v("distanceAttenuationRange", distanceAttenuationRange);
    v("enableAngleLimit", enableAngleLimit);
    v("angleLimit", angleLimit);
    v("enableDistanceScale", enableDistanceScale);
    v("distanceScaleValue", distanceScaleValue);
}

// Joins the current controller once; with a record already held it returns at once, so it can be
// called each frame to catch a controller that appears late. The configurator ID is copied only
// here, so a change to the field takes effect when the source is next enabled.
void LensFlareCollectorBase::EnsureRegistered() {
    if (mLensFlareData) return;
    LensFlareDrawController* c = LensFlareDrawController::Instance();
    if (!c) return;
    mLensFlareData = c->RegistLensFlareData();
    mRegisteredWith.Reset(c);
    mLensFlareData->ElementConfiguratorID = elementConfiguratorID;
    Ref<Transform> self(transform);
    mLensFlareData->GetViewportPosition = [self]() -> Vector3 {
        Camera* cam = LensFlare_RenderImageCallbackController::TargetCamera();
        Transform* t = self.Get();
        // A negative z counts as behind the camera, so the drawer skips the record.
        if (!cam || !t) return {0.5f, 0.5f, -1.0f};
        return cam->WorldToViewportPoint(t->Position());
    };
}

void LensFlareCollectorBase::OnEnable() { EnsureRegistered(); }

void LensFlareCollectorBase::OnDisable() {
    // The record leaves the list of the controller it joined, even one that is off now
    // (it keeps its list for when it comes back).
    if (mLensFlareData)
        if (LensFlareDrawController* c = mRegisteredWith.Get()) c->UnregistLensFlareData(mLensFlareData);
    mLensFlareData.reset();
    mRegisteredWith.Reset();
}

// Tests a box of boundsSize around the source, not just its centre, so a source whose centre is
// slightly off screen can still pass. Without a camera it counts as out of view.
bool LensFlareCollectorBase::ViewTest() const {
    Camera* cam = LensFlare_RenderImageCallbackController::TargetCamera();
    if (!cam) return false;
    return cam->IsVisible(Bounds(transform->Position(), boundsSize));
}

// True means the source is outside the permitted angle and must be hidden. A limit of 30 hides a
// source 45 degrees away from the view direction. With the limit off, no camera, or the source at
// the camera's own position, nothing is hidden by angle.
bool LensFlareCollectorBase::AngleTest() const {
    if (!enableAngleLimit) return false;
    Camera* cam = LensFlare_RenderImageCallbackController::TargetCamera();
    if (!cam) return false;
    const Vector3 to = transform->Position() - cam->transform->Position();
    if (glm::length(to) < 1e-6f) return false;
    // Rounding can push the product of two unit vectors slightly past 1, for which acos would
    // return NaN.
    const float c = std::clamp(glm::dot(glm::normalize(to), cam->transform->Forward()), -1.0f, 1.0f);
    return std::acos(c) * math::Rad2Deg > angleLimit;
}

float LensFlareCollectorBase::DistanceAttenuation() const {
    // A range of zero or less would divide by nothing: no attenuation then.
    if (!enableDistanceAttenuation || !(distanceAttenuationRange > 0.0f)) return 1.0f;
    Camera* cam = LensFlare_RenderImageCallbackController::TargetCamera();
    if (!cam) return 1.0f;
    const float d = glm::length(transform->Position() - cam->transform->Position());
    // Falls linearly from 1 at the camera to 0 at the range: 25 units away with a range of 100
    // gives 0.75.
    return 1.0f - std::min(1.0f, d / distanceAttenuationRange);
}

void LensFlareCollectorBase::ApplyFinalIntensity(float visibility) {
    if (!mLensFlareData) return;
    const float att = DistanceAttenuation();
    mLensFlareData->Intensity = att * visibility * intensityMultiple;
    // x is the scale at the far end of the range and y the scale at the camera: 0.5 and 1.5 with
    // an attenuation of 0.75 give 1.25. With attenuation switched off att is 1, and the scale is
    // simply y.
    mLensFlareData->ScaleMultiple = enableDistanceScale
                                        ? distanceScaleValue.x + std::clamp(att, 0.0f, 1.0f) *
                                                                     (distanceScaleValue.y - distanceScaleValue.x)
                                        : 1.0f;
}

// Depth source.

void LensFlareDepthItem::VisitFields(FieldVisitor& v) {
    LensFlareCollectorBase::VisitFields(v);
    v("depthTextureFadeEps", depthTextureFadeEps);
}

void LensFlareDepthItem::OnEnable() {
    LensFlareCollectorBase::OnEnable();
    // No engine frame has this number, so the first pass on screen reads the depth anew.
    mDepthFrame = -1;
    mDepthTicket = 0;
    mLastUpdate = Time::ElapsedPrecise();
    mCallbackToken = LensFlare_RenderImageCallbackController::Instance().RegistCallback(
        ELensFlareRenderImageCallbackOrder::RenderImage,
        [this](LensFlareRenderImageContext& c, RenderTexture* s, RenderTexture* d) { OnRenderImage(c, s, d); }, this);
}

// Only joins the controller; the visibility work waits for the post-render callback, when the
// camera's depth image exists.
void LensFlareDepthItem::OnFrame() { EnsureRegistered(); }

void LensFlareDepthItem::OnDisable() {
    if (mCallbackToken)
        LensFlare_RenderImageCallbackController::Instance().UnregistCallback(
            ELensFlareRenderImageCallbackOrder::RenderImage, mCallbackToken);
    mCallbackToken = 0;
    mDepthFrame = -1;
    LensFlareCollectorBase::OnDisable();
}

bool LensFlareDepthItem::DepthVisible(const Vector3& v, float depth01, float farPlane) const {
    // Off screen there is no depth to compare with: hidden.
    if (!(v.z > 0.0f) || v.x < 0.0f || v.x > 1.0f || v.y < 0.0f || v.y > 1.0f) return false;
    // Both depths are fractions of the far plane. With a far plane of 1000 a source at 50 is 0.05;
    // a wall at 0.02 leaves 0.03, more than a tolerance of 0.001, so it hides the source, while an
    // empty background at 1 does not. The lower bound avoids a division by zero.
    return v.z / std::max(1e-4f, farPlane) - depth01 <= depthTextureFadeEps;
}

void LensFlareDepthItem::UpdateVisibility(bool visible, float dt) {
    const float target = visible ? 1.0f : 0.0f;
    const float speed = visible ? showSpeedMultiple : fadeSpeedMultiple;
    // Moves a share of the way to the target on each call: from 0 at speed 4 with dt 0.1 it goes
    // to 0.4, then 0.64. The clamp prevents overshoot after a long gap.
    mVisibility += (target - mVisibility) * std::clamp(speed * dt, 0.0f, 1.0f);
    ApplyFinalIntensity(mVisibility);
}

void LensFlareDepthItem::OnRenderImage(LensFlareRenderImageContext&, RenderTexture* source, RenderTexture*) {
    EnsureRegistered();
    if (!mLensFlareData) return;
    Camera* cam = LensFlare_RenderImageCallbackController::TargetCamera();
    if (!cam || !ViewTest() || AngleTest()) {
        // These cases go dark at once instead of fading. The clock is moved along as well, so the
        // hidden time is not counted as one large fade-in step when the source returns.
        mVisibility = 0.0f;
        mLensFlareData->Intensity = 0.0f;
        mLastUpdate = Time::ElapsedPrecise();
        return;
    }
    const Vector3 v = cam->WorldToViewportPoint(transform->Position());
    const bool onScreen = v.z > 0.0f && v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f;
    const int64_t frame = Time::FrameCount();
    if (onScreen && frame != mDepthFrame) {
        // One read of the depth image a frame, at the source's pixel (clamped to the image).
        // Frame after frame the read asked for last frame is used (answered once that
        // frame's drawing was done, so asking never stalls it); after a gap, or the first
        // time, the depth is read at once.
        const int w = source ? source->Width() : cam->PixelWidth();
        const int h = source ? source->Height() : cam->PixelHeight();
        // Viewport 1.0 would fall just outside the image: on a width of 1920 it gives 1920, cut to
        // 1919. The inner max keeps the range valid for an image of size zero.
        const int x = std::clamp(static_cast<int>(std::floor(v.x * w)), 0, std::max(0, w - 1));
        const int y = std::clamp(static_cast<int>(std::floor(v.y * h)), 0, std::max(0, h - 1));
        RenderSystem* rs = RenderSystem::Current();
        const int64_t drawn = rs ? rs->FramesDrawn() : 0;
        float d = 1.0f;
        // The ticket counts only if exactly one drawn frame has passed: one requested at count 41
        // is used at 42 but not at 43. The tests run left to right, so the depth is not fetched
        // for a missing or outdated ticket.
        const bool fresh = mDepthTicket && mTicketDrawn + 1 == drawn && Graphics::TakeCameraDepth(mDepthTicket, d);
        mDepthTicket = 0;
        if (fresh) {
            mCachedDepth = d;
            mDepthTicket = Graphics::RequestCameraDepth(x, y);
        } else {
            ++mWaitedReads;
            // If the read fails, the last known depth stays in use.
            if (Graphics::ReadCameraDepth(x, y, d)) mCachedDepth = d;
            mDepthTicket = Graphics::RequestCameraDepth(x, y);
        }
        // Stored with the new ticket, so the next read can tell how old the answer is.
        mTicketDrawn = drawn;
        mDepthFrame = frame;
        ++mDepthReads;
    }
    // A source whose point has left the screen while its box is still in view fades out here
    // instead of going dark at once. The clock is read in either case, so it stays current.
    UpdateVisibility(onScreen && DepthVisible(v, mCachedDepth, cam->farClipPlane), TimeSince(mLastUpdate));
}

// Raycast source.

void LensFlareRaycastItem::VisitFields(FieldVisitor& v) {
    LensFlareCollectorBase::VisitFields(v);
    v("layerMask", layerMask);
}

void LensFlareRaycastItem::OnEnable() {
    mHitCounter = 0.0f;
    LensFlareCollectorBase::OnEnable();
}

void LensFlareRaycastItem::OnFrame() {
    EnsureRegistered();
    Step(Time::DeltaTime());
}

// Casts a line from source to camera; anything in layerMask between them hides the flare. Needs no
// rendering pass, so it runs in the game frame and takes the time step as a parameter.
void LensFlareRaycastItem::Step(float dt) {
    Camera* cam = LensFlare_RenderImageCallbackController::TargetCamera();
    bool visible = false;
    if (cam && ViewTest() && !AngleTest()) {
        ++mRays;  // one line cast a frame, however many elements the flare has
        visible = !Physics::Linecast(transform->Position(), cam->transform->Position(), layerMask);
    }
    if (visible) mHitCounter = std::min(3.0f, mHitCounter + dt * showSpeedMultiple);
    else mHitCounter = std::clamp(mHitCounter - dt * fadeSpeedMultiple, 0.0f, 1.0f);
    ApplyFinalIntensity(std::clamp(mHitCounter, 0.0f, 1.0f));
}

ENGINE_REGISTER_TYPE(LensFlare_RenderImageCallback);
ENGINE_REGISTER_TYPE(LensFlareDrawController);
ENGINE_REGISTER_TYPE(LensFlareDepthItem);
ENGINE_REGISTER_TYPE(LensFlareRaycastItem);

}  // namespace game
