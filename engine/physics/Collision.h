#pragma once
// What a behaviour is told when one of its colliders starts touching another solid
// collider: the other side, the contact points and the relative velocity.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include <vector>

namespace engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

struct ContactPoint {
    Vector3 point{0.0f};
    // Surface normal at the contact, pointing from the other collider towards this one.
    Vector3 normal{0.0f};
    float separation = 0;  // negative while penetrating
    Ref<Collider> thisCollider;
    Ref<Collider> otherCollider;
};

struct Collision {
    Ref<Collider> collider;      // the other collider
    Ref<Rigidbody> rigidbody;    // the other collider's body, empty when it is static
    Ref<GameObject> gameObject;  // the other collider's object
    Ref<Transform> transform;
    std::vector<ContactPoint> contacts;
    // Velocity of the other side minus this side's, just before the contact was resolved.
    Vector3 relativeVelocity{0.0f};
    // Total impulse applied to resolve the contact this step.
    Vector3 impulse{0.0f};

    int ContactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<size_t>(i)); }
};

}  // namespace engine
