#pragma once
// Renderers: components that put meshes on screen. MeshRenderer draws its MeshFilter's
// mesh with one material per sub-mesh; SkinnedMeshRenderer stands in for a skinned
// model: it carries the material slots an outfit sets and draws its mesh rigidly when
// it has one. Shadow flags are kept for scene files and otherwise ignored.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/physics/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include <vector>

namespace engine {


// One draw the renderer collects from a component: a mesh's sub-mesh with a material.
struct DrawItem {
    const Mesh* mesh = nullptr;
    int submesh = 0;
    const Material* material = nullptr;
    Matrix4x4 matrix{1.0f};
    float distance = 0.0f;  // from the camera to the renderer's bounds (set while culling)
};

class Renderer : public Behaviour {
public:
    Renderer();
    ~Renderer() override;
    void VisitFields(FieldVisitor& v) override;
    void InternalEnable() override;
    void InternalDisable() override;

    std::vector<Ref<Material>> materials;
    bool castShadows = true;
    bool receiveShadows = true;

    // The first material (null when none).
    Material* GetMaterial() const;
    void SetMaterial(Material* m);
    void SetMaterials(const std::vector<Material*>& list);

    // Box around what is drawn, in the object's space and in the world.
    virtual Bounds LocalBounds() const = 0;
    Bounds WorldBounds() const;
    virtual void AppendDraws(std::vector<DrawItem>& out) const = 0;

    size_t registryIndex = static_cast<size_t>(-1);  // slot in the render system's list

private:
    mutable uint64_t cachedWorldVersion_ = 0;
    mutable uint64_t cachedLocalVersion_ = 0;
    mutable Bounds cachedWorld_;

protected:
    // Changes when LocalBounds() may have changed.
    virtual uint64_t LocalBoundsVersion() const { return 0; }
};

class MeshFilter final : public Component {
    ENGINE_COMPONENT(MeshFilter)
public:
    void VisitFields(FieldVisitor& v) override;
    Ref<Mesh> mesh;
    Mesh* GetMesh() const { return mesh.Get(); }
    void SetMesh(Mesh* m) { mesh.Reset(m); }
};

class MeshRenderer final : public Renderer {
    ENGINE_COMPONENT(MeshRenderer)
public:
    Bounds LocalBounds() const override;
    void AppendDraws(std::vector<DrawItem>& out) const override;

protected:
    uint64_t LocalBoundsVersion() const override;
};

class SkinnedMeshRenderer final : public Renderer {
    ENGINE_COMPONENT(SkinnedMeshRenderer)
public:
    void VisitFields(FieldVisitor& v) override;
    Ref<Mesh> sharedMesh;  // optional
    Bounds LocalBounds() const override;
    void AppendDraws(std::vector<DrawItem>& out) const override;

protected:
    uint64_t LocalBoundsVersion() const override;
};

}  // namespace engine
