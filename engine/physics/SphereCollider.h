#pragma once
// SphereCollider: a sphere of `radius` around `center`; a non-uniform scale uses its
// largest axis.
#include "engine/physics/Collider.h"

namespace engine {

class SphereCollider final : public Collider {
    ENGINE_COMPONENT(SphereCollider)
public:
    void VisitFields(FieldVisitor& v) override;
    Vector3 Center() const override { return center_; }
    void SetCenter(const Vector3& c);
    float Radius() const { return radius_; }
    void SetRadius(float r);

    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) override;
    float Volume(const Vector3& scale) const override;
    engine::Bounds LocalBounds(const Vector3& scale) const override;
    float ScaledRadius(const Vector3& scale) const;

private:
    Vector3 center_{0.0f};
    float radius_ = 0.5f;
};

}  // namespace engine
