/*
 * Answers ray, sweep and overlap queries against the current Bullet world. A query fetches the
 * world through QueryWorld, describes a segment or a temporary convex shape, and lets a collector
 * gather what Bullet reports. Filtering happens twice: ProxyMayPass rejects whole objects early,
 * then Accept judges the single collider that was hit. Bullet's hit fractions are turned into
 * distances by multiplying with the query length. Without a world, queries find nothing.
 */
#include "engine/physics/Physics.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsInternal.h"
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Rays and casts longer than this are cut to it (Bullet loses precision on huge spans).
constexpr float kMaxQueryDistance = 10000.0f;

// Sync runs before the world is handed out, so a query works on the state that call leaves behind.
// The pointer is borrowed from the current world, and null means there is none.
PhysicsWorld::Impl* QueryWorld() {
    PhysicsWorld* w = PhysicsWorld::Current();
    if (!w) return nullptr;
    PhysicsWorld::Impl& impl = w->Internal();
    impl.Sync(false);
    return &impl;
}

bool Accept(const Collider* c, int mask, QueryTriggerInteraction triggers) {
    // A collider without data isn't in the world and can't be hit.
    if (!c || !c->data) return false;
    // Reads the trigger flag in the world's record, not the collider's own field. Values other
    // than Ignore let triggers through.
    if (c->data->trigger && triggers == QueryTriggerInteraction::Ignore) return false;
    // The unsigned cast keeps the shift well defined for masks with bit 31 set, such as AllLayers.
    // A mask of 256 accepts just layer 8.
    return ((static_cast<uint32_t>(mask) >> c->gameObject->Layer()) & 1u) != 0;
}

// Cheap first cut in the broadphase: bodies are checked per collider later.
bool ProxyMayPass(const btBroadphaseProxy* proxy, int mask, QueryTriggerInteraction triggers) {
    const PhysicsHandle* h = HandleOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!h || !h->collides) return false;
    // With a single collider the full test can be made at once. Otherwise the handle's combined
    // layer bits merely tell whether a part might match, so a pass here is no promise of a hit;
    // triggers are left to Accept.
    if (h->collider) return Accept(h->collider, mask, triggers);
    return (h->layerBits & static_cast<uint32_t>(mask)) != 0;
}

// For a compound shape Bullet stores the child's index in m_triangleIndex, and ColliderOf uses it
// to find the collider that was hit. Simple shapes come without shape info, hence -1.
Collider* HitCollider(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info) {
    const PhysicsHandle* h = HandleOf(o);
    return PhysicsWorld::Impl::ColliderOf(h, info ? info->m_triangleIndex : -1);
}

void FillHit(RaycastHit& hit, Collider* c, const Vector3& point, const Vector3& normal, float distance, int triangle) {
    hit.point = point;
    hit.normal = math::Normalized(normal);
    hit.distance = distance;
    hit.collider = c;
    Rigidbody* rb = BodyOf(c);
    hit.rigidbody = rb;
    // A hit on part of a body reports the body's transform, even if the collider sits on a child
    // object; hit.collider still names the exact part.
    hit.transform = rb ? rb->transform : c->transform;
    hit.triangleIndex = triangle;
}

float QueryLength(float maxDistance) {
    // Written as a negated test so that NaN also ends up as 0, which callers treat as no query.
    // Infinity is cut to 10000.
    if (!(maxDistance > 0)) return 0;
    return std::min(maxDistance, kMaxQueryDistance);
}

// One hit before conversion: fraction runs from 0 at the ray's start to 1 at its end, normal is in
// world space, and triangle is -1 unless the collider is concave.
struct RayHitRecord {
    Collider* collider;
    btScalar fraction;
    btVector3 normal;
    int triangle;
};

// Collects hits along a ray: the closest only, or the closest per collider.
struct RayCollector final : btCollisionWorld::RayResultCallback {
    RayCollector(int mask, QueryTriggerInteraction t, bool all) : mask(mask), triggers(t), all(all) {
        // Triangles seen from behind are passed through, so a ray can leave a mesh without hitting
        // its back faces.
        m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return ProxyMayPass(proxy, mask, triggers); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = HitCollider(r.m_collisionObject, r.m_localShapeInfo);
        // The returned fraction tells Bullet how far along the ray it still needs to look. A
        // rejected collider must not shorten that, so the current limit goes back unchanged.
        if (!Accept(c, mask, triggers)) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // On a compound the same index names a child and not a triangle, so it is passed on for
        // concave colliders alone.
        const int tri = c->IsConcave() && r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        if (all) {
            // Bullet can report one collider several times, for instance once per mesh triangle.
            // Just the nearest report is kept, so the list has one entry per collider.
            auto it = std::find_if(hits.begin(), hits.end(), [c](const RayHitRecord& h) { return h.collider == c; });
            if (it == hits.end()) hits.push_back({c, r.m_hitFraction, n, tri});
            else if (r.m_hitFraction < it->fraction) *it = {c, r.m_hitFraction, n, tri};
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;  // keep going to the end of the ray
        }
        // In closest-only mode a nearer hit replaces the stored one and shortens the rest of the
        // search, so hits holds at most one entry.
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        hits.assign(1, {c, r.m_hitFraction, n, tri});
        return r.m_hitFraction;
    }
    int mask;
    QueryTriggerInteraction triggers;
    bool all;
    std::vector<RayHitRecord> hits;
};

