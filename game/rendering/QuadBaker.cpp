/*
 * Draws one textured quad for each registered transform through a single mesh. An agent registers
 * its transform with a container and gets back a shared quad record, into which it writes its
 * colour and UVs. On its own update the container fills in the record's corners from the
 * transform, then has its baker copy the records into the mesh. Agent, container and baker hold
 * the same record by pointer, so a changed value needs no further call and shows at the
 * container's next update. Adding or removing a quad just marks the baker, which rebuilds at that
 * update.
 */
#include "game/rendering/QuadBaker.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include <algorithm>

using namespace engine;

namespace engine {
// The table is built on the first call and lives as long as the program, so the returned pointer
// stays valid. The numbers repeat the values in the enum's declaration and must change together
// with them.
const EnumInfo* EnumNames<game::EUpdateOrder>::Get() {
    static const EnumInfo info{{{"Update", 0}, {"LateUpdate", 1}, {"Manual", 2}}};
    return &info;
}
const EnumInfo* EnumNames<game::ERegistMode>::Get() {
    static const EnumInfo info{{{"Manual", 0}, {"StartDestroy", 1}, {"EnableDisable", 2}}};
    return &info;
}
const EnumInfo* EnumNames<game::EUpdateMode>::Get() {
    static const EnumInfo info{{{"Update", 0}, {"LateUpdate", 1}, {"Manual", 2}}};
    return &info;
}
}  // namespace engine

