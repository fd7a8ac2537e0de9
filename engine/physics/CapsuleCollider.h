#pragma once
// CapsuleCollider: a capsule of total `height` (end caps included) and `radius` along
// the local axis `direction` (0 = X, 1 = Y, 2 = Z), around `center`.
#include "engine/physics/Collider.h"

namespace engine {

class CapsuleCollider final : public Collider {
    ENGINE_COMPONENT(CapsuleCollider)
public:
    void VisitFields(FieldVisitor& v) override;
    Vector3 Center() const override { return center_; }
    void SetCenter(const Vector3& c);
    float Radius() const { return radius_; }
    void SetRadius(float r);
    float Height() const { return height_; }
    void SetHeight(float h);
    int Direction() const { return direction_; }
    void SetDirection(int axis);

    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) override;
    float Volume(const Vector3& scale) const override;
    engine::Bounds LocalBounds(const Vector3& scale) const override;
    // Scaled radius and total height.
    void ScaledSize(const Vector3& scale, float& radius, float& height) const;

private:
    Vector3 center_{0.0f};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

}  // namespace engine
