/*
 * Stores a rigid body's settings and passes reads, writes and forces on to its Bullet body.
 * Setters save the value in the component and then tell the physics world, saying whether the body
 * must be rebuilt or only updated. The Bullet body exists only while the world has one for this
 * component, so each access goes through a null check. Without a body, velocities collect in the
 * pending fields and the pose comes from the transform. With one, Bullet's own state is the source
 * for velocity and pose.
 */
#include "engine/physics/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

ENGINE_REGISTER_TYPE(Rigidbody);

// The values are bit flags, so the combined names are sums: 2 + 4 + 8 = 14 for position, 16 + 32 +
// 64 = 112 for rotation, and 14 + 112 = 126 for everything.
const EnumInfo* EnumNames<RigidbodyConstraints>::Get() {
    static const EnumInfo info{{{"None", 0},
                                {"FreezePositionX", 2},
                                {"FreezePositionY", 4},
                                {"FreezePositionZ", 8},
                                {"FreezeRotationX", 16},
                                {"FreezeRotationY", 32},
                                {"FreezeRotationZ", 64},
                                {"FreezePosition", 14},
                                {"FreezeRotation", 112},
                                {"FreezeAll", 126}}};
    return &info;
}

Rigidbody::Rigidbody() { name = "Rigidbody"; }
Rigidbody::~Rigidbody() = default;

void Rigidbody::VisitFields(FieldVisitor& v) {
    v("mass", mass_);
    v("drag", drag_);
    v("angularDrag", angularDrag_);
    v("maxAngularVelocity", maxAngularVelocity_);
    v("useGravity", useGravity_);
    v("isKinematic", isKinematic_);
    v("constraints", constraints_);
    // A visitor can write the fields directly, bypassing the setters, so mass is checked here and
    // the world is asked for a full rebuild afterwards.
    if (mass_ <= 0) {
        Log::Warning("Rigidbody on '{}': mass {} must be above 0; using 1", gameObject ? gameObject->name : "?", mass_);
        mass_ = 1.0f;
    }
    if (auto* w = World()) w->BodyChanged(this, true);
}

// Null while data is null, so a setter called before registration only stores its value.
PhysicsWorld* Rigidbody::World() const { return data ? PhysicsWorld::Current() : nullptr; }

namespace {
// Both steps can be null: data may exist before its body does. Callers must handle a null result.
btRigidBody* BodyOf(const Rigidbody* rb) { return rb->data && rb->data->body ? rb->data->body.get() : nullptr; }
}  // namespace

// Asks for the current world directly because World() returns null as long as data is null.
void Rigidbody::InternalEnable() {
    if (auto* w = PhysicsWorld::Current()) w->AddBody(this);
}

void Rigidbody::InternalDisable() {
    if (auto* w = PhysicsWorld::Current()) w->RemoveBody(this);
}

// ---- settings

void Rigidbody::SetMass(float mass) {
    // Written as a negation so that NaN is rejected along with zero and negative masses.
    if (!(mass > 0)) {
        Log::Warning("Rigidbody on '{}': mass {} must be above 0; ignored", gameObject ? gameObject->name : "?", mass);
        return;
    }
    if (mass == mass_) return;
    mass_ = mass;
    if (auto* w = World()) w->BodyChanged(this, true);
}

void Rigidbody::SetIsKinematic(bool on) {
    if (on == isKinematic_) return;
    isKinematic_ = on;
    if (auto* w = World()) w->BodyChanged(this, true);
}

void Rigidbody::SetUseGravity(bool on) {
    if (on == useGravity_) return;
    useGravity_ = on;
    if (auto* w = World()) w->BodyChanged(this, false);
}

void Rigidbody::SetConstraints(RigidbodyConstraints c) {
    // The mask drops bits that are not freeze flags, so 17 is stored as 16.
    constraints_ = c & RigidbodyConstraints::FreezeAll;
    if (auto* w = World()) w->BodyChanged(this, false);
}

void Rigidbody::SetFreezeRotation(bool on) {
    // Position flags survive either way. Turning it off also clears single-axis rotation freezes:
    // 20 (Y position, X rotation) becomes 4.
    SetConstraints(on ? (constraints_ | RigidbodyConstraints::FreezeRotation)
                      : (constraints_ & ~RigidbodyConstraints::FreezeRotation));
}

void Rigidbody::SetDrag(float drag) {
    // With 0 as the first argument, std::max turns NaN into 0 as well as negative values.
    drag_ = std::max(0.0f, drag);
    if (auto* w = World()) w->BodyChanged(this, false);
}

void Rigidbody::SetAngularDrag(float drag) {
    angularDrag_ = std::max(0.0f, drag);
    if (auto* w = World()) w->BodyChanged(this, false);
}

// The world is not told; the limit is read when spin is set or torque is added, so this call
// leaves the current spin alone.
void Rigidbody::SetMaxAngularVelocity(float v) { maxAngularVelocity_ = std::max(0.0f, v); }

