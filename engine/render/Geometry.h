#pragma once
// Small geometric types of the render model: screen rectangles, rays, planes, and the
// frustum tests cameras and lens-flare sources use.
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/physics/Bounds.h"
#include <array>

namespace engine {

// A rectangle; x, y is the bottom-left corner (viewport rects are fractions 0..1).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    float XMax() const { return x + width; }
    float YMax() const { return y + height; }
    bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool operator==(const Rect&) const = default;
    void VisitFields(FieldVisitor& v);
};

struct RectInt {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectInt&) const = default;
};

struct Ray {
    Vector3 origin{0.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};  // unit length
    Ray() = default;
    Ray(const Vector3& o, const Vector3& d) : origin(o), direction(math::Normalized(d)) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// The points p with dot(normal, p) + distance = 0; the normal side is the positive side.
struct Plane {
    Vector3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
    Plane() = default;
    Plane(const Vector3& n, float d) : normal(n), distance(d) {}
    Plane(const Vector3& n, const Vector3& point) : normal(math::Normalized(n)), distance(-glm::dot(normal, point)) {}
    float GetDistanceToPoint(const Vector3& p) const { return glm::dot(normal, p) + distance; }
    bool GetSide(const Vector3& p) const { return GetDistanceToPoint(p) > 0.0f; }
};

class Camera;

namespace GeometryUtility {
// The six planes of a view-projection matrix's frustum, normals pointing inwards, in the
// order left, right, bottom, top, near, far.
std::array<Plane, 6> CalculateFrustumPlanes(const Matrix4x4& viewProjection);
std::array<Plane, 6> CalculateFrustumPlanes(const Camera& camera);
// True when the box is inside or crosses the planes (may be true for a box just outside a
// frustum corner; never false for a visible one).
bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds);
bool TestPlanesPoint(const std::array<Plane, 6>& planes, const Vector3& point);
}  // namespace GeometryUtility

// World bounds of a local box under a transform matrix.
Bounds TransformBounds(const Matrix4x4& m, const Bounds& local);

}  // namespace engine
