/*
 * Connects mesh components to the render system. Enabling a renderer puts it in the current
 * system's list; during culling the system asks it for WorldBounds and, if it is visible, for its
 * draws through AppendDraws. Both concrete renderers share AppendMesh and differ in where the mesh
 * comes from: a MeshFilter on the same object, or their own reference.
 */
#include "engine/render/Renderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Geometry.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"

namespace engine {

ENGINE_REGISTER_TYPE(Renderer);
ENGINE_REGISTER_TYPE(MeshFilter);
ENGINE_REGISTER_TYPE(MeshRenderer).Base("Renderer");
ENGINE_REGISTER_TYPE(SkinnedMeshRenderer).Base("Renderer");

Renderer::Renderer() {
    wantsFrame = wantsLateFrame = wantsPhysicsStep = false;
    receivesContacts = false;
}
Renderer::~Renderer() = default;

void Renderer::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("materials", materials);
    v("castShadows", castShadows);
    v("receiveShadows", receiveShadows);
}

void Renderer::InternalEnable() {
    // Without a current render system, enabling and disabling do nothing.
    if (RenderSystem* rs = RenderSystem::Current()) rs->AddRenderer(this);
}
void Renderer::InternalDisable() {
    if (RenderSystem* rs = RenderSystem::Current()) rs->RemoveRenderer(this);
}

Material* Renderer::GetMaterial() const { return materials.empty() ? nullptr : materials[0].Get(); }

// Replaces only the first slot, creating it if needed; the other slots keep their materials.
void Renderer::SetMaterial(Material* m) {
    if (materials.empty()) materials.emplace_back(m);
    else materials[0].Reset(m);
}

void Renderer::SetMaterials(const std::vector<Material*>& list) {
    materials.clear();
    for (Material* m : list) materials.emplace_back(m);
}

Bounds Renderer::WorldBounds() const {
    uint64_t wv = transform->WorldVersion(), lv = LocalBoundsVersion();
    // The box is recomputed when the transform or the local bounds report a new version. The
    // cached versions start at 0, so a world version of 0 must force the work, or the initial
    // empty box could be returned.
    if (wv != cachedWorldVersion_ || lv != cachedLocalVersion_ || wv == 0) {
        cachedWorld_ = TransformBounds(transform->LocalToWorldMatrix(), LocalBounds());
        cachedWorldVersion_ = wv;
        cachedLocalVersion_ = lv;
    }
    return cachedWorld_;
}

void MeshFilter::VisitFields(FieldVisitor& v) { v("mesh", mesh); }

namespace {
void AppendMesh(const Renderer& r, const Mesh* mesh, std::vector<DrawItem>& out) {
    if (!mesh || mesh->VertexCount() == 0) return;
    const Matrix4x4& m = r.transform->LocalToWorldMatrix();
    int subs = mesh->SubMeshCount();
    // Materials beyond the sub-meshes draw the last sub-mesh again, as extra passes.
    int n = std::max(subs, static_cast<int>(r.materials.size()));
    // With 2 sub-meshes and 4 materials the slots draw sub-meshes 0, 1, 1, 1. With 3 sub-meshes
    // and 1 material only sub-mesh 0 is drawn, because slots without a material are skipped.
    // Culling relies on that: it uses each item's material unchecked.
    for (int i = 0; i < n; ++i) {
        const Material* mat = i < static_cast<int>(r.materials.size()) ? r.materials[static_cast<size_t>(i)].Get() : nullptr;
        if (!mat) continue;
        out.push_back({mesh, std::min(i, subs - 1), mat, m});
    }
}
}  // namespace

Bounds MeshRenderer::LocalBounds() const {
    auto* f = gameObject->GetComponent<MeshFilter>();
    Mesh* m = f ? f->GetMesh() : nullptr;
    return m ? m->GetBounds() : Bounds();
}

uint64_t MeshRenderer::LocalBoundsVersion() const {
    auto* f = gameObject->GetComponent<MeshFilter>();
    Mesh* m = f ? f->GetMesh() : nullptr;
    // The mesh's id fills the upper half, so swapping the mesh changes the value just as editing
    // it does. Id 5 at version 3 gives 0x500000003, and no mesh gives 0.
    return m ? (static_cast<uint64_t>(m->InstanceId()) << 32) ^ m->Version() : 0;
}

void MeshRenderer::AppendDraws(std::vector<DrawItem>& out) const {
    auto* f = gameObject->GetComponent<MeshFilter>();
    AppendMesh(*this, f ? f->GetMesh() : nullptr, out);
}

void SkinnedMeshRenderer::VisitFields(FieldVisitor& v) {
    Renderer::VisitFields(v);
    v("sharedMesh", sharedMesh);
}

Bounds SkinnedMeshRenderer::LocalBounds() const {
    Mesh* m = sharedMesh.Get();
    return m ? m->GetBounds() : Bounds();
}

uint64_t SkinnedMeshRenderer::LocalBoundsVersion() const {
    Mesh* m = sharedMesh.Get();
    return m ? (static_cast<uint64_t>(m->InstanceId()) << 32) ^ m->Version() : 0;
}

void SkinnedMeshRenderer::AppendDraws(std::vector<DrawItem>& out) const { AppendMesh(*this, sharedMesh.Get(), out); }

}  // namespace engine
