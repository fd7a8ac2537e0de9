/*
 * Holds a mesh's streams, derives its bounds, normals and tangents, and generates the primitive
 * shapes. Setters replace whole arrays and raise the version counters that readers compare. The
 * shape functions collect vertices in a Builder, whose Finish hands them to a new Mesh through
 * those same setters. A mesh that names a primitive but holds no vertices is filled from the
 * generators by EnsureBuilt when a getter first needs its data.
 */
#include "engine/render/Mesh.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include <array>
#include <mutex>

namespace engine {

ENGINE_REGISTER_TYPE(Mesh);

const EnumInfo* EnumNames<PrimitiveType>::Get() {
    // The numbers equal the enumerators' values, and Builtin indexes its eight slots by the same
    // values, so a new shape needs an entry here, a case in Primitive and a larger array there.
    static const EnumInfo info{{{"None", 0},
                                {"Cube", 1},
                                {"Cylinder", 2},
                                {"Sphere", 3},
                                {"Capsule", 4},
                                {"Plane", 5},
                                {"Quad", 6},
                                {"Cone", 7}}};
    return &info;
}

const std::vector<int>& Mesh::Triangles(int submesh) const {
    EnsureBuilt();
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<int> empty;
    if (submesh < 0 || submesh >= static_cast<int>(submeshes_.size())) return empty;
    return submeshes_[static_cast<size_t>(submesh)];
}

std::vector<int> Mesh::AllTriangles() const {
    EnsureBuilt();
    std::vector<int> all;
    // Indices need no offset when joined, since the sub-meshes share one vertex list.
    for (const auto& s : submeshes_) all.insert(all.end(), s.begin(), s.end());
    return all;
}

void Mesh::SetVertices(std::vector<Vector3> v) {
    // Compared before the move replaces the old array. On a new mesh (version 1), setting three
    // vertices makes version_ 2, then the position stream 3 and the layout 4; with an unchanged
    // count the layout version stays put.
    const bool resized = v.size() != vertices_.size();
    vertices_ = std::move(v);
    RecalculateBounds();
    Touch();
    TouchStream(StreamPosition);
    if (resized) TouchLayout();
}
void Mesh::SetNormals(std::vector<Vector3> n) { normals_ = std::move(n); Touch(); TouchStream(StreamNormal); }
void Mesh::SetTangents(std::vector<Vector4> t) { tangents_ = std::move(t); Touch(); TouchStream(StreamTangent); }
void Mesh::SetUV(std::vector<Vector2> uv) { uv_ = std::move(uv); Touch(); TouchStream(StreamUV); }
void Mesh::SetColors(std::vector<Color> c) { colors_ = std::move(c); Touch(); TouchStream(StreamColor); }

// The cheap path for per-frame rewrites: storage changes hands, and the walk over the vertices for
// the bounds is put off until GetBounds finds boundsStale_ set.
void Mesh::SwapVertices(std::vector<Vector3>& v) {
    const bool resized = v.size() != vertices_.size();
    vertices_.swap(v);
    boundsStale_ = true;
    TouchStream(StreamPosition);
    if (resized) TouchLayout();
}
void Mesh::SwapUV(std::vector<Vector2>& uv) { uv_.swap(uv); TouchStream(StreamUV); }
void Mesh::SwapColors(std::vector<Color>& c) { colors_.swap(c); TouchStream(StreamColor); }

// All checks come before the first write, so a refused call leaves the mesh and its versions
// untouched.
bool Mesh::SetTriangles(std::vector<int> tris, int submesh) {
    if (submesh < 0) {
        Log::Error("Mesh '{}': sub-mesh {} does not exist", name, submesh);
        return false;
    }
    if (tris.size() % 3 != 0) {
        Log::Error("Mesh '{}': {} indices is not a whole number of triangles", name, tris.size());
        return false;
    }
    // The range is that of the vertices present now, so vertices go in first; with none, only an
    // empty list passes.
    const int n = static_cast<int>(vertices_.size());
    for (size_t i = 0; i < tris.size(); ++i)
        if (tris[i] < 0 || tris[i] >= n) {
            Log::Error("Mesh '{}': index {} at position {} is outside the {} vertices", name, tris[i], i, n);
            return false;
        }
    // Naming a sub-mesh past the end creates the ones between as empty lists: index 2 on a mesh
    // with one sub-mesh leaves three, the middle one empty.
    if (submesh >= static_cast<int>(submeshes_.size())) submeshes_.resize(static_cast<size_t>(submesh) + 1);
    submeshes_[static_cast<size_t>(submesh)] = std::move(tris);
    Touch();
    TouchLayout();
    return true;
}

void Mesh::SetSubMeshCount(int count) {
    // At least one sub-mesh remains even for zero or negative counts, because VisitFields reads
    // submeshes_[0] unchecked. Shrinking drops the triangles of the removed ones.
    submeshes_.resize(static_cast<size_t>(std::max(1, count)));
    Touch();
    TouchLayout();
}

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    tangents_.clear();
    uv_.clear();
    colors_.clear();
    submeshes_.assign(1, {});
    bounds_ = Bounds();
    Touch();
    TouchLayout();
}

