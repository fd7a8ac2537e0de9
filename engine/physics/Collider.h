#pragma once
// Collider: the shape of an object for physics. Without a Rigidbody on the object or a
// parent it is static (it still follows its transform, picked up before each step); with
// one it is part of that body. A trigger collider does not block: it reports what
// overlaps it through OnTriggerEnter / Stay / Exit on its object's behaviours.
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/physics/Bounds.h"
#include <memory>

class btCollisionShape;

namespace engine {

class Rigidbody;
struct ColliderData;

// How two colliders' friction (or bounciness) values combine at a contact. When the
// two sides ask for different rules, the later one in this list is used.
enum class MaterialCombine { Average = 0, Minimum = 1, Multiply = 2, Maximum = 3 };

template <>
struct EnumNames<MaterialCombine> {
    static const EnumInfo* Get();
};

class Collider : public Behaviour {
public:
    Collider();
    ~Collider() override;
    void VisitFields(FieldVisitor& v) override;

    bool IsTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on);

    // Surface material, in the manner of a physic material: friction 0..∞ (1 holds a body
    // still on a 45° slope), bounciness 0..1.
    float Friction() const { return friction_; }
    void SetFriction(float f);
    float Bounciness() const { return bounciness_; }
    void SetBounciness(float b);
    MaterialCombine FrictionCombine() const { return frictionCombine_; }
    void SetFrictionCombine(MaterialCombine c) { frictionCombine_ = c; }
    MaterialCombine BounceCombine() const { return bounceCombine_; }
    void SetBounceCombine(MaterialCombine c) { bounceCombine_ = c; }

    // The Rigidbody on this object or the nearest parent, null when static.
    Rigidbody* AttachedRigidbody() const;
    // World-space box around the collider, from its current transform.
    engine::Bounds GetBounds() const;
    // The point of the bounds nearest to `p`.
    Vector3 ClosestPointOnBounds(const Vector3& p) const { return GetBounds().ClosestPoint(p); }

    // ---- shape, for the physics world ----
    // Shape for the given world scale, centred at the collider's centre. Null (with a
    // logged reason) when the collider has nothing to collide with.
    virtual std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) = 0;
    virtual Vector3 Center() const = 0;
    // Volume at the given scale, to weight the automatic centre of mass.
    virtual float Volume(const Vector3& scale) const = 0;
    // Box around the shape in the collider's own frame (centre included, scale applied).
    virtual engine::Bounds LocalBounds(const Vector3& scale) const = 0;
    // Whether the shape is concave (triangle mesh: static or kinematic use only).
    virtual bool IsConcave() const { return false; }

    // Engine internals.
    void InternalEnable() override;
    void InternalDisable() override;
    ColliderData* data = nullptr;

protected:
    // Tells the world the shape has to be rebuilt (size, radius, centre ... changed).
    void ShapeChanged();

private:
    bool isTrigger_ = false;
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
    MaterialCombine frictionCombine_ = MaterialCombine::Average;
    MaterialCombine bounceCombine_ = MaterialCombine::Average;
};

}  // namespace engine