// A ray that starts inside a solid reports the face it leaves through; such a hit
// (normal along the ray) is not a hit on the collider's surface, so it is dropped.
bool LeavesThrough(const RayHitRecord& h, const btVector3& dir) { return h.normal.dot(dir) > 0; }

std::vector<RaycastHit> RunRay(const Vector3& origin, const Vector3& direction, float maxDistance, int mask,
                               QueryTriggerInteraction triggers, bool all) {
    std::vector<RaycastHit> out;
    PhysicsWorld::Impl* w = QueryWorld();
    const float len = QueryLength(maxDistance);
    const Vector3 dir = math::Normalized(direction);
    if (!w || len <= 0 || glm::length(dir) == 0) return out;
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * len);
    // Collects all colliders even when the caller wants one hit: the nearest may be dropped by
    // LeavesThrough, and the next one is then needed.
    RayCollector cb(mask, triggers, true);
    w->world->rayTest(from, to, cb);
    const btVector3 bdir = ToBt(dir);
    // Bullet reports hits in no useful order, and both the early break and RaycastAll's results
    // depend on nearest first.
    std::sort(cb.hits.begin(), cb.hits.end(), [](const RayHitRecord& a, const RayHitRecord& b) { return a.fraction < b.fraction; });
    for (const RayHitRecord& h : cb.hits) {
        if (LeavesThrough(h, bdir)) continue;
        RaycastHit hit;
        // A fraction of 0.25 on a ray of length 40 is a distance of 10.
        const float d = static_cast<float>(h.fraction) * len;
        FillHit(hit, h.collider, origin + dir * d, FromBt(h.normal), d, h.triangle);
        out.push_back(hit);
        // Comes after the LeavesThrough test, so the single result is the nearest hit that
        // survived it.
        if (!all) break;
    }
    return out;
}

// ---- sweeps and overlaps

