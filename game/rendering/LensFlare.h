#pragma once
// Lens flares. Sources (LensFlareDepthItem: tested against the depth buffer,
// LensFlareRaycastItem: tested with a line cast) fade their intensity towards their
// visibility and attenuate it with distance; after the camera has rendered, the drawer
// places one camera-facing quad per flare element along the line from each source's
// screen position through the screen centre, plus a full-screen lens-dirt quad that
// follows the total, and draws each atlas's quads as one baked mesh (QuadBaker).
//
// The post-render chain: LensFlare_RenderImageCallbackController keeps the callbacks of
// two orders (the depth sources' RenderImage before the drawer's RenderImageLate) and a
// hook component on the camera that calls them once the camera's image is finished. The
// flares are drawn straight over that image (no copy of it), and the depth of the scene
// it drew can still be read then.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandList.h"
#include "game/rendering/LensFlareAssets.h"
#include "game/rendering/QuadBaker.h"
#include <functional>
#include <memory>
#include <vector>

namespace engine {
class GameObject;
class Material;
class RenderTexture;
}  // namespace engine

namespace game {

// ---------------------------------------------------------------- post-render callbacks

struct LensFlareRenderImageContext {
    bool GraphicsBlitFlag = false;  // a callback has written the destination
};

enum class ELensFlareRenderImageCallbackOrder { RenderImage = 0, RenderImageLate = 1 };

using LensFlareRenderImageCallback =
    std::function<void(LensFlareRenderImageContext&, engine::RenderTexture* source, engine::RenderTexture* destination)>;

class LensFlare_RenderImageCallback;

class LensFlare_RenderImageCallbackController {
public:
    static LensFlare_RenderImageCallbackController& Instance();
    // Returns the callback's token (0 for an empty callback, which is not kept). A
    // callback with an owner is dropped once the owner is gone.
    uint64_t RegistCallback(ELensFlareRenderImageCallbackOrder order, LensFlareRenderImageCallback callback,
                            engine::Object* owner = nullptr);
    void UnregistCallback(ELensFlareRenderImageCallbackOrder order, uint64_t token);
    static void SetSpecifiedCamera(engine::Camera* camera);
    // The camera the flares belong to: the specified one, else the main camera.
    static engine::Camera* TargetCamera();

    // Drops dead callbacks; adds the hook to the camera when a list has callbacks and
    // there is none (or it sits on a camera that is no longer the target), removes it
    // when both lists are empty.
    void CheckHook();
    // Runs the callbacks: RenderImage ones, then RenderImageLate. Given images, the source
    // is copied to the destination when no callback wrote it; without, the callbacks draw
    // over the camera's finished image.
    void OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination);
    LensFlare_RenderImageCallback* Hook() const;
    size_t CallbackCount(ELensFlareRenderImageCallbackOrder order) const;

private:
    struct Entry {
        uint64_t token = 0;
        LensFlareRenderImageCallback fn;
        engine::Ref<engine::Object> owner;
        bool hasOwner = false;
    };
    std::unique_ptr<LensFlareRenderImageContext> mContext;
    std::vector<Entry> mLists[2];
    engine::Ref<LensFlare_RenderImageCallback> mHook;
    uint64_t mNextToken = 1;
};

// The hook component on the camera's object: runs the callbacks after the camera has
// rendered (its post-render event), with no source or destination image.
class LensFlare_RenderImageCallback : public engine::Behaviour {
    ENGINE_COMPONENT(LensFlare_RenderImageCallback)
public:
    void OnEnable() override;
    void OnDisable() override;
    bool live = true;  // false once its controller let it go

private:
    void OnPostRender(engine::Camera* camera);
    engine::Ref<engine::Camera> mCamera;
    uint64_t mToken = 0;
};

// ---------------------------------------------------------------- records and groups

class LensFlareElementGroup;

