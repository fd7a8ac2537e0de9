#pragma once
// Physics: scene queries (rays, sphere and capsule casts, overlaps) against the colliders
// of the current engine's physics world, and the world's gravity. Layer masks filter by
// the collider's object layer; trigger colliders are skipped unless asked for. Queries
// see colliders as of the last physics step (or the last SyncTransforms call).
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/physics/Layers.h"
#include <limits>
#include <vector>

namespace engine {

class Collider;
class Rigidbody;
class Transform;

enum class QueryTriggerInteraction { Ignore = 0, Collide = 1 };

struct RaycastHit {
    Vector3 point{0.0f};
    Vector3 normal{0.0f};
    float distance = 0;
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;  // the collider's body, empty for static colliders
    Ref<Transform> transform;  // the body's transform, else the collider's
    int triangleIndex = -1;    // for mesh colliders
};

class Physics {
public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static Vector3 Gravity();
    static void SetGravity(const Vector3& g);

    // Closest hit along the ray within maxDistance. A collider that contains the origin
    // is not hit. `direction` need not be normalised (a zero direction hits nothing).
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Infinity,
                        int layerMask = LayerMask::AllLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = LayerMask::AllLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    // Every collider the ray crosses, nearest first, one hit each.
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = Infinity, int layerMask = LayerMask::AllLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    // The segment from `start` to `end`.
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                         int layerMask = LayerMask::AllLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static bool Linecast(const Vector3& start, const Vector3& end, int layerMask = LayerMask::AllLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    // First solid hit of a moving point (particles): the segment from `from` to `to`.
    static bool SweepPoint(const Vector3& from, const Vector3& to, int layerMask, RaycastHit& hit);

    // A sphere swept from `origin` along `direction`. Colliders the sphere already overlaps
    // at the start are not hit. `hit.point` is the contact point on the surface.
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = Infinity, int layerMask = LayerMask::AllLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction,
                           float maxDistance = Infinity, int layerMask = LayerMask::AllLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    // A capsule between the centres of its two end spheres, swept like SphereCast.
    static bool CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                            RaycastHit& hit, float maxDistance = Infinity, int layerMask = LayerMask::AllLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

    // Colliders touching or inside the volume.
    static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                                int layerMask = LayerMask::AllLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static std::vector<Collider*> OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                             const Quaternion& orientation = Quaternion(1, 0, 0, 0),
                                             int layerMask = LayerMask::AllLayers,
                                             QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static std::vector<Collider*> OverlapCapsule(const Vector3& point1, const Vector3& point2, float radius,
                                                 int layerMask = LayerMask::AllLayers,
                                                 QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static bool CheckSphere(const Vector3& center, float radius, int layerMask = LayerMask::AllLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static bool CheckBox(const Vector3& center, const Vector3& halfExtents,
                         const Quaternion& orientation = Quaternion(1, 0, 0, 0), int layerMask = LayerMask::AllLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static bool CheckCapsule(const Vector3& point1, const Vector3& point2, float radius,
                             int layerMask = LayerMask::AllLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

    // Pushes every transform change to the physics world now (the step does this itself).
    static void SyncTransforms();

    // Layer collision matrix shortcuts (see LayerMask).
    static void IgnoreLayerCollision(int a, int b, bool ignore = true) { LayerMask::IgnoreLayerCollision(a, b, ignore); }
    static bool GetIgnoreLayerCollision(int a, int b) { return LayerMask::GetIgnoreLayerCollision(a, b); }
};

}  // namespace engine