struct OverlapCollector final : btCollisionWorld::ContactResultCallback {
    OverlapCollector(const btCollisionObject* q, int mask, QueryTriggerInteraction t, bool firstOnly)
        : query(q), mask(mask), triggers(t), firstOnly(firstOnly) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Once something is found, further objects are turned away. The object being tested can
        // still add more colliders, so with firstOnly the list is good just for an empty or not
        // empty answer.
        if (firstOnly && !found.empty()) return false;
        return ProxyMayPass(proxy, mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet also reports points that are close but apart. Gaps up to 0.0001 count as
        // touching, larger ones don't.
        if (cp.getDistance() > 1e-4f) return 0;
        // Bullet may put the query object on either side of the pair, so the other side and its
        // matching index are worked out for each point.
        const bool otherIs1 = w0->getCollisionObject() == query;
        const btCollisionObject* o = otherIs1 ? w1->getCollisionObject() : w0->getCollisionObject();
        Collider* c = PhysicsWorld::Impl::ColliderOf(HandleOf(o), otherIs1 ? index1 : index0);
        // One collider can give many contact points; the search through found keeps it from being
        // listed twice.
        if (Accept(c, mask, triggers) && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        return 0;
    }
    const btCollisionObject* query;
    int mask;
    QueryTriggerInteraction triggers;
    bool firstOnly;
    std::vector<Collider*> found;
};

std::vector<Collider*> Overlap(PhysicsWorld::Impl* w, btConvexShape& shape, const btTransform& pose, int mask,
                               QueryTriggerInteraction triggers, bool firstOnly) {
    // This object is never added to the world; it exists to give contactTest a shape and a pose.
    // The shape is borrowed and must live until the call returns.
    btCollisionObject query;
    query.setCollisionShape(&shape);
    query.setWorldTransform(pose);
    OverlapCollector cb(&query, mask, triggers, firstOnly);
    w->world->contactTest(&query, cb);
    return cb.found;
}

struct SweepCollector final : btCollisionWorld::ConvexResultCallback {
    // skip is held by reference, so the caller's list has to outlive the collector.
    SweepCollector(int mask, QueryTriggerInteraction t, const std::vector<Collider*>& skip)
        : mask(mask), triggers(t), skip(skip) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return ProxyMayPass(proxy, mask, triggers); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        Collider* c = HitCollider(r.m_hitCollisionObject, r.m_localShapeInfo);
        // Skipped colliders must not shorten the sweep either, or they would hide what lies behind
        // them.
        if (!Accept(c, mask, triggers) || std::find(skip.begin(), skip.end(), c) != skip.end()) return m_closestHitFraction;
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        best = c;
        point = r.m_hitPointLocal;  // world space for sweeps
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
    int mask;
    QueryTriggerInteraction triggers;
    const std::vector<Collider*>& skip;
    Collider* best = nullptr;
    btVector3 point{0, 0, 0}, normal{0, 0, 0};
};

bool Sweep(btConvexShape& shape, const btQuaternion& rot, const Vector3& origin, const Vector3& direction,
           RaycastHit& hit, float maxDistance, int mask, QueryTriggerInteraction triggers) {
    PhysicsWorld::Impl* w = QueryWorld();
    const float len = QueryLength(maxDistance);
    const Vector3 dir = math::Normalized(direction);
    if (!w || len <= 0 || glm::length(dir) == 0) return false;
    // Both ends share one rotation, so the shape slides without turning.
    const btTransform from(rot, ToBt(origin)), to(rot, ToBt(origin + dir * len));
    // What the shape already overlaps where it starts is not hit by the sweep.
    const std::vector<Collider*> skip = Overlap(w, shape, from, mask, triggers, false);
    SweepCollector cb(mask, triggers, skip);
    w->world->convexSweepTest(&shape, from, to, cb, 0);
    if (!cb.best) return false;
    // Distance is how far the shape's centre travels, not how far away the hit point is: a sphere
    // of radius 1 facing a wall 10 units off reports about 9.
    const float d = static_cast<float>(cb.m_closestHitFraction) * len;
    // Sweeps give no triangle, hence -1. On a miss this isn't reached and the caller's hit stays
    // as it was.
    FillHit(hit, cb.best, FromBt(cb.point), FromBt(cb.normal), d, -1);
    return true;
}

bool ValidRadius(float r, const char* what) {
    // The first test turns away zero, negative and NaN values, the second infinity.
    if (r > 0 && std::isfinite(r)) return true;
    Log::Error("Physics.{}: radius {} must be above 0", what, r);
    return false;
}

// Places Bullet's Y-aligned capsule so that its end sphere centres fall on p1 and p2. For (0, 1,
// 0) and (0, 5, 0) the middle is (0, 3, 0) and halfHeight is 2; callers pass twice that as the
// height, which in Bullet leaves out the caps.
btTransform CapsulePose(const Vector3& p1, const Vector3& p2, float& halfHeight) {
    const Vector3 axis = p2 - p1;
    halfHeight = glm::length(axis) * 0.5f;
    Quaternion q = math::Identity();
    // glm::rotation needs unit vectors. When the points coincide there is no direction to divide
    // out, so the rotation stays identity and the capsule is in effect a sphere.
    if (halfHeight > 1e-6f) q = glm::rotation(Vector3(0, 1, 0), axis / (halfHeight * 2));
    return btTransform(ToBt(q), ToBt((p1 + p2) * 0.5f));
}

}  // namespace

// ---------------------------------------------------------------- public

Vector3 Physics::Gravity() {
    PhysicsWorld* w = PhysicsWorld::Current();
    // Without a world callers get this default, pointing down Y.
    return w ? w->Gravity() : Vector3(0.0f, -9.81f, 0.0f);
}

void Physics::SetGravity(const Vector3& g) {
    // Without a world the value is dropped, not kept for a later one.
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->SetGravity(g);
}

void Physics::SyncTransforms() {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->SyncTransforms();
}

// Tries the cheaper closest-only search first. That collector throws away farther hits, so if the
// nearest turns out to be an exit face, a second pass through RunRay is needed to find what lies
// beyond. On a false result hit is left untouched.
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    PhysicsWorld::Impl* w = QueryWorld();
    const float len = QueryLength(maxDistance);
    const Vector3 dir = math::Normalized(direction);
    if (!w || len <= 0 || glm::length(dir) == 0) return false;
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * len);
    RayCollector cb(layerMask, triggers, false);
    w->world->rayTest(from, to, cb);
    if (cb.hits.empty()) return false;
    if (LeavesThrough(cb.hits[0], ToBt(dir))) {
        // Started inside that collider: look again past it for the first real surface.
        std::vector<RaycastHit> all = RunRay(origin, direction, maxDistance, layerMask, triggers, false);
        if (all.empty()) return false;
        hit = all[0];
        return true;
    }
    const float d = static_cast<float>(cb.hits[0].fraction) * len;
    FillHit(hit, cb.hits[0].collider, origin + dir * d, FromBt(cb.hits[0].normal), d, cb.hits[0].triangle);
    return true;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction triggers) {
    return RunRay(origin, direction, maxDistance, layerMask, triggers, true);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, int layerMask,
                       QueryTriggerInteraction triggers) {
    const float len = glm::length(end - start);
    // Two equal points give no direction to cast in, so this is a miss even inside a collider.
    if (len <= 0) return false;
    // Raycast normalises the direction, so the segment's length goes in separately and ends the
    // ray at end. From (0, 0, 0) to (0, 0, 5), a hit at fraction 0.4 has distance 2.
    return Raycast(start, end - start, hit, len, layerMask, triggers);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, int layerMask, QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Linecast(start, end, hit, layerMask, triggers);
}