namespace game {

// ---------------------------------------------------------------- baker

void QuadBaker::QuadBaker_VirtualQuad::Init() {
    ModelPoint1 = {0, 0, 0};
    ModelPoint2 = {1, 0, 0};
    ModelPoint3 = {1, 1, 0};
    ModelPoint4 = {0, 1, 0};
    UVPoint1 = {0, 0};
    UVPoint2 = {1, 0};
    UVPoint3 = {0, 1};
    UVPoint4 = {1, 1};
    VertexColor = Color(1, 1, 1, 1);
}

QuadBaker::QuadBaker() = default;
QuadBaker::~QuadBaker() = default;

// Update and UpdateMeshInfo return at once until this has made the mesh.
void QuadBaker::Init() {
    mCacheMesh = std::make_unique<engine::Mesh>();
    mCacheMesh->name = "QuadBaker Mesh";
    mCacheMesh->MarkDynamic();
    mVirtualQuadList.clear();
    UpdateVertexPosition = UpdateVertexColor = UpdateUv = true;
    UpdateMeshInfo();
}

// The id comes from a counter that removal does not lower, so it is not an index: add two quads
// (ids 0 and 1), remove the first, add another, and the new one has id 2 but sits at index 1. A
// quad added twice is stored twice.
int QuadBaker::AddVirtualQuad(const VirtualQuad& quad) {
    if (!quad) return -1;
    if (static_cast<int>(mVirtualQuadList.size()) >= MaxQuads) {
        // mWarnedFull limits the warning to the first refusal, so repeated attempts do not fill
        // the log.
        if (!mWarnedFull) Log::Warning("KX >> QuadBaker: {} quads is the most one mesh can index; quad refused", MaxQuads);
        mWarnedFull = true;
        return -1;
    }
    mVirtualQuadList.push_back(quad);
    // The mesh is left alone here. The next Update sees the mark and rebuilds once, however many
    // quads came and went in between.
    mVirtualQuadIsDirty = true;
    return mVirtualQuadIDCounter++;
}

// Compares pointers, not contents, so the caller must pass the same shared quad it added.
void QuadBaker::RemoveVirtualQuad(const VirtualQuad& quad) {
    auto it = std::find(mVirtualQuadList.begin(), mVirtualQuadList.end(), quad);
    if (it == mVirtualQuadList.end()) return;
    mVirtualQuadList.erase(it);
    mVirtualQuadIsDirty = true;
}

void QuadBaker::Clear() {
    if (mCacheMesh) mCacheMesh->Clear();
    mVirtualQuadList.clear();
}

void QuadBaker::UpdateMeshInfo() {
    if (!mCacheMesh) return;
    engine::Mesh& mesh = *mCacheMesh;
    const size_t n = mVirtualQuadList.size();
    // The indices go first: with the old triangles still set, a shorter vertex array would leave
    // some of them pointing past its end.
    mesh.SetTriangles({});
    mesh.SetVertices(std::vector<Vector3>(4 * n, Vector3(0.0f)));
    // Sized like the mesh's own array, so the size check in Update passes and the swap there
    // exchanges arrays of equal length.
    mVerticesArray.assign(4 * n, Vector3(0.0f));

    std::vector<Vector2> uv(4 * n);
    std::vector<Color> colors(4 * n);
    std::vector<int> tris(6 * n);
    for (size_t i = 0; i < n; ++i) {
        const QuadBaker_VirtualQuad& q = *mVirtualQuadList[i];
        uv[4 * i] = q.UVPoint1;
        uv[4 * i + 1] = q.UVPoint2;
        uv[4 * i + 2] = q.UVPoint3;
        uv[4 * i + 3] = q.UVPoint4;
        for (size_t k = 0; k < 4; ++k) colors[4 * i + k] = q.VertexColor;
        // Bottom-left, top-left, top-right and bottom-left, top-right, bottom-right.
        const int b = static_cast<int>(4 * i);
        // For the second quad (i = 1) b is 4, which gives 4, 6, 7 and 4, 7, 5. Both triangles
        // share the diagonal and wind the same way, so they face the same side.
        const int t[6] = {b, b + 2, b + 3, b, b + 3, b + 1};
        std::copy(t, t + 6, tris.begin() + static_cast<std::ptrdiff_t>(6 * i));
    }
    mesh.SetUV(std::move(uv));
    mUvArray.assign(4 * n, Vector2(0.0f));
    mesh.SetColors(std::move(colors));
    mVerticesColorArray.assign(4 * n, Color(0, 0, 0, 0));
    mesh.SetTriangles(std::move(tris));
    mesh.RecalculateBounds();
    mesh.RecalculateNormals();
    mesh.RecalculateTangents();
    mVirtualQuadIsDirty = false;
    ++mRebuildCount;
}

void QuadBaker::Update() {
    if (!mCacheMesh) return;
    // The rebuild has to come before the writes below, which rely on mesh and list agreeing on the
    // number of quads.
    if (mVirtualQuadIsDirty) UpdateMeshInfo();
    engine::Mesh& mesh = *mCacheMesh;
    const size_t n = mVirtualQuadList.size();
    const bool pos = UpdateVertexPosition, col = UpdateVertexColor, uvs = UpdateUv;
    // Working copies missing (or of another size): start from what the mesh has.
    if (pos && mVerticesArray.size() != 4 * n) {
        mVerticesArray = mesh.Vertices();
        mVerticesArray.resize(4 * n);
    }
    if (col && mVerticesColorArray.size() != 4 * n) {
        mVerticesColorArray = mesh.Colors();
        mVerticesColorArray.resize(4 * n);
    }
    if (uvs && mUvArray.size() != 4 * n) {
        mUvArray = mesh.UV();
        mUvArray.resize(4 * n);
    }
    // One pass over the quads writes every switched-on stream.
    Vector3* v = mVerticesArray.data();
    Color* c = mVerticesColorArray.data();
    Vector2* t = mUvArray.data();
    const VirtualQuad* quads = mVirtualQuadList.data();
    if (pos && col && uvs) {
        // Every stream: the usual case, without the per-quad switches.
        for (size_t i = 0; i < n; ++i) {
            const QuadBaker_VirtualQuad& q = *quads[i];
            // The three pointers walk separate vectors, so the promise of no overlap made by
            // __restrict holds.
            Vector3* __restrict p = v + 4 * i;
            Color* __restrict k = c + 4 * i;
            Vector2* __restrict u = t + 4 * i;
            p[0] = q.ModelPoint1;
            p[1] = q.ModelPoint2;
            p[2] = q.ModelPoint3;
            p[3] = q.ModelPoint4;
            k[0] = k[1] = k[2] = k[3] = q.VertexColor;
            u[0] = q.UVPoint1;
            u[1] = q.UVPoint2;
            u[2] = q.UVPoint3;
            u[3] = q.UVPoint4;
        }
    }
    // The extra condition is false from the start when all three streams are on, so the quads are
    // not written a second time.
    for (size_t i = 0; i < n && !(pos && col && uvs); ++i) {
        const QuadBaker_VirtualQuad& q = *quads[i];
        if (pos) {
            Vector3* p = v + 4 * i;
            p[0] = q.ModelPoint1;
            p[1] = q.ModelPoint2;
            p[2] = q.ModelPoint3;
            p[3] = q.ModelPoint4;
        }
        if (col) {
            Color* k = c + 4 * i;
            k[0] = k[1] = k[2] = k[3] = q.VertexColor;
        }
        if (uvs) {
            Vector2* u = t + 4 * i;
            u[0] = q.UVPoint1;
            u[1] = q.UVPoint2;
            u[2] = q.UVPoint3;
            u[3] = q.UVPoint4;
        }
    }
    if (pos) {
        // The mesh recalculates its bounds from these corners when they are next asked for
        // (the flares never ask: they are drawn through a command list, not culled).
        mesh.SwapVertices(mVerticesArray);
    }
    // After a swap the working array holds the mesh's previous content. That does no harm, because
    // the next pass overwrites all four slots of each quad.
    if (col) mesh.SwapColors(mVerticesColorArray);
    if (uvs) mesh.SwapUV(mUvArray);
}

// ---------------------------------------------------------------- container

void QuadBakerContainer::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("updateVertexPosition", updateVertexPosition);
    v("updateVertexColor", updateVertexColor);
    v("updateUv", updateUv);
    v("updateOrder", updateOrder);
}