// ---- velocity

Vector3 Rigidbody::Velocity() const {
    if (btRigidBody* b = BodyOf(this)) return FromBt(b->getLinearVelocity());
    return pendingVelocity;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    btRigidBody* b = BodyOf(this);
    if (!b) {
        pendingVelocity = v;
        return;
    }
    if (isKinematic_) return;
    // setLinearVelocity does not apply the linear factor itself, so axes with factor 0 are zeroed
    // here.
    const btVector3 nv = ToBt(v) * b->getLinearFactor();
    // Also wakes a moving body that is being stopped, but setting zero on a resting body lets it
    // sleep on.
    if (!nv.fuzzyZero() || !b->getLinearVelocity().fuzzyZero()) b->activate(true);
    b->setLinearVelocity(nv);
}

Vector3 Rigidbody::AngularVelocity() const {
    if (btRigidBody* b = BodyOf(this)) return FromBt(b->getAngularVelocity());
    return pendingAngularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    Vector3 cw = w;
    const float len = glm::length(cw);
    // Scales the whole vector so the axis of spin is kept: with a limit of 7, (0, 14, 0) becomes
    // (0, 7, 0). This comes before the body check, so the pending value is limited too.
    if (len > maxAngularVelocity_ && len > 0) cw *= maxAngularVelocity_ / len;
    btRigidBody* b = BodyOf(this);
    if (!b) {
        pendingAngularVelocity = cw;
        return;
    }
    if (isKinematic_) return;
    const btVector3 nw = ToBt(cw) * b->getAngularFactor();
    if (!nw.fuzzyZero()) b->activate(true);
    b->setAngularVelocity(nw);
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
    // Bullet wants the offset from the centre of mass in world axes and adds spin cross offset:
    // spin (0, 2, 0) at offset (1, 0, 0) adds (0, 0, -2).
    if (btRigidBody* b = BodyOf(this))
        return FromBt(b->getVelocityInLocalPoint(ToBt(worldPoint) - b->getCenterOfMassPosition()));
    return pendingVelocity + glm::cross(pendingAngularVelocity, worldPoint - WorldCenterOfMass());
}

// ---- pose

Vector3 Rigidbody::Position() const {
    if (btRigidBody* b = BodyOf(this)) {
        const btTransform& t = b->getWorldTransform();
        // Bullet's origin is the centre of mass, so the rotated offset is taken off to get the
        // object's position. Unrotated, origin (0, 5, 0) with offset (0, 1, 0) gives (0, 4, 0).
        return FromBt(t.getOrigin()) - FromBt(t.getRotation()) * data->com;
    }
    return transform->Position();
}

Quaternion Rigidbody::Rotation() const {
    if (btRigidBody* b = BodyOf(this)) return FromBt(b->getWorldTransform().getRotation());
    return transform->Rotation();
}

void Rigidbody::SetPosition(const Vector3& p) {
    // The transform is written first because TeleportBody is given only the body's data, not the
    // new position.
    transform->SetPosition(p);
    if (data && data->body && data->inWorld) PhysicsWorld::Current()->Internal().TeleportBody(data);
}

void Rigidbody::SetRotation(const Quaternion& q) {
    transform->SetRotation(q);
    if (data && data->body && data->inWorld) PhysicsWorld::Current()->Internal().TeleportBody(data);
}

void Rigidbody::MovePosition(const Vector3& p) {
    if (!data) {
        transform->SetPosition(p);
        return;
    }
    // Only records the target, and a second call before it is used replaces the first. Without
    // data the transform moves at once.
    data->hasMovePosition = true;
    data->movePosition = p;
}

void Rigidbody::MoveRotation(const Quaternion& q) {
    if (!data) {
        transform->SetRotation(q);
        return;
    }
    data->hasMoveRotation = true;
    data->moveRotation = glm::normalize(q);
}