void Mesh::RecalculateBounds() {
    // Cleared before the early return, so an empty mesh counts as up to date too.
    boundsStale_ = false;
    if (vertices_.empty()) {
        bounds_ = Bounds();
        return;
    }
    // Starts from a real vertex, not from zero, which would pull the origin into the box: vertices
    // with x from 5 to 7 would otherwise give 0 to 7.
    Vector3 mn = vertices_[0], mx = vertices_[0];
    for (const auto& v : vertices_) {
        mn = glm::min(mn, v);
        mx = glm::max(mx, v);
    }
    bounds_.SetMinMax(mn, mx);
}

// Sums the face vectors at each vertex, then normalises. Indices are used unchecked, so each must
// lie below the vertex count.
void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(vertices_.size(), Vector3(0.0f));
    for (const auto& tris : submeshes_)
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            const Vector3& a = vertices_[static_cast<size_t>(tris[i])];
            const Vector3& b = vertices_[static_cast<size_t>(tris[i + 1])];
            const Vector3& c = vertices_[static_cast<size_t>(tris[i + 2])];
            // The corner order sets the side: (0,0,0), (0,0,1), (1,0,0) gives (0,1,0), so that
            // triangle faces up.
            Vector3 f = glm::cross(b - a, c - a);  // length is twice the area: area-weighted
            for (int k = 0; k < 3; ++k) n[static_cast<size_t>(tris[i + k])] += f;
        }
    // A vertex that no triangle uses, or whose faces cancel out, has no direction to normalise and
    // gets straight up instead of a division by zero.
    for (auto& v : n) v = glm::length(v) > 1e-12f ? glm::normalize(v) : Vector3(0, 1, 0);
    normals_ = std::move(n);
    Touch();
    TouchStream(StreamNormal);
}

void Mesh::RecalculateTangents() {
    const size_t n = vertices_.size();
    // Without one UV and one normal per vertex there is nothing to derive from; a constant +X
    // tangent still keeps the stream as long as the vertices.
    if (uv_.size() != n || normals_.size() != n) {
        tangents_.assign(n, Vector4(1, 0, 0, 1));
        Touch();
        TouchStream(StreamTangent);
        return;
    }
    std::vector<Vector3> tan(n, Vector3(0.0f)), bit(n, Vector3(0.0f));
    for (const auto& tris : submeshes_)
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            size_t i0 = static_cast<size_t>(tris[i]), i1 = static_cast<size_t>(tris[i + 1]),
                   i2 = static_cast<size_t>(tris[i + 2]);
            Vector3 e1 = vertices_[i1] - vertices_[i0], e2 = vertices_[i2] - vertices_[i0];
            Vector2 d1 = uv_[i1] - uv_[i0], d2 = uv_[i2] - uv_[i0];
            // Solves e1 = d1.x*t + d1.y*b and e2 = d2.x*t + d2.y*b for t and b, the directions in
            // which u and v grow. The determinant is twice the signed UV area; near zero the UVs
            // collapse to a line or point, and the triangle is skipped. With d1 = (2,0) and d2 =
            // (0,1) it is 2, so t = e1 / 2 and b = e2.
            float det = d1.x * d2.y - d2.x * d1.y;
            if (std::fabs(det) < 1e-12f) continue;
            float r = 1.0f / det;
            Vector3 t = (e1 * d2.y - e2 * d1.y) * r;
            Vector3 b = (e2 * d1.x - e1 * d2.x) * r;
            for (size_t k : {i0, i1, i2}) {
                tan[k] += t;
                bit[k] += b;
            }
        }
    tangents_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Vector3& nn = normals_[i];
        Vector3 t = tan[i] - nn * glm::dot(nn, tan[i]);  // Gram-Schmidt against the normal
        // Nothing usable is left when no triangle contributed or the sum ran along the normal. The
        // axis crossed with the normal is X unless the normal lies close to X, so the product
        // cannot vanish for a unit normal: (0,1,0) gives (0,0,1).
        if (glm::length(t) < 1e-8f) {
            Vector3 any = std::fabs(nn.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
            t = glm::cross(any, nn);
        }
        t = glm::normalize(t);
        // The sign lets a shader rebuild the bitangent as cross(normal, tangent) * w; mirrored UVs
        // give -1.
        float w = glm::dot(glm::cross(nn, t), bit[i]) < 0.0f ? -1.0f : 1.0f;
        tangents_[i] = Vector4(t, w);
    }
    Touch();
    TouchStream(StreamTangent);
}

