/*
 * Keeps a box as centre and half size and derives the corners when asked. Growing the box goes
 * through its corners and back via SetMinMax. The overlap and containment tests compare centre
 * distances with extents axis by axis, so they need extents of zero or more.
 */
#pragma once
// Bounds: an axis-aligned box given by its centre and half size (extents), used for
// collider world bounds and containment tests.
#include "engine/core/Math.h"

namespace engine {

struct Bounds {
    Vector3 center{0.0f};
    Vector3 extents{0.0f};

    Bounds() = default;
    Bounds(const Vector3& c, const Vector3& size) : center(c), extents(glm::abs(size) * 0.5f) {}

    Vector3 Size() const { return extents * 2.0f; }
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    void SetMinMax(const Vector3& mn, const Vector3& mx) {
        center = (mn + mx) * 0.5f;
        extents = glm::abs(mx - mn) * 0.5f;
    }
    // Points on the faces count as inside.
    bool Contains(const Vector3& p) const {
        Vector3 d = glm::abs(p - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
    bool Intersects(const Bounds& o) const {
        Vector3 d = glm::abs(o.center - center);
        Vector3 e = extents + o.extents;
        return d.x <= e.x && d.y <= e.y && d.z <= e.z;
    }
    // A default box is a point at the origin, not an empty box, so growing one also takes in the
    // origin.
    void Encapsulate(const Vector3& p) { SetMinMax(glm::min(Min(), p), glm::max(Max(), p)); }
    void Encapsulate(const Bounds& b) { SetMinMax(glm::min(Min(), b.Min()), glm::max(Max(), b.Max())); }
    // The amount is for the full size: Expand(1) moves each face out by 0.5.
    void Expand(float amount) { extents += Vector3(amount * 0.5f); }
    Vector3 ClosestPoint(const Vector3& p) const { return glm::clamp(p, Min(), Max()); }
    float SqrDistance(const Vector3& p) const {
        Vector3 d = p - ClosestPoint(p);
        return glm::dot(d, d);
    }
    bool operator==(const Bounds&) const = default;
};

}  // namespace engine
