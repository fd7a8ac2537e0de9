#pragma once
// MeshCollider: a triangle mesh for static (or kinematic) level geometry, built from a
// vertex list and an index list (three indices per triangle, local coordinates).
#include "engine/physics/Collider.h"
#include <cstdint>
#include <vector>

class btTriangleIndexVertexArray;
class btBvhTriangleMeshShape;

namespace engine {

class MeshCollider final : public Collider {
    ENGINE_COMPONENT(MeshCollider)
public:
    MeshCollider();
    ~MeshCollider() override;
    void VisitFields(FieldVisitor& v) override;

    // Replaces the mesh. Returns false (and logs why) when an index is out of range or
    // the index count is not a multiple of three; the collider then keeps no mesh.
    bool SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
    const std::vector<Vector3>& Vertices() const { return vertices_; }
    const std::vector<int>& Indices() const { return indices_; }
    int TriangleCount() const { return static_cast<int>(indices_.size() / 3); }

    Vector3 Center() const override { return Vector3(0.0f); }
    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) override;
    float Volume(const Vector3& scale) const override;
    engine::Bounds LocalBounds(const Vector3& scale) const override;
    bool IsConcave() const override { return true; }

private:
    bool Validate();
    std::vector<Vector3> vertices_;
    std::vector<int> indices_;
    bool valid_ = false;
    bool meshDirty_ = true;
    // Built once per mesh and shared by every scaled shape made from it; Bullet reads the
    // packed copies, so editing the lists never pulls data from under it.
    std::vector<float> packedVertices_;
    std::vector<int> packedIndices_;
    std::unique_ptr<btTriangleIndexVertexArray> triangles_;
    std::unique_ptr<btBvhTriangleMeshShape> bvh_;
};

}  // namespace engine