// ---- forces

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    btRigidBody* b = BodyOf(this);
    if (isKinematic_) return;
    if (!b) {
        // With no body, only the modes that change velocity at once can be kept: an impulse of 10
        // on mass 2 adds 5. Force and Acceleration are dropped.
        if (mode == ForceMode::VelocityChange) pendingVelocity += force;
        else if (mode == ForceMode::Impulse) pendingVelocity += force / mass_;
        return;
    }
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: b->applyCentralForce(f); break;
        // Bullet divides force by mass, so multiplying by it first makes the result independent of
        // mass.
        case ForceMode::Acceleration: b->applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: b->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + f * b->getLinearFactor()); break;
    }
    // A sleeping body would not respond to the force, while a zero force should not wake it.
    if (!f.fuzzyZero()) b->activate(true);
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) { AddForce(transform->Rotation() * force, mode); }

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    btRigidBody* b = BodyOf(this);
    if (isKinematic_) return;
    if (!b) {
        // An impulse would need the inertia, which comes from the body, so only VelocityChange is
        // kept here, with the speed limit applied.
        if (mode == ForceMode::VelocityChange) SetAngularVelocity(pendingAngularVelocity + torque);
        return;
    }
    const btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force: b->applyTorque(t); break;
        case ForceMode::Acceleration: {
            // Torque that gives this angular acceleration: the world inertia times it.
            const btMatrix3x3& rot = b->getWorldTransform().getBasis();
            const btVector3 invI = b->getInvInertiaDiagLocal();
            btVector3 local = t * rot;  // into body axes
            // Dividing by the inverse inertia multiplies by the inertia: 3 with an inverse of 0.5
            // needs torque 6. An inverse of 0 means the axis cannot turn, so it gets no torque.
            for (int k = 0; k < 3; ++k) local[k] = invI[k] != 0 ? local[k] / invI[k] : 0;
            b->applyTorque(rot * local);
            break;
        }
        case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + t * b->getAngularFactor()); break;
    }
    // Impulse and VelocityChange alter the spin immediately, so the limit is enforced after the
    // switch. Plain torque is only accumulated for the next step.
    const btVector3 w = b->getAngularVelocity();
    if (w.length2() > maxAngularVelocity_ * maxAngularVelocity_) b->setAngularVelocity(w * (maxAngularVelocity_ / w.length()));
    if (!t.fuzzyZero()) b->activate(true);
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) { AddTorque(transform->Rotation() * torque, mode); }

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode) {
    btRigidBody* b = BodyOf(this);
    // Without a body the point is ignored and the force acts as if through the centre.
    if (isKinematic_ || !b) {
        AddForce(force, mode);
        return;
    }
    btVector3 f = ToBt(force);
    const btVector3 rel = ToBt(worldPoint) - b->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: b->applyForce(f, rel); break;
        case ForceMode::Acceleration: b->applyForce(f * mass_, rel); break;
        case ForceMode::Impulse: b->applyImpulse(f, rel); break;
        // Mass times the wanted velocity change is the impulse that produces it; the offset adds
        // spin as well.
        case ForceMode::VelocityChange: b->applyImpulse(f * mass_, rel); break;
    }
    if (!f.fuzzyZero()) b->activate(true);
}

// ---- sleep

void Rigidbody::Sleep() {
    if (btRigidBody* b = BodyOf(this); b && !isKinematic_) {
        // Velocities are cleared first, so the body does not resume its old motion when woken.
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->setActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::WakeUp() {
    if (btRigidBody* b = BodyOf(this); b && !isKinematic_) b->activate(true);
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* b = BodyOf(this);
    return b && !isKinematic_ && b->getActivationState() == ISLAND_SLEEPING;
}

// ---- mass distribution

Vector3 Rigidbody::CenterOfMass() const {
    if (!autoCenterOfMass) return customCenterOfMass;
    if (data) {
        const Vector3 s = transform->LossyScale();
        // The stored offset includes the object's scale, so it is divided out to give local units:
        // 2 at scale 2 gives 1. A zero scale axis gives 0.
        return Vector3(s.x != 0 ? data->com.x / s.x : 0, s.y != 0 ? data->com.y / s.y : 0, s.z != 0 ? data->com.z / s.z : 0);
    }
    return Vector3(0.0f);
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
    autoCenterOfMass = false;
    customCenterOfMass = local;
    if (auto* w = World()) w->BodyChanged(this, true);
}

void Rigidbody::ResetCenterOfMass() {
    // The custom value is kept but ignored while this flag is set.
    autoCenterOfMass = true;
    if (auto* w = World()) w->BodyChanged(this, true);
}

Vector3 Rigidbody::WorldCenterOfMass() const {
    if (btRigidBody* b = BodyOf(this)) return FromBt(b->getCenterOfMassPosition());
    // TransformPoint applies the scale again, which is why CenterOfMass() returns an unscaled
    // point.
    return transform->TransformPoint(CenterOfMass());
}

Vector3 Rigidbody::InertiaTensor() const {
    btRigidBody* b = BodyOf(this);
    if (!b) return Vector3(0.0f);
    const btVector3 inv = b->getInvInertiaDiagLocal();
    // Bullet stores the inverse, so 0.25 reads as 4. An axis with inverse 0 is reported as 0, not
    // infinity. Values are along the body's own axes.
    return Vector3(inv.x() != 0 ? 1 / inv.x() : 0, inv.y() != 0 ? 1 / inv.y() : 0, inv.z() != 0 ? 1 / inv.z() : 0);
}

std::vector<Collider*> Rigidbody::AttachedColliders() const {
    std::vector<Collider*> out;
    if (!data) return out;
    // Solid colliders come before triggers; the pointers are borrowed from the world's records.
    for (ColliderData* d : data->solids) out.push_back(d->collider);
    for (ColliderData* d : data->triggers) out.push_back(d->collider);
    return out;
}

}  // namespace engine