struct LensFlareData {
    std::function<engine::Vector3()> GetViewportPosition;  // x, y viewport; z in front of the camera
    float Intensity = 0.0f;
    float ScaleMultiple = 1.0f;
    int ElementConfiguratorID = 0;
    LensFlareElementGroup* CacheElementGroup = nullptr;
    bool CacheSearched = false;
};
using LensFlareDataPtr = std::shared_ptr<LensFlareData>;

class LensFlareElementGroup {
public:
    engine::Ref<LensFlareElementGroupConfigurator> Configurator;
    std::unique_ptr<LensFlare_SimplePool<engine::Ref<VirtualQuadAgent>>> Pool;
    std::vector<engine::Ref<VirtualQuadAgent>> PoolTakedList;
    float LensDirtyTotalIntensity = 0.0f;
    float LensDirtyTotalExpectIntensity = 0.0f;
    engine::Ref<QuadBakerContainer> Container;
    std::unique_ptr<engine::Material> QuadMaterial;
    // The lens dirt is drawn as the tiles of its image that hold any dust (a grid of
    // DirtColumns x DirtRows, row 0 at the top), so the clear parts cost no blending.
    static constexpr int DirtColumns = 16, DirtRows = 8;
    std::vector<int> DirtTiles;  // row * DirtColumns + column
    bool DirtTilesKnown = false;
};

namespace LensFlareUtil {
engine::Vector2 GetElementPositionReferenceByOffsetWeight(const engine::Vector2& position, const engine::Vector2& center,
                                                          float offsetWeight);
// Maps an agent's corners to a rectangle (x, y, w, h) given from the top of the atlas,
// clamped to the atlas.
void MapAgentUv(VirtualQuadAgent& agent, const engine::Rect& rect);
}  // namespace LensFlareUtil

// ---------------------------------------------------------------- drawer

class LensFlareDrawer {
public:
    static constexpr float CAMERA_OFFSET = 0.3f;
    static constexpr int PoolSize = 32;

    LensFlareDrawer();
    ~LensFlareDrawer();
    void Initialization(std::vector<LensFlareDataPtr>* dataList,
                        const std::vector<engine::Ref<LensFlareElementGroupConfigurator>>& configurators);
    void UpdateQuads();
    void Release();
    void OnRenderImage(LensFlareRenderImageContext& context, engine::RenderTexture* source,
                       engine::RenderTexture* destination);

    const std::vector<std::unique_ptr<LensFlareElementGroup>>& Groups() const { return mGroups; }
    const engine::CommandList* Commands() const { return mCommandList.get(); }
    engine::GameObject* Root() const { return mRoot.Get(); }
    engine::Vector2 NearPlaneSize() const { return {mNearPlaneWidth, mNearPlaneHeight}; }

private:
    VirtualQuadAgent* TakeAgent(LensFlareElementGroup& group);
    void FindDirtTiles(LensFlareElementGroup& g, LensFlareElementGroupConfigurator& cfg, const engine::Rect& rect);
    void PlaceAgent(VirtualQuadAgent& agent, engine::Camera& cam, const engine::Vector2& viewport,
                    const engine::Vector3& scale);
    engine::Vector3 ConvertPosition(engine::Camera& cam, const engine::Vector2& viewport) const;
    void UpdateNearPlane(engine::Camera& cam);

    std::vector<LensFlareDataPtr>* mDataList = nullptr;
    std::vector<std::unique_ptr<LensFlareElementGroup>> mGroups;
    engine::Ref<engine::GameObject> mRoot;
    std::vector<engine::Ref<QuadBakerContainer>> mContainers;
    engine::Ref<engine::Camera> mCamera;
    float mNearPlaneWidth = 0.0f, mNearPlaneHeight = 0.0f;
    bool mNearPlaneKnown = false;
    engine::Vector4 mNearPlaneKey{0.0f};
    engine::Vector4 mNearPlaneKey2{0.0f};
    std::unique_ptr<engine::CommandList> mCommandList;
    uint64_t mCallbackToken = 0;
    double mLastUpdate = -1.0;
};

// ---------------------------------------------------------------- draw controller

