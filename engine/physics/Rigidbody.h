#pragma once
// Rigidbody: puts its object under physics. Dynamic bodies move by gravity, forces and
// contacts and write their pose back to the transform after each step; kinematic bodies
// are moved by the game (MovePosition/MoveRotation carry what stands on them). The
// colliders on the object and its children (up to another body) make up its shape.
#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include <vector>

namespace engine {

class Collider;
struct RigidbodyData;
class PhysicsWorld;

enum class ForceMode {
    Force = 0,           // newtons, over the step (mass matters)
    Impulse = 1,         // newton-seconds, at once (mass matters)
    VelocityChange = 2,  // m/s, at once (mass ignored)
    Acceleration = 5,    // m/s², over the step (mass ignored)
};

// Axes the simulation may not move or turn the body along (world axes).
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
    return static_cast<RigidbodyConstraints>(~static_cast<int>(a) & static_cast<int>(RigidbodyConstraints::FreezeAll));
}
// True when any of the flags in `flags` is set in `c`.
constexpr bool HasAny(RigidbodyConstraints c, RigidbodyConstraints flags) {
    return (static_cast<int>(c) & static_cast<int>(flags)) != 0;
}

template <>
struct EnumNames<RigidbodyConstraints> {
    static const EnumInfo* Get();
};

class Rigidbody final : public Component {
    ENGINE_COMPONENT(Rigidbody)
public:
    Rigidbody();
    ~Rigidbody() override;
    void VisitFields(FieldVisitor& v) override;

    float Mass() const { return mass_; }
    void SetMass(float mass);
    bool IsKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool on);
    bool UseGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    RigidbodyConstraints Constraints() const { return constraints_; }
    void SetConstraints(RigidbodyConstraints c);
    // Shorthand for the three rotation flags.
    bool FreezeRotation() const { return (constraints_ & RigidbodyConstraints::FreezeRotation) == RigidbodyConstraints::FreezeRotation; }
    void SetFreezeRotation(bool on);
    // Linear drag: velocity shrinks by 1 / (1 + drag × dt) each step. Same for angular.
    float Drag() const { return drag_; }
    void SetDrag(float drag);
    float AngularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    // Spin above this (rad/s) is cut back to it after every change and every step.
    float MaxAngularVelocity() const { return maxAngularVelocity_; }
    void SetMaxAngularVelocity(float v);

    Vector3 Velocity() const;
    void SetVelocity(const Vector3& v);
    // Radians per second about world axes.
    Vector3 AngularVelocity() const;
    void SetAngularVelocity(const Vector3& w);
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    // The body's pose (the transform's, as the simulation last saw it).
    Vector3 Position() const;
    Quaternion Rotation() const;
    // Teleports: sets the transform and the body at once, velocity is kept.
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    // Kinematic bodies travel to the pose during the next step, pushing and carrying what
    // they touch; a dynamic body is teleported there at that step.
    void MovePosition(const Vector3& p);
    void MoveRotation(const Quaternion& q);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode = ForceMode::Force);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    // Centre of mass relative to the transform (local axes). Automatic (the volume-weighted
    // centre of the colliders) until set.
    Vector3 CenterOfMass() const;
    void SetCenterOfMass(const Vector3& local);
    void ResetCenterOfMass();
    Vector3 WorldCenterOfMass() const;
    // Diagonal inertia in the body's axes (kg·m²).
    Vector3 InertiaTensor() const;

    // Colliders that currently make up the body (solid and trigger).
    std::vector<Collider*> AttachedColliders() const;

    // Engine internals.
    void InternalEnable() override;
    void InternalDisable() override;
    RigidbodyData* data = nullptr;
    bool autoCenterOfMass = true;
    Vector3 customCenterOfMass{0.0f};
    // Forces and velocity set while the body is not in a world are kept for when it joins.
    Vector3 pendingVelocity{0.0f}, pendingAngularVelocity{0.0f};

private:
    PhysicsWorld* World() const;

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    float maxAngularVelocity_ = 7.0f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
};

}  // namespace engine