bool Physics::SweepPoint(const Vector3& from, const Vector3& to, int layerMask, RaycastHit& hit) {
    // Passes Ignore, so triggers between the two points don't count as hits.
    return Linecast(from, to, hit, layerMask, QueryTriggerInteraction::Ignore);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
    // Checked before the shape is built, so a bad radius is logged and never reaches Bullet.
    if (!ValidRadius(radius, "SphereCast")) return false;
    btSphereShape shape(radius);
    return Sweep(shape, btQuaternion::getIdentity(), origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                         int layerMask, QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return SphereCast(origin, radius, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                          RaycastHit& hit, float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
    if (!ValidRadius(radius, "CapsuleCast")) return false;
    float half;
    const btTransform pose = CapsulePose(point1, point2, half);
    btCapsuleShape shape(radius, half * 2);
    // The capsule is swept by its middle, so hit.distance is the travel of the midpoint between
    // point1 and point2.
    return Sweep(shape, pose.getRotation(), FromBt(pose.getOrigin()), direction, hit, maxDistance, layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
    PhysicsWorld::Impl* w = QueryWorld();
    // The world is tested first, so without one a bad radius isn't logged.
    if (!w || !ValidRadius(radius, "OverlapSphere")) return {};
    btSphereShape shape(radius);
    return Overlap(w, shape, btTransform(btQuaternion::getIdentity(), ToBt(center)), layerMask, triggers, false);
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation, int layerMask,
                                           QueryTriggerInteraction triggers) {
    PhysicsWorld::Impl* w = QueryWorld();
    if (!w) return {};
    // Signs are dropped and flat sides get a half size of at least 0.0001, so a zero extent works
    // as a very thin box instead of being an error.
    btBoxShape shape(ToBt(glm::max(glm::abs(halfExtents), Vector3(1e-4f))));
    // Bullet's usual margin could be larger than such a thin box, so it is set to 0.
    shape.setMargin(0);
    return Overlap(w, shape, ToBt(center, orientation), layerMask, triggers, false);
}

std::vector<Collider*> Physics::OverlapCapsule(const Vector3& point1, const Vector3& point2, float radius,
                                               int layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld::Impl* w = QueryWorld();
    if (!w || !ValidRadius(radius, "OverlapCapsule")) return {};
    float half;
    const btTransform pose = CapsulePose(point1, point2, half);
    btCapsuleShape shape(radius, half * 2);
    return Overlap(w, shape, pose, layerMask, triggers, false);
}

bool Physics::CheckSphere(const Vector3& center, float radius, int layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld::Impl* w = QueryWorld();
    if (!w || !ValidRadius(radius, "CheckSphere")) return false;
    btSphereShape shape(radius);
    // Passing true for firstOnly lets the search stop looking at new objects after the first
    // match, which makes this cheaper than OverlapSphere when the colliders themselves aren't
    // needed.
    return !Overlap(w, shape, btTransform(btQuaternion::getIdentity(), ToBt(center)), layerMask, triggers, true).empty();
}

bool Physics::CheckBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation, int layerMask,
                       QueryTriggerInteraction triggers) {
    PhysicsWorld::Impl* w = QueryWorld();
    if (!w) return false;
    // Same box rules as OverlapBox, so both agree on what a given box touches.
    btBoxShape shape(ToBt(glm::max(glm::abs(halfExtents), Vector3(1e-4f))));
    shape.setMargin(0);
    return !Overlap(w, shape, ToBt(center, orientation), layerMask, triggers, true).empty();
}

bool Physics::CheckCapsule(const Vector3& point1, const Vector3& point2, float radius, int layerMask,
                           QueryTriggerInteraction triggers) {
    PhysicsWorld::Impl* w = QueryWorld();
    if (!w || !ValidRadius(radius, "CheckCapsule")) return false;
    float half;
    const btTransform pose = CapsulePose(point1, point2, half);
    btCapsuleShape shape(radius, half * 2);
    // The pose already holds the capsule's middle and tilt, and shape and pose just need to last
    // for this call. If both points coincide, the test matches CheckSphere at that point.
    return !Overlap(w, shape, pose, layerMask, triggers, true).empty();
}

}  // namespace engine