QuadBaker& QuadBakerContainer::GetQuadBaker() {
    if (!mQuadBaker) {
        mQuadBaker = std::make_unique<QuadBaker>();
        mQuadBaker->Init();
    }
    return *mQuadBaker;
}

// Runs from OnCreate and from each registration, so an agent that registers before the container's
// OnCreate still finds a baker. Until a mesh filter is found, each call looks for one again.
void QuadBakerContainer::EnsureSetUp() {
    if (mQuadBaker && mMeshFilter) return;
    if (mVirtualQuadPointInfoList.capacity() < 256) mVirtualQuadPointInfoList.reserve(256);
    QuadBaker& baker = GetQuadBaker();
    if (!mMeshFilter) mMeshFilter.Reset(GetComponent<engine::MeshFilter>());
    if (!mMeshRenderer) mMeshRenderer.Reset(GetComponent<engine::MeshRenderer>());
    if (mMeshFilter) mMeshFilter->SetMesh(baker.Mesh());
}

void QuadBakerContainer::OnCreate() { EnsureSetUp(); }

void QuadBakerContainer::OnFrame() {
    if (updateOrder == EUpdateOrder::Update) UpdateQuadBaker();
}

void QuadBakerContainer::OnLateFrame() {
    if (updateOrder == EUpdateOrder::LateUpdate) UpdateQuadBaker();
}

QuadBaker::VirtualQuad QuadBakerContainer::RegistVirtualQuadPoint(Transform* point) {
    EnsureSetUp();
    auto quad = std::make_shared<QuadBaker::QuadBaker_VirtualQuad>();
    quad->Init();
    if (GetQuadBaker().AddVirtualQuad(quad) < 0) return nullptr;
    // Listed only once the baker has accepted the quad, so a refused quad is in neither list.
    mVirtualQuadPointInfoList.push_back({Ref<Transform>(point), quad});
    return quad;
}

void QuadBakerContainer::UnregistVirtualQuadPoint(Transform* point) {
    auto it = std::find_if(mVirtualQuadPointInfoList.begin(), mVirtualQuadPointInfoList.end(),
                           [&](const VirtualQuadPointInfo& p) { return p.TransformPoint.Get() == point; });
    if (it == mVirtualQuadPointInfoList.end()) return;
    // The copy is needed because the erase below destroys the entry, while the baker still has to
    // find the quad by its pointer.
    QuadBaker::VirtualQuad quad = it->VirtualQuad;
    mVirtualQuadPointInfoList.erase(it);
    GetQuadBaker().RemoveVirtualQuad(quad);
}