// ---------------------------------------------------------------- primitives

namespace {

// Add appends to all three vertex arrays together, so one index names the same vertex in each.
// Finish moves the arrays out, so a Builder makes one mesh.
struct Builder {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<int> tris;
    int Add(const Vector3& p, const Vector3& nn, const Vector2& t) {
        v.push_back(p);
        n.push_back(nn);
        uv.push_back(t);
        return static_cast<int>(v.size()) - 1;
    }
    // Adds a triangle wound so that its front faces along the normal of its first vertex.
    void Tri(int a, int b, int c) {
        // Compares the face's direction with the sum of its three vertex normals and swaps two
        // corners when they oppose, so callers may pass corners in either order. A collapsed
        // triangle, as at a cone's tip, gives 0 and is stored as passed.
        Vector3 f = glm::cross(v[static_cast<size_t>(b)] - v[static_cast<size_t>(a)],
                               v[static_cast<size_t>(c)] - v[static_cast<size_t>(a)]);
        Vector3 ref = n[static_cast<size_t>(a)] + n[static_cast<size_t>(b)] + n[static_cast<size_t>(c)];
        if (glm::dot(f, ref) < 0.0f) std::swap(b, c);
        tris.insert(tris.end(), {a, b, c});
    }
    // A grid of (cols+1) x (rows+1) vertices from a surface function, two triangles a cell.
    template <class F>
    void Grid(int cols, int rows, F&& surface) {
        // Indices start after the vertices already added, so a grid can share a Builder with other
        // parts.
        int base = static_cast<int>(v.size());
        // Both loops include their end: on a closed shape the last column repeats the first one's
        // positions with u = 1 instead of 0, which lets a texture wrap without running backwards
        // over the last cell.
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                float u = static_cast<float>(c) / cols, t = static_cast<float>(r) / rows;
                Vector3 p, nn;
                surface(u, t, p, nn);
                Add(p, nn, {u, t});
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // With base 0 and two columns, the cell at row 1, column 0 has corners 3, 4, 6 and
                // 7.
                int i0 = base + r * (cols + 1) + c, i1 = i0 + 1, i2 = i0 + cols + 1, i3 = i2 + 1;
                Tri(i0, i2, i3);
                Tri(i0, i3, i1);
            }
    }
    std::unique_ptr<Mesh> Finish(const char* meshName) {
        auto m = std::make_unique<Mesh>();
        m->name = meshName;
        // Vertices come before triangles, whose indices are checked against them; normals, UVs and
        // triangles must all be in place before the tangents are derived.
        m->SetVertices(std::move(v));
        m->SetNormals(std::move(n));
        m->SetUV(std::move(uv));
        m->SetTriangles(std::move(tris));
        m->RecalculateBounds();
        m->RecalculateTangents();
        return m;
    }
};

// Face of a box: outward normal n, "up" direction up; right = n x up.
void BoxFace(Builder& b, const Vector3& half, const Vector3& n, const Vector3& up) {
    // Needs up to be a unit vector perpendicular to n. The fixed corner order then fronts along n,
    // since up x (n x up) = n. Each face has its own four vertices, which keeps the edges hard: a
    // box has 24 vertices and 12 triangles.
    Vector3 right = glm::cross(n, up);
    Vector3 c = n * half, r = right * half, u = up * half;
    int bl = b.Add(c - r - u, n, {0, 0});
    int br = b.Add(c + r - u, n, {1, 0});
    int tl = b.Add(c - r + u, n, {0, 1});
    int tr = b.Add(c + r + u, n, {1, 1});
    b.tris.insert(b.tris.end(), {bl, tl, tr, bl, tr, br});
}

