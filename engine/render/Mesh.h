#pragma once
// Mesh: vertex streams (positions, normals, tangents, uv, colours) and triangle lists, one
// per sub-mesh. Triangles are wound clockwise seen from their front side. Every change
// bumps Version(), which is how the GPU copy knows to follow; MarkDynamic tells the
// backend the mesh is rewritten often (the quad baker's meshes).
#include "engine/core/Math.h"
#include "engine/physics/Bounds.h"
#include "engine/serialize/Asset.h"
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class PrimitiveType { None, Cube, Cylinder, Sphere, Capsule, Plane, Quad, Cone };
template <> struct EnumNames<PrimitiveType> { static const EnumInfo* Get(); };

class Mesh final : public Asset {
    ENGINE_COMPONENT(Mesh)
public:
    Mesh() = default;

    const std::vector<Vector3>& Vertices() const { EnsureBuilt(); return vertices_; }
    const std::vector<Vector3>& Normals() const { EnsureBuilt(); return normals_; }
    const std::vector<Vector4>& Tangents() const { EnsureBuilt(); return tangents_; }
    const std::vector<Vector2>& UV() const { EnsureBuilt(); return uv_; }
    const std::vector<Color>& Colors() const { EnsureBuilt(); return colors_; }
    // Triangles of one sub-mesh (indices into the vertices), or of all of them.
    const std::vector<int>& Triangles(int submesh = 0) const;
    std::vector<int> AllTriangles() const;
    int SubMeshCount() const { EnsureBuilt(); return static_cast<int>(submeshes_.size()); }
    int VertexCount() const { EnsureBuilt(); return static_cast<int>(vertices_.size()); }

    void SetVertices(std::vector<Vector3> v);
    void SetNormals(std::vector<Vector3> n);
    void SetTangents(std::vector<Vector4> t);
    void SetUV(std::vector<Vector2> uv);
    void SetColors(std::vector<Color> c);
    // Indices out of range are refused with an error (the sub-mesh keeps its triangles).
    bool SetTriangles(std::vector<int> triangles, int submesh = 0);
    void SetSubMeshCount(int count);
    // Empties every stream and sub-mesh.
    void Clear();

    void RecalculateBounds();
    // Smooth normals from the triangles (shared vertices are averaged by face area).
    void RecalculateNormals();
    void RecalculateTangents();
    const Bounds& GetBounds() const {
        EnsureBuilt();
        if (boundsStale_) const_cast<Mesh*>(this)->RecalculateBounds();
        return bounds_;
    }
    void SetBounds(const Bounds& b) { bounds_ = b; boundsStale_ = false; }

    void MarkDynamic() { dynamic_ = true; }
    bool IsDynamic() const { return dynamic_; }
    uint64_t Version() const { return version_; }

    // ---- in-place stream updates (dynamic meshes) ----
    // Each stream has its own version, and the layout (vertex count, sub-meshes,
    // triangles) another, so the GPU copy of a dynamic mesh rewrites only the streams
    // that changed and keeps its buffers while the layout stays.
    enum Stream { StreamPosition, StreamNormal, StreamTangent, StreamUV, StreamColor, StreamCount };
    uint64_t StreamVersion(Stream s) const { return streamVersion_[s]; }
    uint64_t LayoutVersion() const { return layoutVersion_; }
    // Exchange a stream's storage with `v` without copying (v gets the old contents), so
    // a caller that rewrites a working array each frame hands it over for free. Vertices
    // of another count change the layout. After SwapVertices the bounds are recalculated
    // when next asked for.
    void SwapVertices(std::vector<Vector3>& v);
    void SwapUV(std::vector<Vector2>& uv);
    void SwapColors(std::vector<Color>& c);

    // ---- primitives: unit sizes, centred on the origin unless said otherwise ----
    static std::unique_ptr<Mesh> Box(const Vector3& size = Vector3(1.0f));
    // Along Y, caps included.
    static std::unique_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
    static std::unique_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
    // Along Y; height includes both caps.
    static std::unique_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 16, int rings = 8);
    // In the XZ plane facing up (+Y), size × size, split into cells per side.
    static std::unique_ptr<Mesh> Plane(float size = 10.0f, int cells = 10);
    // In the XY plane facing −Z (towards a camera looking along +Z).
    static std::unique_ptr<Mesh> Quad(float size = 1.0f);
    // Along Y: the base disc at -height/2, the tip at +height/2.
    static std::unique_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int segments = 24);
    static std::unique_ptr<Mesh> Primitive(PrimitiveType type);
    // One shared mesh per primitive type with the default sizes, alive for the program.
    static Mesh* Builtin(PrimitiveType type);

    // Data-asset form: a primitive built on first use when the file gives no vertices.
    PrimitiveType primitive = PrimitiveType::None;
    void VisitFields(FieldVisitor& v) override;

private:
    void Touch() { ++version_; }
    void TouchStream(Stream s) { streamVersion_[s] = ++version_; }
    void TouchLayout() { layoutVersion_ = ++version_; }
    void EnsureBuilt() const;

    std::vector<Vector3> vertices_, normals_;
    std::vector<Vector4> tangents_;
    std::vector<Vector2> uv_;
    std::vector<Color> colors_;
    std::vector<std::vector<int>> submeshes_{1};
    Bounds bounds_;
    bool dynamic_ = false;
    uint64_t version_ = 1;
    uint64_t streamVersion_[StreamCount] = {1, 1, 1, 1, 1};
    uint64_t layoutVersion_ = 1;
    bool boundsStale_ = false;
};

}  // namespace engine