void QuadBakerContainer::UpdateQuadBaker() {
    QuadBaker& baker = GetQuadBaker();
    const Matrix4x4 w = transform->WorldToLocalMatrix();
    static const Vector4 corners[4] = {{-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 0, 1}, {-0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}};
    for (auto& p : mVirtualQuadPointInfoList) {
        QuadBaker::QuadBaker_VirtualQuad& q = *p.VirtualQuad;
        Transform* t = p.TransformPoint.Get();
        if (!t) {
            // The point is gone but was never unregistered: draw nothing there.
            q.ModelPoint1 = q.ModelPoint2 = q.ModelPoint3 = q.ModelPoint4 = Vector3(0.0f);
            q.VertexColor = Color(0, 0, 0, 0);
            continue;
        }
        // Takes a unit square centred on the point into the container's local space. With the
        // container at the origin and the point at (10, 0, 0), scale 2 and no rotation, the
        // bottom-left corner lands on (9, -1, 0) and the top-right on (11, 1, 0).
        const Matrix4x4 m = w * t->LocalToWorldMatrix();
        q.ModelPoint1 = Vector3(m * corners[0]);
        q.ModelPoint2 = Vector3(m * corners[1]);
        q.ModelPoint3 = Vector3(m * corners[2]);
        q.ModelPoint4 = Vector3(m * corners[3]);
    }
    // The container's fields overwrite the baker's switches on each update, so a value set
    // directly on the baker does not last.
    baker.UpdateVertexPosition = updateVertexPosition;
    baker.UpdateVertexColor = updateVertexColor;
    baker.UpdateUv = updateUv;
    baker.Update();
}

// ---------------------------------------------------------------- agent

void VirtualQuadAgent::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("registMode", registMode);
    v("updateMode", updateMode);
    v("quadBakerContainer", quadBakerContainer);
    v("vertexColor", vertexColor);
    v("uvP1", uvP1);
    v("uvP2", uvP2);
    v("uvP3", uvP3);
    v("uvP4", uvP4);
}

void VirtualQuadAgent::OnEnable() {
    if (registMode == ERegistMode::EnableDisable) Initialization();
}

void VirtualQuadAgent::OnStart() {
    if (registMode == ERegistMode::StartDestroy) Initialization();
}

void VirtualQuadAgent::OnFrame() {
    if (updateMode == EUpdateMode::Update) ExecUpdate();
}

void VirtualQuadAgent::OnLateFrame() {
    if (updateMode == EUpdateMode::LateUpdate) ExecUpdate();
}

void VirtualQuadAgent::OnDisable() {
    if (registMode == ERegistMode::EnableDisable) Release();
}

void VirtualQuadAgent::OnDestroy() {
    // Whatever the mode, a destroyed agent leaves no quad behind.
    if (mIsInitialized) Release();
}

// If the container is missing or refuses the quad, mIsInitialized stays false and a later call
// tries again.
void VirtualQuadAgent::Initialization() {
    if (mIsInitialized) return;  // registered once, however often asked
    QuadBakerContainer* c = quadBakerContainer.Get();
    if (!c) {
        Log::Warning("KX >> VirtualQuadAgent '{}': no quad container to register with", gameObject->name);
        return;
    }
    mVirtualQuad = c->RegistVirtualQuadPoint(transform);
    if (!mVirtualQuad) return;
    // In this mode the quad takes the agent's colour and UVs at once. In the others it keeps the
    // values from its Init until ExecUpdate runs.
    if (updateMode == EUpdateMode::Update) ExecUpdate();
    mIsInitialized = true;
}

// Harmless when nothing is registered. The agent's own state is reset even if the container is
// gone, so Initialization can run again later.
void VirtualQuadAgent::Release() {
    if (QuadBakerContainer* c = quadBakerContainer.Get(); c && mIsInitialized) c->UnregistVirtualQuadPoint(transform);
    mVirtualQuad.reset();
    mIsInitialized = false;
}

// Does nothing before registration or after Release, when there is no quad to write to.
void VirtualQuadAgent::ExecUpdate() {
    if (!mVirtualQuad) return;
    QuadBaker::QuadBaker_VirtualQuad& q = *mVirtualQuad;
    q.VertexColor = vertexColor;
    q.UVPoint1 = uvP1;
    q.UVPoint2 = uvP2;
    q.UVPoint3 = uvP3;
    q.UVPoint4 = uvP4;
}

ENGINE_REGISTER_TYPE(QuadBakerContainer)
    .Method("ManualUpdateQuadBaker", &QuadBakerContainer::ManualUpdateQuadBaker);
ENGINE_REGISTER_TYPE(VirtualQuadAgent)
    .Method("Initialization", &VirtualQuadAgent::Initialization)
    .Method("Release", &VirtualQuadAgent::Release)
    .Method("ManualUpdate", &VirtualQuadAgent::ManualUpdate);

}  // namespace game