// A fan round a centre vertex, with the first rim point repeated at the end: 24 segments make 26
// vertices and 24 triangles. The rim is not shared with a side wall, so the edge between them
// shades sharply.
void Disc(Builder& b, float radius, float y, const Vector3& n, int segments) {
    int centre = b.Add({0, y, 0}, n, {0.5f, 0.5f});
    int first = static_cast<int>(b.v.size());
    for (int i = 0; i <= segments; ++i) {
        float a = 2.0f * math::Pi * i / segments;
        b.Add({std::cos(a) * radius, y, std::sin(a) * radius}, n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int i = 0; i < segments; ++i) b.Tri(centre, first + i, first + i + 1);
}

}  // namespace

std::unique_ptr<Mesh> Mesh::Box(const Vector3& size) {
    Builder b;
    Vector3 h = size * 0.5f;
    BoxFace(b, h, {0, 0, -1}, {0, 1, 0});
    BoxFace(b, h, {0, 0, 1}, {0, 1, 0});
    BoxFace(b, h, {1, 0, 0}, {0, 1, 0});
    BoxFace(b, h, {-1, 0, 0}, {0, 1, 0});
    // Top and bottom take their up direction along Z, because Y is parallel to their normals and
    // the cross product would be zero.
    BoxFace(b, h, {0, 1, 0}, {0, 0, 1});
    BoxFace(b, h, {0, -1, 0}, {0, 0, -1});
    return b.Finish("Cube");
}

std::unique_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    segments = std::max(3, segments);
    Builder b;
    float hh = height * 0.5f;
    // One row of cells is enough for a straight wall; its normals are horizontal, and the discs
    // bring their own.
    b.Grid(segments, 1, [&](float u, float t, Vector3& p, Vector3& n) {
        float a = 2.0f * math::Pi * u;
        n = {std::cos(a), 0, std::sin(a)};
        p = {n.x * radius, -hh + t * height, n.z * radius};
    });
    Disc(b, radius, hh, {0, 1, 0}, segments);
    Disc(b, radius, -hh, {0, -1, 0}, segments);
    return b.Finish("Cylinder");
}

std::unique_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    segments = std::max(3, segments);
    // A single ring would leave only the two pole rows, with no surface between them.
    rings = std::max(2, rings);
    Builder b;
    b.Grid(segments, rings, [&](float u, float t, Vector3& p, Vector3& n) {
        float a = 2.0f * math::Pi * u, phi = math::Pi * (1.0f - t);  // t = 0 bottom pole
        n = {std::sin(phi) * std::cos(a), std::cos(phi), std::sin(phi) * std::sin(a)};
        p = n * radius;
    });
    return b.Finish("Sphere");
}

std::unique_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    Builder b;
    // Half the length of the straight part: radius 0.5 and height 2 give 0.5. A height below twice
    // the radius gives 0, which leaves a sphere.
    float half = std::max(0.0f, height * 0.5f - radius);
    // One grid over bottom cap, side and top cap: rows 0..rings bottom half-sphere,
    // then the top half-sphere shifted up; the band between them is the cylinder.
    int total = rings * 2 + 1;
    b.Grid(segments, total, [&](float u, float t, Vector3& p, Vector3& n) {
        float a = 2.0f * math::Pi * u;
        // Grid passes only the fraction, so the row number is recovered by rounding, as the
        // product may land just beside a whole number. With 8 rings there are rows 0 to 17; rows 8
        // and 9 both lie on the equator, one shifted down and one up, and the cells between them
        // form the side.
        int row = static_cast<int>(std::lround(t * total));
        float phi;
        float offset;
        if (row <= rings) {
            phi = math::Pi - (math::Pi * 0.5f) * row / rings;  // pi (bottom) .. pi/2
            offset = -half;
        } else {
            phi = (math::Pi * 0.5f) * (1.0f - static_cast<float>(row - rings - 1) / rings);  // pi/2 .. 0
            offset = half;
        }
        n = {std::sin(phi) * std::cos(a), std::cos(phi), std::sin(phi) * std::sin(a)};
        p = n * radius + Vector3(0, offset, 0);
    });
    return b.Finish("Capsule");
}

std::unique_ptr<Mesh> Mesh::Plane(float size, int cells) {
    cells = std::max(1, cells);
    Builder b;
    // The defaults give 11 x 11 vertices and 200 triangles, from -5 to 5 on both axes.
    b.Grid(cells, cells, [&](float u, float t, Vector3& p, Vector3& n) {
        n = {0, 1, 0};
        p = {(u - 0.5f) * size, 0, (t - 0.5f) * size};
    });
    return b.Finish("Plane");
}