class LensFlareDrawController : public engine::Behaviour {
    ENGINE_COMPONENT(LensFlareDrawController)
public:
    std::vector<engine::Ref<LensFlareElementGroupConfigurator>> lensFlareElementGroupConfiguratorArray;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnLateFrame() override;
    void OnDisable() override;
    void OnDestroy() override;

    static LensFlareDrawController* Instance() { return mInstance.Get(); }
    LensFlareDataPtr RegistLensFlareData();
    void UnregistLensFlareData(const LensFlareDataPtr& data);
    const std::vector<LensFlareDataPtr>& DataList() const { return mLensFlareDataList; }
    LensFlareDrawer* Drawer() const { return mLensFlareDrawer.get(); }

private:
    static engine::Ref<LensFlareDrawController> mInstance;
    std::vector<LensFlareDataPtr> mLensFlareDataList;
    std::unique_ptr<LensFlareDrawer> mLensFlareDrawer;
};

// ---------------------------------------------------------------- sources

class LensFlareCollectorBase : public engine::Behaviour {
public:
    int elementConfiguratorID = 0;
    float intensityMultiple = 1.0f;
    float showSpeedMultiple = 3.0f;
    float fadeSpeedMultiple = 3.0f;
    engine::Vector3 boundsSize{1, 1, 1};
    bool enableDistanceAttenuation = false;
    float distanceAttenuationRange = 3.0f;
    bool enableAngleLimit = false;
    float angleLimit = 45.0f;
    bool enableDistanceScale = false;
    engine::Vector2 distanceScaleValue{1, 1};

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    const LensFlareDataPtr& Data() const { return mLensFlareData; }
    // The tests of the Part, against the flare camera (false/1 without one).
    bool ViewTest() const;
    bool AngleTest() const;
    float DistanceAttenuation() const;
    // Writes the record: Intensity = attenuation × visibility × intensityMultiple, and
    // the element scale.
    void ApplyFinalIntensity(float visibility);

protected:
    // Registers with the draw controller when there is one and it has no record yet
    // (a source enabled before the controller catches up here).
    void EnsureRegistered();
    LensFlareDataPtr mLensFlareData;
    engine::Ref<LensFlareDrawController> mRegisteredWith;
};

class LensFlareDepthItem : public LensFlareCollectorBase {
    ENGINE_COMPONENT(LensFlareDepthItem)
public:
    float depthTextureFadeEps = 0.003f;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnFrame() override;
    void OnDisable() override;

    // The image callback's work, given the depth at the source's pixel (tests call it).
    void UpdateVisibility(bool visible, float dt);
    // Visibility from the depth image: false off screen or behind something.
    bool DepthVisible(const engine::Vector3& viewport, float depth01, float farPlane) const;
    float Visibility() const { return mVisibility; }
    int DepthReads() const { return mDepthReads; }
    // Reads that waited for the drawing (the first, and after frames that were not drawn).
    int WaitedDepthReads() const { return mWaitedReads; }

private:
    void OnRenderImage(LensFlareRenderImageContext& context, engine::RenderTexture* source,
                       engine::RenderTexture* destination);
    uint64_t mCallbackToken = 0;
    float mVisibility = 0.0f;
    float mCachedDepth = 1.0f;
    int64_t mDepthFrame = -1;
    int mDepthReads = 0;
    uint64_t mDepthTicket = 0;
    int64_t mTicketDrawn = -1;
    int mWaitedReads = 0;
    double mLastUpdate = -1.0;
};

class LensFlareRaycastItem : public LensFlareCollectorBase {
    ENGINE_COMPONENT(LensFlareRaycastItem)
public:
    int layerMask = ~0;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnFrame() override;

    // One frame of the visibility count (the frame hook calls it with the frame time).
    void Step(float dt);
    float HitCounter() const { return mHitCounter; }
    int RaysCast() const { return mRays; }

private:
    float mHitCounter = 0.0f;
    int mRays = 0;
};

}  // namespace game
