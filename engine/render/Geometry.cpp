/*
 * Builds a view frustum as six inward-facing planes, tests boxes and points against them, and
 * carries boxes through a matrix. A camera's planes come from its projection times its
 * world-to-camera matrix, so both tests expect world-space input. Each test stops at the first
 * plane that rules the shape out.
 */
#include "engine/render/Geometry.h"
#include "engine/render/Camera.h"

namespace engine {

void Rect::VisitFields(FieldVisitor& v) {
    v("x", x);
    v("y", y);
    v("width", width);
    v("height", height);
}

namespace GeometryUtility {

std::array<Plane, 6> CalculateFrustumPlanes(const Matrix4x4& m) {
    // Rows of the clip matrix; each plane is row3 ± row_i (clip space -w <= x,y,z <= w).
    auto row = [&](int r) { return Vector4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vector4 raw[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    std::array<Plane, 6> out;
    for (int i = 0; i < 6; ++i) {
        Vector3 n(raw[i]);
        float len = glm::length(n);
        // A row with almost no direction is divided by 1, which avoids a division by zero.
        if (len < 1e-12f) len = 1.0f;
        // Scaling w with the normal leaves the plane in place and makes distances true lengths:
        // (2, 0, 0, 4) becomes normal (1, 0, 0), distance 2.
        out[i] = Plane(n / len, raw[i].w / len);
    }
    return out;
}

std::array<Plane, 6> CalculateFrustumPlanes(const Camera& camera) {
    return CalculateFrustumPlanes(camera.ProjectionMatrix() * camera.WorldToCameraMatrix());
}

bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& b) {
    for (const Plane& p : planes) {
        // The box corner farthest along the normal; if even that is behind, all are.
        float r = b.extents.x * std::fabs(p.normal.x) + b.extents.y * std::fabs(p.normal.y) +
                  b.extents.z * std::fabs(p.normal.z);
        // With reach r = 1, a centre at -0.5 gives 0.5 and passes; one at -1.5 gives -0.5 and is
        // rejected.
        if (p.GetDistanceToPoint(b.center) + r < 0.0f) return false;
    }
    return true;
}

bool TestPlanesPoint(const std::array<Plane, 6>& planes, const Vector3& point) {
    for (const Plane& p : planes)
        if (p.GetDistanceToPoint(point) < 0.0f) return false;
    return true;
}

}  // namespace GeometryUtility

Bounds TransformBounds(const Matrix4x4& m, const Bounds& local) {
    Bounds out;
    out.center = Vector3(m * Vector4(local.center, 1.0f));
    const glm::mat3 a(m);
    // Absolute values let the box enclose any rotation: a unit-extent cube turned 45 degrees about
    // Y gets 1.41 in x and z. There is no divide by w, so m must be affine.
    for (int i = 0; i < 3; ++i)
        out.extents[i] = std::fabs(a[0][i]) * local.extents.x + std::fabs(a[1][i]) * local.extents.y +
                         std::fabs(a[2][i]) * local.extents.z;
    return out;
}

}  // namespace engine