std::unique_ptr<Mesh> Mesh::Quad(float size) {
    Builder b;
    BoxFace(b, Vector3(size * 0.5f, size * 0.5f, 0.0f), {0, 0, -1}, {0, 1, 0});
    return b.Finish("Quad");
}

std::unique_ptr<Mesh> Mesh::Cone(float radius, float height, int segments) {
    segments = std::max(3, segments);
    Builder b;
    const float hh = height * 0.5f;
    // The side's normal leans up by the slope: (h cos a, r, h sin a), normalised.
    b.Grid(segments, 1, [&](float u, float t, Vector3& p, Vector3& n) {
        const float a = 2.0f * math::Pi * u;
        n = glm::normalize(Vector3(std::cos(a) * height, radius, std::sin(a) * height));
        // The radius shrinks to 0 at the top, yet each column keeps its own tip vertex, so the tip
        // has a separate normal for each direction.
        const float r = radius * (1.0f - t);
        p = {std::cos(a) * r, -hh + t * height, std::sin(a) * r};
    });
    Disc(b, radius, -hh, {0, -1, 0}, segments);
    return b.Finish("Cone");
}

std::unique_ptr<Mesh> Mesh::Primitive(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Cube: return Box();
        case PrimitiveType::Cylinder: return Cylinder();
        case PrimitiveType::Sphere: return Sphere();
        case PrimitiveType::Capsule: return Capsule();
        case PrimitiveType::Plane: return Plane();
        case PrimitiveType::Quad: return Quad();
        case PrimitiveType::Cone: return Cone();
        case PrimitiveType::None: break;
    }
    // None yields an empty mesh, not null.
    return std::make_unique<Mesh>();
}

Mesh* Mesh::Builtin(PrimitiveType type) {
    static std::mutex m;
    static std::array<std::unique_ptr<Mesh>, 8> meshes;
    // The lock covers both the test and the build, so threads asking at once get the same mesh.
    // The array keeps ownership, and callers share what they are given.
    std::lock_guard<std::mutex> lock(m);
    auto& slot = meshes[static_cast<size_t>(type)];
    if (!slot) slot = Primitive(type);
    return slot.get();
}

// Passes the first sub-mesh's triangles to the visitor, but neither further sub-meshes nor
// tangents.
void Mesh::VisitFields(FieldVisitor& v) {
    v("primitive", primitive);
    v("vertices", vertices_);
    v("normals", normals_);
    v("uv", uv_);
    v("colors", colors_);
    v("triangles", submeshes_[0]);
    // A file may name vertices it does not have: keep only the whole triangles that exist.
    auto& tris = submeshes_[0];
    const int n = static_cast<int>(vertices_.size());
    // With 4 vertices, the list 0,1,2, 0,2,9, 3 keeps 0,1,2: the second triangle names vertex 9,
    // the last index is a leftover, and 4 of 7 are reported.
    std::vector<int> kept;
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        if (tris[i] >= 0 && tris[i] < n && tris[i + 1] >= 0 && tris[i + 1] < n && tris[i + 2] >= 0 && tris[i + 2] < n)
            kept.insert(kept.end(), {tris[i], tris[i + 1], tris[i + 2]});
    if (kept.size() != tris.size()) {
        Log::Error("Mesh '{}': {} of {} triangle indices name missing vertices or are no whole triangle; left out",
                   name, tris.size() - kept.size(), tris.size());
        tris = std::move(kept);
    }
    // The visitor works on the arrays directly, past the setters, so bounds and versions are
    // brought up to date here.
    RecalculateBounds();
    Touch();
    TouchLayout();
}

// Fills the mesh from inside const getters, hence the const_cast. Vertices already present win
// over the primitive. The mesh that Primitive returns has its own primitive at None, so its
// getters do not build again.
void Mesh::EnsureBuilt() const {
    if (primitive == PrimitiveType::None || !vertices_.empty()) return;
    auto* self = const_cast<Mesh*>(this);
    auto built = Primitive(primitive);
    self->vertices_ = built->vertices_;
    self->normals_ = built->normals_;
    self->uv_ = built->uv_;
    self->tangents_ = built->tangents_;
    self->submeshes_ = built->submeshes_;
    self->bounds_ = built->bounds_;
    self->Touch();
    self->TouchLayout();
}

}  // namespace engine
