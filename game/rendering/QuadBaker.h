#pragma once
// Many textured quads baked into one dynamic mesh. QuadBaker owns the mesh and the list of
// virtual quads: the mesh is rebuilt (triangles, normals, tangents) only when quads were
// added or removed, and otherwise updated in place: the switched-on streams (positions,
// colours, uv) are written into arrays kept from one update to the next and handed to the
// mesh without a copy. QuadBakerContainer carries a baker on a scene object and places
// each quad from the transform of a registered point; VirtualQuadAgent is the point's
// component that registers itself and pushes its colour and texture rectangle.
//
// Corners are in "Z" order everywhere: bottom-left, bottom-right, top-left, top-right.
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Mesh;
class MeshFilter;
class MeshRenderer;
class Transform;
}  // namespace engine

namespace game {

class QuadBaker {
public:
    // The mesh indexes with 16 bits on the devices the game targets: at most 65536
    // vertices, so at most this many quads; further quads are refused.
    static constexpr int MaxQuads = 65536 / 4;

    struct QuadBaker_VirtualQuad {
        engine::Vector3 ModelPoint1, ModelPoint2, ModelPoint3, ModelPoint4;
        engine::Vector2 UVPoint1, UVPoint2, UVPoint3, UVPoint4;
        engine::Color VertexColor;
        void Init();
    };
    using VirtualQuad = std::shared_ptr<QuadBaker_VirtualQuad>;

    QuadBaker();
    ~QuadBaker();

    void Init();
    // Appends the quad; returns its id (-1, and the quad is not added, beyond MaxQuads or
    // for a null quad).
    int AddVirtualQuad(const VirtualQuad& quad);
    // Removes the first match; a quad that is not in the list changes nothing.
    void RemoveVirtualQuad(const VirtualQuad& quad);
    void Clear();
    void Update();
    void UpdateMeshInfo();

    engine::Mesh* Mesh() const { return mCacheMesh.get(); }
    const std::vector<VirtualQuad>& Quads() const { return mVirtualQuadList; }
    bool IsDirty() const { return mVirtualQuadIsDirty; }
    // Rebuilds so far (tests and benchmarks check that plain updates do not rebuild).
    int RebuildCount() const { return mRebuildCount; }

    bool UpdateVertexPosition = true;
    bool UpdateVertexColor = true;
    bool UpdateUv = true;

private:
    std::vector<VirtualQuad> mVirtualQuadList;
    int mVirtualQuadIDCounter = 0;
    bool mVirtualQuadIsDirty = false;
    std::unique_ptr<engine::Mesh> mCacheMesh;
    std::vector<engine::Vector3> mVerticesArray;
    std::vector<engine::Color> mVerticesColorArray;
    std::vector<engine::Vector2> mUvArray;
    int mRebuildCount = 0;
    bool mWarnedFull = false;
};

enum class EUpdateOrder { Update = 0, LateUpdate = 1, Manual = 2 };

class QuadBakerContainer : public engine::Behaviour {
    ENGINE_COMPONENT(QuadBakerContainer)
public:
    struct VirtualQuadPointInfo {
        engine::Ref<engine::Transform> TransformPoint;
        QuadBaker::VirtualQuad VirtualQuad;
    };

    bool updateVertexPosition = true;
    bool updateVertexColor = true;
    bool updateUv = true;
    EUpdateOrder updateOrder = EUpdateOrder::Update;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnFrame() override;
    void OnLateFrame() override;

    QuadBaker::VirtualQuad RegistVirtualQuadPoint(engine::Transform* point);
    void UnregistVirtualQuadPoint(engine::Transform* point);
    void UpdateQuadBaker();
    void ManualUpdateQuadBaker() { UpdateQuadBaker(); }

    QuadBaker& GetQuadBaker();
    engine::MeshFilter* MeshFilter() const { return mMeshFilter.Get(); }
    engine::MeshRenderer* MeshRenderer() const { return mMeshRenderer.Get(); }
    const std::vector<VirtualQuadPointInfo>& PointInfos() const { return mVirtualQuadPointInfoList; }

private:
    void EnsureSetUp();
    std::vector<VirtualQuadPointInfo> mVirtualQuadPointInfoList;
    std::unique_ptr<QuadBaker> mQuadBaker;
    engine::Ref<engine::MeshFilter> mMeshFilter;
    engine::Ref<engine::MeshRenderer> mMeshRenderer;
};

enum class ERegistMode { Manual = 0, StartDestroy = 1, EnableDisable = 2 };
enum class EUpdateMode { Update = 0, LateUpdate = 1, Manual = 2 };

class VirtualQuadAgent : public engine::Behaviour {
    ENGINE_COMPONENT(VirtualQuadAgent)
public:
    ERegistMode registMode = ERegistMode::Manual;
    EUpdateMode updateMode = EUpdateMode::Manual;
    engine::Ref<QuadBakerContainer> quadBakerContainer;
    engine::Color vertexColor = engine::Color(1, 1, 1, 1);
    engine::Vector2 uvP1{0, 0}, uvP2{1, 0}, uvP3{0, 1}, uvP4{1, 1};

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnStart() override;
    void OnFrame() override;
    void OnLateFrame() override;
    void OnDisable() override;
    void OnDestroy() override;

    void Initialization();
    void Release();
    void ExecUpdate();
    void ManualUpdate() { ExecUpdate(); }

    bool IsInitialized() const { return mIsInitialized; }
    const QuadBaker::VirtualQuad& Quad() const { return mVirtualQuad; }

private:
    bool mIsInitialized = false;
    QuadBaker::VirtualQuad mVirtualQuad;
};

// A queue of idle items made by a factory. Every returned item is taken back, so a demand
// above the default size settles at the largest number in use at once instead of making
// new items every time.
template <class T>
class LensFlare_SimplePool {
public:
    LensFlare_SimplePool(int defaultSize, std::function<T()> createInstance)
        : mDefaultSize(defaultSize), mCreateInstanceFunc(std::move(createInstance)) {
        for (int i = 0; i < mDefaultSize; ++i) mSource.push_back(mCreateInstanceFunc());
    }
    T Spawn() {
        if (mSource.empty()) mSource.push_back(mCreateInstanceFunc());
        T item = std::move(mSource.front());
        mSource.pop_front();
        return item;
    }
    void Despawn(T item) { mSource.push_back(std::move(item)); }
    int QueueCount() const { return static_cast<int>(mSource.size()); }
    int DefaultSize() const { return mDefaultSize; }
    std::deque<T>& GetInternalQueue() { return mSource; }

private:
    int mDefaultSize = 0;
    std::function<T()> mCreateInstanceFunc;
    std::deque<T> mSource;
};

}  // namespace game

namespace engine {
template <> struct EnumNames<game::EUpdateOrder> { static const EnumInfo* Get(); };
template <> struct EnumNames<game::ERegistMode> { static const EnumInfo* Get(); };
template <> struct EnumNames<game::EUpdateMode> { static const EnumInfo* Get(); };
}  // namespace engine
