#pragma once
// BoxCollider: a box of `size` around `center`, in the object's local frame.
#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider final : public Collider {
    ENGINE_COMPONENT(BoxCollider)
public:
    void VisitFields(FieldVisitor& v) override;
    Vector3 Center() const override { return center_; }
    void SetCenter(const Vector3& c);
    Vector3 Size() const { return size_; }
    void SetSize(const Vector3& s);

    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) override;
    float Volume(const Vector3& scale) const override;
    engine::Bounds LocalBounds(const Vector3& scale) const override;

private:
    Vector3 center_{0.0f};
    Vector3 size_{1.0f};
};

}  // namespace engine
