/*
 * Runs the Bullet simulation behind the engine's colliders and rigidbodies, and turns its contacts
 * into enter, stay and exit callbacks. Component changes mostly set flags (pending, dirty,
 * anyPending), and Sync later builds flagged colliders, then merged static areas, then bodies,
 * because a body's compound needs the finished shapes of its colliders. A step syncs, applies
 * requested moves, lets Bullet simulate, writes poses back to transforms, compares the contacts
 * with the pair table and delivers the events last. A PhysicsHandle in each Bullet object's user
 * pointer leads from a contact back to the collider, and its masks decide who may touch. Poses
 * cross between transform origin and centre of mass on the way in and out, and the recorded
 * transform versions keep the simulation's own writes from being taken for outside moves.
 */
#include "engine/physics/PhysicsWorld.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsInternal.h"
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <algorithm>
#include <cmath>
#include <deque>

namespace engine {

namespace {

// The world constructed last, not owned. The destructor clears it only if it still points to the
// world being destroyed, so an older world can go without hiding a newer one.
PhysicsWorld* g_world = nullptr;

// The flag exists for the side effect of its initialiser: during static initialisation the lambda
// registers a factory that gives an engine its PhysicsWorld.
[[maybe_unused]] const bool g_registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<PhysicsWorld>()); });
    return true;
}();

// Trigger pairs keep overlapping while they are within this distance, so a collider
// resting on a trigger's face does not flicker in and out.
constexpr float kTriggerKeepDistance = 0.01f;
// Solid pairs start touching within this distance (Bullet keeps points up to 0.02 m).
constexpr float kContactDistance = 0.01f;

// The one pair rule, asked by the broadphase filter and again by the dispatcher. The order of the
// tests matters: a trigger is accepted before the dynamic test, so it also pairs with static and
// kinematic colliders, while two solids need at least one dynamic body. The layer test must pass
// in both directions.
bool ShouldCollide(const PhysicsHandle* h0, const PhysicsHandle* h1) {
    if (!h0 || !h1 || !h0->collides || !h1->collides) return false;
    if (h0->body && h0->body == h1->body) return false;
    // Handles of merged areas have no owner, so two areas compare equal here and are rejected.
    // Whether a child of an area shares a game object with the other collider is checked per
    // contact in ComputeContacts.
    if (h0->owner == h1->owner) return false;
    if ((h0->collideMask & h1->layerBits) == 0 || (h1->collideMask & h0->layerBits) == 0) return false;
    if (h0->trigger && h1->trigger) return false;
    if (h0->trigger || h1->trigger) return true;
    return h0->dynamic || h1->dynamic;
}

// Two colliders' instance ids, the lower first.
uint64_t PairKey(uint64_t x, uint64_t y) {
    // Sorting first makes the key independent of argument order: (7, 3) and (3, 7) both give 3 in
    // the upper half and 7 in the lower. Both ids must fit in 32 bits or the halves would overlap.
    if (x > y) std::swap(x, y);
    return (x << 32) | y;
}

// Consulted when the broadphase is about to create a pair. A pair refused here is not looked at
// again while the bounds merely go on overlapping, so a change of masks takes effect only once the
// object has been taken out and added again (see ReaddObject and Sync).
struct LayerFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        return ShouldCollide(HandleOf(static_cast<btCollisionObject*>(p0->m_clientObject)),
                             HandleOf(static_cast<btCollisionObject*>(p1->m_clientObject)));
    }
};

}  // namespace

// The dispatcher applies our pair rules in the narrowphase as well, skips pairs of
// resting objects neither of which moved (their manifold stays as it was), and drops
// contact points between colliders of one body that sit on layers that must not touch.
class PhysicsDispatcher final : public btCollisionDispatcher {
public:
    explicit PhysicsDispatcher(btCollisionConfiguration* cfg, PhysicsWorld::Impl* w) : btCollisionDispatcher(cfg), world(w) {
        setNearCallback(&NearCallback);
    }
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        // A query's own object has no handle: it meets whatever its callback lets through
        // (child shapes of a merged area ask here before making their contact manifold).
        if (!HandleOf(a) || !HandleOf(b)) return true;
        return ShouldCollide(HandleOf(a), HandleOf(b));
    }

    // Called by Bullet for each overlapping pair in the narrowphase. It may skip the pair, else it
    // runs Bullet's own collision test and then prunes points by layer for bodies whose colliders
    // sit on several layers.
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& disp, const btDispatcherInfo& info) {
        auto& self = static_cast<PhysicsDispatcher&>(disp);
        auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        PhysicsHandle* h0 = HandleOf(o0);
        PhysicsHandle* h1 = HandleOf(o1);
        const uint64_t step = self.world->currentStep;
        // A pair without an algorithm is new and must be tested once. After that, two resting
        // objects keep their old manifold until one of them is marked for this step, so code that
        // changes the pose, shape or layer of a resting object must call MarkMoved or its contacts
        // stay stale.
        if (pair.m_algorithm && !o0->isActive() && !o1->isActive() && h0 && h1 && h0->movedStep != step &&
            h1->movedStep != step)
            return;
        btCollisionDispatcher::defaultNearCallback(pair, disp, info);
        // A mixed body's masks are the union over its colliders, so the pair test lets too much
        // through. With colliders on layers 3 and 5, where only 5 ignores layer 8, the body still
        // pairs with layer 8, and the points made by the layer 5 collider are taken out here,
        // before the solver sees them.
        if (pair.m_algorithm && h0 && h1 && (h0->mixedLayers || h1->mixedLayers)) {
            btManifoldArray manifolds;
            pair.m_algorithm->getAllContactManifolds(manifolds);
            for (int m = 0; m < manifolds.size(); ++m) {
                btPersistentManifold* man = manifolds[m];
                // The handles are read from the manifold and not from the pair, because the
                // manifold may hold the two bodies in the other order and its point indices follow
                // its own order.
                const PhysicsHandle* m0 = HandleOf(man->getBody0());
                const PhysicsHandle* m1 = HandleOf(man->getBody1());
                // Walked backwards because removing a point moves the last one into its place;
                // going forwards would skip the moved point.
                for (int i = man->getNumContacts() - 1; i >= 0; --i) {
                    const btManifoldPoint& p = man->getContactPoint(i);
                    Collider* c0 = PhysicsWorld::Impl::ColliderOf(m0, p.m_index0);
                    Collider* c1 = PhysicsWorld::Impl::ColliderOf(m1, p.m_index1);
                    if (c0 && c1 && LayerMask::GetIgnoreLayerCollision(c0->gameObject->Layer(), c1->gameObject->Layer()))
                        man->removeContactPoint(i);
                }
            }
        }
    }

    PhysicsWorld::Impl* world;
};

// ---------------------------------------------------------------- materials

float CombineMaterial(float a, float b, MaterialCombine ra, MaterialCombine rb) {
    // The greater enumerator wins, so the order of MaterialCombine's values is their priority.
    // Each formula is symmetric, so it does not matter which collider comes first: 0.2 and 0.6
    // give 0.12 when multiplied and 0.4 when averaged.
    switch (std::max(ra, rb)) {
        case MaterialCombine::Minimum: return std::min(a, b);
        case MaterialCombine::Multiply: return a * b;
        case MaterialCombine::Maximum: return std::max(a, b);
        case MaterialCombine::Average:
        default: return (a + b) * 0.5f;
    }
}

namespace {
// Bullet calls this as a contact point is added for objects with the custom material flag. A
// Bullet object holds a single friction and bounciness, but a compound may carry colliders of
// different materials, so the values are recombined from the two colliders that really touch.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                  const btCollisionObjectWrapper* w1, int, int index1) {
    Collider* c0 = PhysicsWorld::Impl::ColliderOf(HandleOf(w0->getCollisionObject()), index0);
    Collider* c1 = PhysicsWorld::Impl::ColliderOf(HandleOf(w1->getCollisionObject()), index1);
    if (c0 && c1) {
        cp.m_combinedFriction = CombineMaterial(c0->Friction(), c1->Friction(), c0->FrictionCombine(), c1->FrictionCombine());
        cp.m_combinedRestitution =
            CombineMaterial(c0->Bounciness(), c1->Bounciness(), c0->BounceCombine(), c1->BounceCombine());
    }
    return true;
}
}  // namespace

// ---------------------------------------------------------------- impl

PhysicsWorld::Impl::Impl() {
    // The world keeps raw pointers to the dispatcher, broadphase, solver and configuration, so
    // these are created first and must outlive it.
    dispatcher = std::make_unique<PhysicsDispatcher>(&config, this);
    broadphase = std::make_unique<btDbvtBroadphase>();
    filter = std::make_unique<LayerFilter>();
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), &solver, &config);
    world->setGravity(ToBt(gravity));
    // Static objects are not re-bounded every step; we update an object's bounds when it moves.
    world->setForceUpdateAllAabbs(false);
    // The fixed set's tree is rebuilt whole after a batch of areas (below), not reworked a
    // percentage of its leaves every step: that work grew with the amount of static geometry.
    broadphase->m_fupdates = 0;
    // This hook is a global of Bullet, shared by all worlds in the process. That works because
    // ContactAdded finds what it needs through the objects' handles and keeps no state of its own.
    gContactAddedCallback = &ContactAdded;
    matrixVersion = LayerMask::MatrixVersion();
}

// Objects leave the Bullet world while the dispatcher and pair cache they are registered with
// still exist. The data pointers are then cleared, so components that outlive the world count as
// unregistered and can be added to another one.
PhysicsWorld::Impl::~Impl() {
    for (auto& b : bodies)
        if (b->inWorld) world->removeRigidBody(b->body.get());
    for (auto& c : colliders)
        if (c->inWorld) world->removeCollisionObject(c->object.get());
    for (auto& [key, a] : areas)
        if (a->inWorld) RemoveArea(a.get());
    for (auto& b : bodies) b->rb->data = nullptr;
    for (auto& c : colliders) c->collider->data = nullptr;
    // Released by hand because members are destroyed in reverse order of declaration: the
    // colliders, bodies and areas, with their shapes, would otherwise be freed while the Bullet
    // world is still alive.
    world.reset();
}

Collider* PhysicsWorld::Impl::ColliderOf(const PhysicsHandle* h, int childIndex) {
    const ColliderData* d = DataOf(h, childIndex);
    return d ? d->collider : nullptr;
}

// Resolves a contact to a collider by the kind of object. A collider's own object ignores the
// index, and an area or body uses it as the place in its child list, which is why those lists must
// stay in compound order. Null means no collider can be named, as for a body with only its
// placeholder shape.
ColliderData* PhysicsWorld::Impl::DataOf(const PhysicsHandle* h, int childIndex) {
    if (!h) return nullptr;
    if (h->collider) return h->data;
    if (h->area) {
        const auto& c = h->area->children;
        return childIndex >= 0 && childIndex < static_cast<int>(c.size()) ? c[childIndex] : nullptr;
    }
    if (!h->body) return nullptr;
    const auto& s = h->body->solids;
    if (childIndex >= 0 && childIndex < static_cast<int>(s.size())) return s[childIndex];
    // An index that names no child, such as -1, is still unambiguous when the body has a single
    // collider.
    return s.size() == 1 ? s[0] : nullptr;
}

// The walk starts at the collider's own object. A null result makes the collider static.
RigidbodyData* PhysicsWorld::Impl::FindBody(Collider* c) const {
    // The nearest body up the hierarchy that is in the world; a body being removed is
    // skipped so its colliders fall through to the next one (or become static).
    for (const Transform* t = c->transform; t; t = t->Parent())
        if (auto* rb = t->gameObject->GetComponent<Rigidbody>())
            if (rb->data) return rb->data;
    return nullptr;
}

// Whether a collider now belongs to another body than the one it was built with. The walk
// up the hierarchy is only made again after a body came or went or a parent changed.
bool PhysicsWorld::Impl::BodyMoved(ColliderData* d) {
    // The two stamps are stored before the answer is worked out, so a true result is reported once
    // for a given state of bodies and hierarchy. The caller has to act on it at once, as
    // PollCollider does by marking the collider for rebuilding.
    const uint64_t hierarchy = GameObject::HierarchyEpoch();
    if (d->bodyCheckBodies == bodiesVersion && d->bodyCheckHierarchy == hierarchy) return false;
    d->bodyCheckBodies = bodiesVersion;
    d->bodyCheckHierarchy = hierarchy;
    return FindBody(d->collider) != d->body;
}

btTransform PhysicsWorld::Impl::BodyPose(const Rigidbody* rb) const {
    return ToBt(rb->transform->Position(), rb->transform->Rotation());
}

// The collider's centre is scaled, then rotated, then moved: centre (1, 0, 0) with scale 2 on an
// unrotated object at (5, 0, 0) lands at (7, 0, 0). The pose itself carries no scale, since the
// shape was created with it.
btTransform PhysicsWorld::Impl::ColliderPose(Collider* c, const Vector3& scale) const {
    const Transform* t = c->transform;
    const Quaternion r = t->Rotation();
    return ToBt(t->Position() + r * (c->Center() * scale), r);
}

void PhysicsWorld::Impl::AddObject(btCollisionObject* o) {
    // Group and mask are left wide open because the pair cache asks LayerFilter instead of
    // comparing them.
    world->addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // Resting like Bullet's own static bodies: skipped by the per-step bounds update.
    o->setActivationState(ISLAND_SLEEPING);
}

// Sleeping neighbours are found through their contact manifolds, and those vanish with the object,
// so the waking has to come first.
void PhysicsWorld::Impl::RemoveObject(btCollisionObject* o) {
    WakeTouching(o);
    world->removeCollisionObject(o);
}

// A merged area lives in the broadphase only, outside the world's object list: Bullet's
// per-step passes (bounds, kinematic state, islands) walk that list, and an area never
// takes part in them, so static geometry adds nothing to a step it does not touch.
void PhysicsWorld::Impl::AddArea(StaticArea* a) {
    // Creates by hand the broadphase proxy that adding the object to the world would have made.
    // The object itself is the proxy's client, which is how LayerFilter and NearCallback get back
    // to the area's handle.
    btCollisionObject* o = a->object.get();
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    o->setBroadphaseHandle(broadphase->createProxy(lo, hi, o->getCollisionShape()->getShapeType(), o,
                                                   btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter,
                                                   dispatcher.get()));
    o->setActivationState(ISLAND_SLEEPING);
    a->inWorld = true;
    ++areasAdded;
}

// Undoes AddArea. The StaticArea with its compound stays in the map, so it can be added again
// later, as Sync does after a change of the layer matrix.
void PhysicsWorld::Impl::RemoveArea(StaticArea* a) {
    btCollisionObject* o = a->object.get();
    WakeTouching(o);
    if (btBroadphaseProxy* bp = o->getBroadphaseHandle()) {
        // Cleaning the pairs frees their algorithms and manifolds, which still refer to this
        // object, so it comes before the proxy is destroyed.
        broadphase->getOverlappingPairCache()->cleanProxyFromPairs(bp, dispatcher.get());
        broadphase->destroyProxy(bp, dispatcher.get());
        o->setBroadphaseHandle(nullptr);
    }
    a->inWorld = false;
}

void PhysicsWorld::Impl::WakeTouching(const btCollisionObject* o) {
    // Bullet leaves a sleeping body where it was when its support moves or goes away.
    const int n = dispatcher->getNumManifolds();
    // Walks all manifolds of the world, so the cost grows with the number of contacts and not with
    // the object's neighbours. Bodies whose bounds overlap without a contact point are left
    // asleep.
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* other = m->getBody0() == o ? m->getBody1() : m->getBody1() == o ? m->getBody0() : nullptr;
        if (other && !other->isStaticOrKinematicObject() && m->getNumContacts() > 0)
            const_cast<btCollisionObject*>(other)->activate(true);
    }
}

// Removing and adding makes the broadphase pair the object afresh with its current masks. It does
// nothing for colliders merged into an area or joined to a body, since those have no object of
// their own in the world.
void PhysicsWorld::Impl::ReaddObject(ColliderData* d) {
    if (!d->inWorld) return;
    RemoveObject(d->object.get());
    AddObject(d->object.get());
    MarkMoved(d->handle, false);
}

// ---- colliders

void PhysicsWorld::Impl::AddCollider(Collider* c) {
    // Only registers the collider, and a second call is ignored. Its shape and object are made in
    // the next Sync, so several changes before that cost one build.
    if (c->data) return;
    auto d = std::make_unique<ColliderData>();
    d->collider = c;
    d->self = c;
    d->index = colliders.size();
    c->data = d.get();
    WatchCollider(d.get());
    colliders.push_back(std::move(d));
    anyPending = true;
}

// Ends the collider's pairs while it is still registered, so the exit callbacks see a complete
// collider, and then frees its Bullet side. Those callbacks may run arbitrary behaviour code,
// hence the second look at c->data.
void PhysicsWorld::Impl::RemoveCollider(Collider* c) {
    ColliderData* d = c->data;
    if (!d) return;
    if (d->pairCount > 0) DropPairs(d, true);
    d = c->data;  // a callback above may not remove it twice, but be safe
    if (!d) return;
    Detach(d);
    UnwatchCollider(d);
    const size_t i = d->index;
    c->data = nullptr;
    // The last entry fills the gap and takes over its index: removing place 2 of 5 moves entry 4
    // to place 2. The test avoids moving an entry onto itself when the removed one is the last.
    if (i != colliders.size() - 1) {
        colliders[i] = std::move(colliders.back());
        colliders[i]->index = i;
    }
    colliders.pop_back();
}

// Takes the collider out of whichever home Build gave it: a merged area, its own object or a body.
// It keeps the shape, which the caller replaces or frees afterwards, and is harmless on a collider
// that was not built yet.
void PhysicsWorld::Impl::Detach(ColliderData* d) {
    if (d->area) RemoveFromArea(d);
    if (d->inWorld) {
        RemoveObject(d->object.get());
        d->inWorld = false;
    }
    if (RigidbodyData* b = d->body) {
        auto drop = [d](std::vector<ColliderData*>& v) { v.erase(std::remove(v.begin(), v.end(), d), v.end()); };
        // A child index of zero or more marks a solid part of the compound, and -1 marks a trigger
        // that merely follows the body.
        if (d->childIndex >= 0) {
            drop(b->solids);
            // The compound must not keep a shape the collider is about to free.
            if (b->compound && d->shape) b->compound->removeChildShape(d->shape.get());
            // Erasing a solid leaves the child indices of those after it out of step until
            // RebuildBody numbers them again. The dirty flag also keeps PollCollider from using
            // them meanwhile.
            b->dirty = true;
            anyPending = true;
        } else {
            drop(b->triggers);
        }
    }
    d->body = nullptr;
    d->childIndex = -1;
    d->receiversEpoch = ~0ull;  // its body's object may change
}

// Builds a collider from scratch out of its component. Detach comes first because the old shape is
// freed below and no compound may still point to it, and the versions are recorded so that later
// polls notice just the changes made after this build.
void PhysicsWorld::Impl::Build(ColliderData* d) {
    Collider* c = d->collider;
    Detach(d);
    d->pending = false;
    const Vector3 scale = c->transform->LossyScale();
    d->seenScale = scale;
    d->seenVersion = c->transform->WorldVersion();
    d->seenLayerVersion = c->gameObject->layerVersion;
    // The old object goes before the shape it points to is replaced.
    d->object.reset();
    d->shape = c->CreateShape(scale);
    // Without a shape the collider stays registered but takes no part in the simulation. It is no
    // longer pending, so it is tried again only after another change marks it.
    if (!d->shape) return;
    d->trigger = c->IsTrigger();
    RigidbodyData* b = FindBody(c);
    d->body = b;

    PhysicsHandle& h = d->handle;
    h = PhysicsHandle{};
    h.collider = c;
    h.data = d;
    h.id = c->InstanceId();
    // Set for solids and triggers alike. ShouldCollide compares it, so a trigger carried by a body
    // does not report that same body.
    h.body = b;
    h.owner = c->gameObject;
    h.trigger = d->trigger;
    const int layer = c->gameObject->Layer();
    h.layerBits = 1u << layer;
    h.collideMask = LayerMask::CollisionMaskOf(layer);

    // Three homes are possible: a static box that may merge joins an area, other static colliders
    // and all triggers get their own object, and a solid with a body becomes a child of that
    // body's compound.
    if (!b && MayMerge(d)) {
        AddToArea(d, ColliderPose(c, scale));
    } else if (!b || d->trigger) {
        d->object = std::make_unique<btCollisionObject>();
        d->object->setCollisionShape(d->shape.get());
        d->object->setUserPointer(&h);
        // A trigger is a static object even when it follows a moving body; PullBody and Step carry
        // it along. With the no-response flag Bullet still finds its contacts but the solver
        // applies no force for them.
        int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        if (d->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        d->object->setCollisionFlags(flags);
        d->object->setFriction(c->Friction());
        d->object->setRestitution(c->Bounciness());
        d->object->setWorldTransform(ColliderPose(c, scale));
        AddObject(d->object.get());
        d->inWorld = true;
        MarkMoved(h, false);
        if (b) b->triggers.push_back(d);
    } else {
        if (c->IsConcave() && !b->rb->IsKinematic())
            Log::Warning("MeshCollider on '{}': a triangle mesh only collides with convex shapes when its body moves",
                         c->gameObject->name);
        d->childIndex = static_cast<int>(b->solids.size());
        b->solids.push_back(d);
        // The compound is not touched here. Sync rebuilds bodies after all colliders, so a body
        // that gains ten colliders at once is rebuilt a single time.
        b->dirty = true;
    }
}

// ---- bodies

void PhysicsWorld::Impl::AddBody(Rigidbody* rb) {
    // Creates the bookkeeping only; the Bullet body is made by RebuildBody in the next Sync.
    // rb->data has to be set before the colliders are looked through, because FindBody skips
    // bodies without it.
    if (rb->data) return;
    auto b = std::make_unique<RigidbodyData>();
    b->rb = rb;
    b->index = bodies.size();
    rb->data = b.get();
    ++bodiesVersion;
    RigidbodyData* raw = b.get();
    bodies.push_back(std::move(b));
    anyPending = true;
    // Colliders below that now belong to this body move over to it.
    for (Collider* c : rb->gameObject->GetComponentsInChildren<Collider>())
        if (ColliderData* d = c->data)
            if (FindBody(c) == raw && d->body != raw) d->pending = true;
}

// Lets go of the colliders and marks them for rebuilding, so the next Sync attaches them to a body
// further up or makes them static. The list is a copy because Detach erases from the body's own
// lists.
void PhysicsWorld::Impl::RemoveBody(Rigidbody* rb) {
    RigidbodyData* b = rb->data;
    if (!b) return;
    std::vector<ColliderData*> attached = b->solids;
    attached.insert(attached.end(), b->triggers.begin(), b->triggers.end());
    for (ColliderData* d : attached) {
        Detach(d);
        d->pending = true;
        anyPending = true;
    }
    if (b->inWorld) {
        WakeTouching(b->body.get());
        world->removeRigidBody(b->body.get());
    }
    // The velocity is kept in the component, where RebuildBody reads it for a new Bullet body. A
    // body that is removed and added again goes on at its old speed.
    rb->pendingVelocity = b->body ? FromBt(b->body->getLinearVelocity()) : rb->pendingVelocity;
    rb->pendingAngularVelocity = b->body ? FromBt(b->body->getAngularVelocity()) : rb->pendingAngularVelocity;
    const size_t i = b->index;
    rb->data = nullptr;
    // Raised after rb->data is cleared, so that BodyMoved searches again and no longer finds this
    // body.
    ++bodiesVersion;
    if (i != bodies.size() - 1) {
        bodies[i] = std::move(bodies.back());
        bodies[i]->index = i;
    }
    bodies.pop_back();
}

namespace {
// Diagonal inertia of a shape at unit orientation, for shapes Bullet has no formula for.
btVector3 BoxInertia(const btCollisionShape* s, btScalar mass) {
    // Uses the formula for a solid box over the shape's bounds. A box of 2 by 4 by 6 with mass 12
    // gives (16+36, 4+36, 4+16) times 1, that is (52, 40, 20).
    btVector3 mn, mx;
    s->getAabb(btTransform::getIdentity(), mn, mx);
    btVector3 e = mx - mn;
    return btVector3(e.y() * e.y() + e.z() * e.z(), e.x() * e.x() + e.z() * e.z(), e.x() * e.x() + e.y() * e.y()) *
           (mass / 12.0f);
}
}  // namespace

// Assembles the body's compound, mass, inertia, masks and settings from its colliders, then puts
// it into the world anew. The body is taken out first and added last, so Bullet creates bounds and
// pairs that fit the new shape and layers.
void PhysicsWorld::Impl::RebuildBody(RigidbodyData* b) {
    Rigidbody* rb = b->rb;
    b->dirty = false;
    btVector3 lv = ToBt(rb->pendingVelocity), av = ToBt(rb->pendingAngularVelocity);
    // The speed of a living Bullet body wins over the component's pending one, so a rebuild in
    // mid-flight does not stop it.
    if (b->body) {
        lv = b->body->getLinearVelocity();
        av = b->body->getAngularVelocity();
    }
    if (b->inWorld) {
        WakeTouching(b->body.get());
        world->removeRigidBody(b->body.get());
        b->inWorld = false;
    }
    const btTransform pose = BodyPose(rb);
    const btTransform inv = pose.inverse();
    const Vector3 scale = rb->transform->LossyScale();

    // Child poses in the body frame, and the volume-weighted centre.
    std::vector<float> volumes(b->solids.size());
    float totalVolume = 0;
    btVector3 weighted(0, 0, 0);
    for (size_t i = 0; i < b->solids.size(); ++i) {
        ColliderData* d = b->solids[i];
        d->childIndex = static_cast<int>(i);
        d->childPose = inv * ColliderPose(d->collider, d->seenScale);
        // The floor keeps totalVolume above zero when colliders report no volume, since it is
        // divided by below. Volumes act as weights: 1 at x = 0 and 3 at x = 4 put the centre at 12
        // / 4 = 3.
        volumes[i] = std::max(1e-6f, d->collider->Volume(d->seenScale));
        totalVolume += volumes[i];
        weighted += d->childPose.getOrigin() * volumes[i];
    }
    if (rb->autoCenterOfMass) b->com = totalVolume > 0 ? FromBt(weighted / totalVolume) : Vector3(0.0f);
    else b->com = rb->customCenterOfMass * scale;
    const btVector3 com = ToBt(b->com);

    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b->solids.size()));
    // Bullet treats zero mass as immovable. That is wanted for a kinematic body, while a dynamic
    // one is kept just above zero so that it still moves.
    const float mass = rb->IsKinematic() ? 0.0f : std::max(1e-7f, rb->Mass());
    btVector3 inertia(0, 0, 0);
    for (size_t i = 0; i < b->solids.size(); ++i) {
        ColliderData* d = b->solids[i];
        btTransform child = d->childPose;
        // Bullet's body origin is the centre of mass, so the children are shifted by it. Code that
        // passes a pose to or from Bullet has to apply the same offset.
        child.setOrigin(child.getOrigin() - com);
        compound->addChildShape(child, d->shape.get());
        // Mass is shared out by volume: with volumes 1 and 3 and a mass of 8, the colliders count
        // as 2 and 6.
        const float m = std::max(1e-7f, rb->Mass()) * volumes[i] / totalVolume;
        btVector3 local(0, 0, 0);
        if (d->collider->IsConcave()) local = BoxInertia(d->shape.get(), m);
        else d->shape->calculateLocalInertia(m, local);
        const btMatrix3x3& r = child.getBasis();
        const btVector3 o = child.getOrigin();
        // Turns the child's inertia into the body's axes and adds the parallel axis term. A child
        // of mass 2 at (3, 0, 0) adds nothing for that term around x and 2 × 9 = 18 around y and
        // z. Only the diagonal is kept.
        for (int k = 0; k < 3; ++k) {
            btScalar rotated = 0;
            for (int j = 0; j < 3; ++j) rotated += r[k][j] * r[k][j] * local[j];
            inertia[k] += rotated + m * (o.length2() - o[k] * o[k]);
        }
    }
    PhysicsHandle& h = b->handle;
    h = PhysicsHandle{};
    h.body = b;
    h.owner = rb->gameObject;
    h.dynamic = !rb->IsKinematic();
    h.collides = !b->solids.empty();
    h.layerBits = 0;
    h.collideMask = 0;
    UpdateHandleLayers(b);
    // Bullet needs a shape even for a body without colliders. The small sphere fills that role,
    // and the cleared collides flag on the handle makes ShouldCollide refuse its pairs.
    if (b->solids.empty()) {
        if (!b->placeholder) b->placeholder = std::make_unique<btSphereShape>(0.05f);
        inertia = btVector3(1, 1, 1) * (0.1f * std::max(1e-7f, rb->Mass()));
    }
    // Bullet turns a zero component into zero inverse inertia, which would lock rotation around
    // that axis.
    for (int k = 0; k < 3; ++k) inertia[k] = std::max(inertia[k], btScalar(1e-7));
    btCollisionShape* shape = b->solids.empty() ? static_cast<btCollisionShape*>(b->placeholder.get()) : compound.get();

    // The Bullet body is created once and reused by later rebuilds, so the pointer to the handle
    // set here stays valid and only shape and mass are replaced.
    if (!b->body) {
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape,
                                                    rb->IsKinematic() ? btVector3(0, 0, 0) : inertia);
        b->body = std::make_unique<btRigidBody>(ci);
        b->body->setUserPointer(&b->handle);
    } else {
        b->body->setCollisionShape(shape);
        b->body->setMassProps(mass, rb->IsKinematic() ? btVector3(0, 0, 0) : inertia);
    }
    b->compound = std::move(compound);  // the old compound goes only now that nothing uses it
    btRigidBody* body = b->body.get();
    // Replaces the whole set of flags after the mass is set, because Bullet marks a zero-mass body
    // as static, and a kinematic body has to be flagged kinematic instead.
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (rb->IsKinematic()) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body->setCollisionFlags(flags);
    if (!b->solids.empty()) {
        const Collider* first = b->solids[0]->collider;
        body->setFriction(first->Friction());
        body->setRestitution(first->Bounciness());
    }
    btTransform world0 = pose;
    world0.setOrigin(pose * com);
    body->setCenterOfMassTransform(world0);
    // Bullet derives a kinematic body's velocity from the gap between this pose and the current
    // one. Setting both alike keeps a rebuild from looking like a sudden movement.
    body->setInterpolationWorldTransform(world0);
    // Without this flag, adding the body to the world would overwrite the gravity that
    // ApplyBodySettings gives it, including the zero of a body that does not use gravity.
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    ApplyBodySettings(b);
    if (rb->IsKinematic()) {
        // A kinematic body is kept from falling asleep. Its velocity starts at zero, since it
        // comes from requested moves and not from forces.
        body->forceActivationState(DISABLE_DEACTIVATION);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        body->forceActivationState(ACTIVE_TAG);
        body->setDeactivationTime(0);
        // The factors were set by ApplyBodySettings just above and are 0 on frozen axes, so a
        // carried-over velocity loses those components.
        body->setLinearVelocity(lv * body->getLinearFactor());
        body->setAngularVelocity(av * body->getAngularFactor());
        // Swept-sphere CCD so fast falls do not pass through thin platforms.
        btVector3 mn, mx;
        shape->getAabb(btTransform::getIdentity(), mn, mx);
        const btVector3 e = mx - mn;
        // The thinnest extent decides. A plate of 1 by 0.2 by 1 is swept once it moves more than
        // 0.1 in a step, with a sphere of radius 0.08, which stays inside the plate.
        const float minExtent = std::max(0.01f, std::min({e.x(), e.y(), e.z()}));
        body->setCcdMotionThreshold(minExtent * 0.5f);
        body->setCcdSweptSphereRadius(minExtent * 0.4f);
    }
    body->setSleepingThresholds(0.1f, 0.1f);
    world->addRigidBody(body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b->inWorld = true;
    // Records the pose just used, so that the next Sync does not take it for an outside move and
    // teleport the body.
    b->seenVersion = rb->transform->WorldVersion();
    MarkMoved(h, false);
    for (ColliderData* d : b->triggers) d->handle.body = b;
}

void PhysicsWorld::Impl::UpdateHandleLayers(RigidbodyData* b) {
    PhysicsHandle& h = b->handle;
    h.layerBits = 0;
    h.collideMask = 0;
    int first = -1;
    h.mixedLayers = false;
    for (ColliderData* d : b->solids) {
        const int layer = d->collider->gameObject->Layer();
        if (first < 0) first = layer;
        else if (layer != first) h.mixedLayers = true;
        h.layerBits |= 1u << layer;
        h.collideMask |= LayerMask::CollisionMaskOf(layer);
    }
    // With no colliders to speak for it, the body takes the layer of its own game object.
    if (b->solids.empty()) {
        const int layer = b->rb->gameObject->Layer();
        h.layerBits = 1u << layer;
        h.collideMask = LayerMask::CollisionMaskOf(layer);
    }
}

// Pushes constraints, gravity and drag to the Bullet body without rebuilding it, and does nothing
// before that body exists. It has to run again when the step length or the world's gravity
// changes, since both are built into the values.
void PhysicsWorld::Impl::ApplyBodySettings(RigidbodyData* b) {
    Rigidbody* rb = b->rb;
    btRigidBody* body = b->body.get();
    if (!body) return;
    const RigidbodyConstraints c = rb->Constraints();
    auto free = [c](RigidbodyConstraints f) { return HasAny(c, f) ? 0.0f : 1.0f; };
    body->setLinearFactor(btVector3(free(RigidbodyConstraints::FreezePositionX), free(RigidbodyConstraints::FreezePositionY),
                                    free(RigidbodyConstraints::FreezePositionZ)));
    body->setAngularFactor(btVector3(free(RigidbodyConstraints::FreezeRotationX), free(RigidbodyConstraints::FreezeRotationY),
                                     free(RigidbodyConstraints::FreezeRotationZ)));
    body->setGravity(rb->UseGravity() && !rb->IsKinematic() ? ToBt(gravity) : btVector3(0, 0, 0));
    // Bullet damps by (1 - d)^dt; this d gives v / (1 + drag × dt) per step.
    const float dt = std::max(1e-4f, lastDt);
    // With drag 1 and a step of 0.02, d is 1 - 1.02^-50, about 0.63. Bullet then multiplies the
    // speed by (1 - d)^0.02, which is 1 / 1.02. The result holds for this step length alone.
    auto damping = [dt](float drag) {
        if (drag <= 0) return 0.0f;
        return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
    };
    body->setDamping(damping(rb->Drag()), damping(rb->AngularDrag()));
}

// Moves the Bullet body to where its transform was put from outside, keeping its velocity. The
// caller must make sure that the body exists and is in the world.
void PhysicsWorld::Impl::TeleportBody(RigidbodyData* b) {
    btRigidBody* body = b->body.get();
    const btTransform pose = BodyPose(b->rb);
    btTransform t = pose;
    t.setOrigin(pose * ToBt(b->com));
    body->setCenterOfMassTransform(t);
    body->setInterpolationWorldTransform(t);
    // A dynamic body has to wake to react to its new surroundings. For a kinematic one the bodies
    // resting on it are woken, as their support has moved.
    if (!b->rb->IsKinematic()) body->activate(true);
    else WakeTouching(body);
    // The world does not refresh the bounds of resting objects by itself, so they are updated
    // here.
    world->updateSingleAabb(body);
    b->seenVersion = b->rb->transform->WorldVersion();
    MarkMoved(b->handle, false);
}

// ---- sync

// ---- merged static geometry

bool PhysicsWorld::Impl::MayMerge(const ColliderData* d) const {
    // Says whether the collider itself qualifies. That it also has no body is checked by Build.
    return !d->noMerge && !d->trigger && d->shape && dynamic_cast<const BoxCollider*>(d->collider) != nullptr;
}

void PhysicsWorld::Impl::AddToArea(ColliderData* d, const btTransform& pose) {
    Collider* c = d->collider;
    const int layer = c->gameObject->Layer();
    const btVector3& o = pose.getOrigin();
    // Cells are 32 units wide and kept in 20 bits: 70 falls in cell 2, and -5 gives floor(-0.16) =
    // -1, which becomes 0xFFFFF. The box's centre alone picks the cell, so a large box may reach
    // far into its neighbours.
    auto cellOf = [](btScalar v) { return static_cast<int64_t>(std::floor(v / kAreaSize)) & 0xFFFFF; };
    const int64_t cell = (cellOf(o.x()) << 40) | (cellOf(o.y()) << 20) | cellOf(o.z());
    const uint64_t key = (static_cast<uint64_t>(layer) << 60) ^ static_cast<uint64_t>(cell);
    std::unique_ptr<StaticArea>& slot = areas[key];
    if (!slot) {
        slot = std::make_unique<StaticArea>();
        StaticArea* a = slot.get();
        a->layer = layer;
        a->cell = cell;
        // The flag gives the compound a bounding tree of its own, so a contact test need not visit
        // all of its boxes.
        a->compound = std::make_unique<btCompoundShape>(true);
        a->object = std::make_unique<btCollisionObject>();
        a->object->setCollisionShape(a->compound.get());
        a->object->setUserPointer(&a->handle);
        a->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        // The area sits at the origin without rotation, so a child's pose in the compound is
        // simply its world pose.
        a->object->setWorldTransform(btTransform::getIdentity());
        // The collider field stays null on purpose: that is what sends DataOf on to the child
        // list.
        a->handle.area = a;
        a->handle.layerBits = 1u << layer;
        a->handle.collideMask = LayerMask::CollisionMaskOf(layer);
    }
    StaticArea* a = slot.get();
    d->area = a;
    // The index is taken before the push and the shape is added right after, so the list and the
    // compound agree on it.
    d->childIndex = static_cast<int>(a->children.size());
    a->children.push_back(d);
    a->compound->addChildShape(pose, d->shape.get());
    // The first child's material is the object's; contacts take each child's own.
    if (d->childIndex == 0) {
        a->object->setFriction(c->Friction());
        a->object->setRestitution(c->Bounciness());
    }
    // The flag puts an area into the list once however many boxes join it, and FinishArea then
    // does its work a single time after all builds.
    if (!a->dirty) {
        a->dirty = true;
        dirtyAreas.push_back(a);
    }
}

void PhysicsWorld::Impl::RemoveFromArea(ColliderData* d) {
    StaticArea* a = d->area;
    if (!a) return;
    const int i = d->childIndex;
    // The entry is checked against d as well, so an index that no longer fits cannot remove
    // another collider's box.
    if (i >= 0 && i < static_cast<int>(a->children.size()) && a->children[i] == d) {
        // Bullet moves the last child into the freed place: so does the list.
        a->compound->removeChildShapeByIndex(i);
        a->children[i] = a->children.back();
        // If d was itself the last child, this writes to d, and the reset below corrects it.
        a->children[i]->childIndex = i;
        a->children.pop_back();
    }
    d->area = nullptr;
    d->childIndex = -1;
    if (a->inWorld) WakeTouching(a->object.get());
    if (!a->dirty) FinishArea(a);  // a dirty one is being built: finished after the builds
}

// Brings the broadphase in line with the area's children. An emptied area leaves the broadphase
// but stays in the map, ready for the next box in that cell.
void PhysicsWorld::Impl::FinishArea(StaticArea* a) {
    a->dirty = false;
    if (a->children.empty()) {
        if (a->inWorld) RemoveArea(a);
        return;
    }
    // Taking a child out does not shrink the bounds the compound has stored, so they are worked
    // out again before the broadphase reads them.
    a->compound->recalculateLocalAabb();
    if (!a->inWorld) {
        AddArea(a);
    } else {
        world->updateSingleAabb(a->object.get());
    }
    MarkMoved(a->handle, false);
}

// Between this and the next build the collider is absent from the world. PollCollider calls it
// within Sync, which builds pending colliders before it returns, so no step runs in that gap.
void PhysicsWorld::Impl::EjectFromArea(ColliderData* d) {
    d->noMerge = true;
    d->pending = true;
    anyPending = true;
    RemoveFromArea(d);
}

// Finds the cheapest way to follow a change of layer or transform: move the object or child in
// place, or mark it for rebuilding. A pending collider is skipped because Build reads everything
// afresh.
void PhysicsWorld::Impl::PollCollider(ColliderData* d) {
    if (d->pending) return;
    Collider* c = d->collider;
    const uint32_t lv = c->gameObject->layerVersion;
    if (lv != d->seenLayerVersion) {
        d->seenLayerVersion = lv;
        const int layer = c->gameObject->Layer();
        d->handle.layerBits = 1u << layer;
        d->handle.collideMask = LayerMask::CollisionMaskOf(layer);
        if (d->inWorld) ReaddObject(d);
        else if (d->area) EjectFromArea(d);
        else if (d->body) d->body->dirty = true;
        anyPending = true;
    }
    const uint64_t v = c->transform->WorldVersion();
    if (v == d->seenVersion) return;
    d->seenVersion = v;
    const Vector3 scale = c->transform->LossyScale();
    // Scale is part of the shape and the body decides the collider's home, so neither change can
    // be handled by moving it.
    if (scale != d->seenScale || BodyMoved(d)) {
        // Remembers that a merged box was changed, so that it gets its own object from now on.
        d->noMerge = d->noMerge || d->area != nullptr;
        d->pending = true;
        anyPending = true;
        return;
    }
    if (!d->shape) return;
    if (d->area) {
        // Static geometry that moves is not static after all: it gets its own object.
        EjectFromArea(d);
    } else if (d->inWorld) {
        d->object->setWorldTransform(ColliderPose(c, scale));
        world->updateSingleAabb(d->object.get());
        MarkMoved(d->handle, false);
        // Nothing rests on a trigger, so moving one wakes nobody.
        if (!d->trigger) WakeTouching(d->object.get());
    } else if (d->body && d->childIndex >= 0 && d->body->compound && !d->body->dirty) {
        RigidbodyData* b = d->body;
        btTransform rel = BodyPose(b->rb).inverse() * ColliderPose(c, scale);
        // If only the body moved, the relative pose is the same as before and nothing is done. Two
        // rows of the rotation are enough, as the third is their cross product. The body's mass,
        // inertia and centre are left as RebuildBody computed them.
        if (!(rel.getOrigin() - d->childPose.getOrigin()).fuzzyZero() ||
            !(rel.getBasis()[0] - d->childPose.getBasis()[0]).fuzzyZero() ||
            !(rel.getBasis()[1] - d->childPose.getBasis()[1]).fuzzyZero()) {
            d->childPose = rel;
            btTransform child = rel;
            child.setOrigin(rel.getOrigin() - ToBt(b->com));
            if (d->childIndex < b->compound->getNumChildShapes())
                b->compound->updateChildTransform(d->childIndex, child, true);
            if (b->inWorld) world->updateSingleAabb(b->body.get());
            MarkMoved(b->handle, false);
        }
    }
}

// Colliders on the same transform share one watch, which UnwatchCollider ends when the last of
// them leaves.
void PhysicsWorld::Impl::WatchCollider(ColliderData* d) {
    Transform* t = d->collider->transform;
    auto& list = byTransform[t];
    list.push_back(d);
    t->Watch(Transform::PhysicsWatcher, true);
}

void PhysicsWorld::Impl::UnwatchCollider(ColliderData* d) {
    Transform* t = d->collider->transform;
    auto it = byTransform.find(t);
    if (it == byTransform.end()) return;
    std::erase(it->second, d);
    if (it->second.empty()) {
        t->Watch(Transform::PhysicsWatcher, false);
        byTransform.erase(it);
    }
}

// Brings the Bullet world up to date before a step or query. Without pollTransforms it handles a
// changed layer matrix and pending builds, and leaves moved transforms for a later call.
void PhysicsWorld::Impl::Sync(bool pollTransforms) {
    if (matrixVersion != LayerMask::MatrixVersion()) {
        matrixVersion = LayerMask::MatrixVersion();
        // Pairs were filtered by the old matrix: rebuild every pair with the new one.
        for (auto& d : colliders)
            if (!d->pending && d->shape) {
                const int layer = d->collider->gameObject->Layer();
                d->handle.collideMask = LayerMask::CollisionMaskOf(layer);
                ReaddObject(d.get());
            }
        for (auto& [key, a] : areas) {
            a->handle.collideMask = LayerMask::CollisionMaskOf(a->layer);
            if (a->inWorld) {
                RemoveArea(a.get());
                AddArea(a.get());
                MarkMoved(a->handle, false);
            }
        }
        // A rebuild recomputes the body's masks and adds it to the world again, which does for
        // bodies what ReaddObject does for single colliders.
        for (auto& b : bodies) b->dirty = true;
        anyPending = true;
    }
    if (pollTransforms) {
        for (auto& bp : bodies) {
            RigidbodyData* b = bp.get();
            // Poses written back by a step have their version recorded, so a different version
            // here means that something else moved the transform.
            if (b->inWorld && b->rb->transform->WorldVersion() != b->seenVersion) TeleportBody(b);
        }
        polledLastStep = 0;
        Transform::TakeChanged(Transform::PhysicsWatcher, changedTransforms);
        if (seenLayerEpoch != GameObject::LayerEpoch()) {
            // A layer changed somewhere: look at every collider once.
            seenLayerEpoch = GameObject::LayerEpoch();
            polledLastStep = static_cast<int>(colliders.size());
            for (size_t i = 0; i < colliders.size(); ++i) PollCollider(colliders[i].get());
        } else if (!changedTransforms.empty()) {
            toPoll.clear();
            for (Transform* t : changedTransforms) {
                auto it = byTransform.find(t);
                if (it != byTransform.end()) toPoll.insert(toPoll.end(), it->second.begin(), it->second.end());
            }
            // In list order, as a walk over every collider would meet them.
            std::sort(toPoll.begin(), toPoll.end(), [](const ColliderData* a, const ColliderData* b) { return a->index < b->index; });
            polledLastStep = static_cast<int>(toPoll.size());
            for (size_t i = 0; i < toPoll.size(); ++i) {
                ColliderData* d = toPoll[i];
                // A poll can rebuild nothing and remove nothing, so the pointers stay good.
                PollCollider(d);
            }
        }
        changedTransforms.clear();
    }
    if (!anyPending) return;
    // Cleared before the builds because Detach, called by Build, may set it again. That costs the
    // next Sync one pass that finds nothing to do.
    anyPending = false;
    // Colliders first (they join bodies), then the bodies whose make-up changed.
    for (size_t i = 0; i < colliders.size(); ++i)
        if (colliders[i]->pending) Build(colliders[i].get());
    for (StaticArea* a : dirtyAreas) FinishArea(a);
    dirtyAreas.clear();
    for (auto& b : bodies)
        if (b->dirty || !b->body) RebuildBody(b.get());
}

// ---- step

void PhysicsWorld::Impl::PullBody(RigidbodyData* b) {
    // Converts Bullet's centre of mass pose into the transform's: with the centre at (0, 1, 0), no
    // rotation and Bullet at (0, 5, 0), the transform goes to (0, 4, 0).
    Rigidbody* rb = b->rb;
    btRigidBody* body = b->body.get();
    const btTransform& t = body->getCenterOfMassTransform();
    const Quaternion q = FromBt(t.getRotation());
    const Vector3 p = FromBt(t.getOrigin()) - q * b->com;
    rb->transform->SetPositionAndRotation(p, q);
    b->seenVersion = rb->transform->WorldVersion();
    // The colliders moved along with the body's transform. Noting their new versions keeps the
    // next Sync from working on them for nothing.
    for (ColliderData* d : b->solids) d->seenVersion = d->collider->transform->WorldVersion();
    for (ColliderData* d : b->triggers) {
        Collider* c = d->collider;
        d->seenVersion = c->transform->WorldVersion();
        d->object->setWorldTransform(ColliderPose(c, d->seenScale));
        world->updateSingleAabb(d->object.get());
        // Bullet has already tested its pairs for this step, so the mark is set for the next one.
        MarkMoved(d->handle, true);
    }
}

// Runs one whole step; a length of zero or less does nothing. Contacts are computed while
// currentStep still names this step, and callbacks run last, when the count has advanced, so a
// change they make is marked for the step to come and they may even run a step themselves.
void PhysicsWorld::Impl::Step(float dt) {
    if (dt <= 0) return;
    // Damping was worked out for the old step length and has to be redone.
    if (dt != lastDt) {
        lastDt = dt;
        for (auto& b : bodies)
            if (b->body) ApplyBodySettings(b.get());
    }
    Sync(true);
    stepping = true;

    for (auto& bp : bodies) {
        RigidbodyData* b = bp.get();
        btRigidBody* body = b->body.get();
        if (!b->inWorld) continue;
        if (b->hasMovePosition || b->hasMoveRotation) {
            const btTransform now = BodyPose(b->rb);
            btTransform target = now;
            // A request for position alone keeps the present rotation, and the reverse.
            if (b->hasMovePosition) target.setOrigin(ToBt(b->movePosition));
            if (b->hasMoveRotation) target.setRotation(ToBt(b->moveRotation));
            btTransform comTarget = target;
            comTarget.setOrigin(target * ToBt(b->com));
            if (b->rb->IsKinematic()) {
                // Only the world pose moves: Bullet derives the body's velocity from the
                // interpolation pose it had, which is what carries riders along.
                body->setWorldTransform(comTarget);
                b->movedKinematic = true;
                // The change that carries a world pose from the present to the target, such as 2
                // units along x when moving from x = 1 to x = 3. The triggers' transforms have not
                // moved yet, so it is applied on top of their current poses.
                const btTransform toTarget = target * now.inverse();
                for (ColliderData* d : b->triggers) {
                    d->object->setWorldTransform(toTarget * ColliderPose(d->collider, d->seenScale));
                    world->updateSingleAabb(d->object.get());
                    MarkMoved(d->handle, false);
                }
            } else {
                // A dynamic body is put at the target directly and keeps its velocity.
                body->setCenterOfMassTransform(comTarget);
                body->activate(true);
            }
            MarkMoved(b->handle, false);
        }
        if (!b->rb->IsKinematic()) {
            // Both are read after the simulation: the velocity as the speed before impact for
            // collision events, since the solver will have changed it, and the pose to hold frozen
            // axes.
            b->preVelocity = body->getLinearVelocity();
            b->preStep = body->getCenterOfMassTransform();
        }
    }

    // With zero substeps allowed, Bullet advances by exactly dt in one go and does no
    // interpolation or time keeping of its own.
    world->stepSimulation(dt, 0, dt);
    // New areas reach the broadphase's fixed set a couple of steps after they are added;
    // a large batch (a scene load) then gets one balanced tree.
    if (areasAdded >= kAreaBatch && ++stepsSinceAreas > 2) {
        // The counter moves only while at least 32 areas are waiting, so it reads 1, 2, 3 and the
        // rebuild happens on the third such step.
        broadphase->optimize();
        areasAdded = 0;
        stepsSinceAreas = 0;
    }

    for (auto& bp : bodies) {
        RigidbodyData* b = bp.get();
        if (!b->inWorld) continue;
        btRigidBody* body = b->body.get();
        Rigidbody* rb = b->rb;
        if (rb->IsKinematic()) {
            if (b->movedKinematic) {
                // The pose set before the step is written to the transform only now, so during the
                // simulation the transform still showed the old place.
                const btTransform& t = body->getWorldTransform();
                const Quaternion q = FromBt(t.getRotation());
                rb->transform->SetPositionAndRotation(FromBt(t.getOrigin()) - q * b->com, q);
                b->seenVersion = rb->transform->WorldVersion();
                for (ColliderData* d : b->solids) d->seenVersion = d->collider->transform->WorldVersion();
                for (ColliderData* d : b->triggers) d->seenVersion = d->collider->transform->WorldVersion();
            }
            b->movedKinematic = false;
        } else if (body->isActive() || b->hasMovePosition || b->hasMoveRotation) {
            // Frozen axes are held exactly where the step found them.
            const RigidbodyConstraints c = rb->Constraints();
            if (c != RigidbodyConstraints::None) {
                btTransform t = body->getCenterOfMassTransform();
                btVector3 o = t.getOrigin();
                btVector3 v = body->getLinearVelocity();
                const RigidbodyConstraints axes[3] = {RigidbodyConstraints::FreezePositionX,
                                                      RigidbodyConstraints::FreezePositionY,
                                                      RigidbodyConstraints::FreezePositionZ};
                for (int k = 0; k < 3; ++k)
                    if (HasAny(c, axes[k])) {
                        o[k] = b->preStep.getOrigin()[k];
                        v[k] = 0;
                    }
                t.setOrigin(o);
                // The rotation is restored only if all three axes are frozen. With one or two
                // frozen, the angular factor alone holds them.
                if ((c & RigidbodyConstraints::FreezeRotation) == RigidbodyConstraints::FreezeRotation) {
                    t.setBasis(b->preStep.getBasis());
                    body->setAngularVelocity(btVector3(0, 0, 0));
                }
                body->setCenterOfMassTransform(t);
                body->setLinearVelocity(v);
            }
            const btVector3 w = body->getAngularVelocity();
            const float maxW = rb->MaxAngularVelocity();
            // Scales the spin down without changing its axis: 9 with a limit of 7 is multiplied by
            // 7/9. The limit takes effect from the next step, as this one has already run.
            if (w.length2() > maxW * maxW) body->setAngularVelocity(w * (maxW / w.length()));
            PullBody(b);
        }
        // A move request counts for one step and must be made again for the next.
        b->hasMovePosition = b->hasMoveRotation = false;
    }
    stepping = false;
    ComputeContacts();
    ++currentStep;
    Deliver();
}

// ---------------------------------------------------------------- contacts and events

namespace {
// Pair keys hold one id in each half, and the tables use just the lowest bits. Folding the upper
// half down lets both ids take part in choosing the slot.
uint64_t MixKey(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return k;
}
}  // namespace

// ---- pair table

size_t PairTable::SlotOf(uint64_t key) const {
    // The number of slots is a power of two, so the mask can stand in for a modulo. The search
    // ends because Add keeps at least half of the slots empty; the table must not be empty when
    // this is called.
    const size_t mask = slots_.size() - 1;
    size_t at = MixKey(key) & mask;
    while (slots_[at] != 0 && list_[slots_[at] - 1].key != key) at = (at + 1) & mask;
    return at;
}

PhysicsPair* PairTable::Find(uint64_t key) {
    if (slots_.empty()) return nullptr;
    const uint32_t s = slots_[SlotOf(key)];
    return s ? &list_[s - 1] : nullptr;
}

void PairTable::Grow() {
    // Slots depend on the table's size, so all of them are filled again from the list, whose order
    // does not change.
    slots_.assign(std::max<size_t>(256, slots_.size() * 2), 0);
    for (size_t i = 0; i < list_.size(); ++i) slots_[SlotOf(list_[i].key)] = static_cast<uint32_t>(i + 1);
}

void PairTable::Add(const PhysicsPair& p) {
    // At most half of the slots may be used: with 256 slots, the 129th pair makes the table grow.
    // It has to grow before the pair is in the list, or Grow would index it as well.
    if ((list_.size() + 1) * 2 > slots_.size()) Grow();
    list_.push_back(p);
    slots_[SlotOf(p.key)] = static_cast<uint32_t>(list_.size());
}

void PairTable::RemoveAt(size_t i) {
    const size_t mask = slots_.size() - 1;
    // Take the pair out of the index, shifting back the run after it (linear probing).
    size_t hole = SlotOf(list_[i].key);
    // A hole in the middle of a run would make later keys unreachable. With homes 10, 10 and 11 in
    // slots 10, 11 and 12, removing the first moves the second to 10 and the third to 11, and slot
    // 12 is cleared.
    for (size_t at = (hole + 1) & mask; slots_[at] != 0; at = (at + 1) & mask) {
        const size_t home = MixKey(list_[slots_[at] - 1].key) & mask;
        // Moves back unless its home lies in the cyclic range (hole, at].
        const bool between = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
        if (!between) {
            slots_[hole] = slots_[at];
            hole = at;
        }
    }
    slots_[hole] = 0;
    // The last pair fills its place in the list.
    const size_t last = list_.size() - 1;
    // The index is pointed at the new place while the last entry still holds its key, because
    // SlotOf compares keys through the list.
    if (i != last) {
        slots_[SlotOf(list_[last].key)] = static_cast<uint32_t>(i + 1);
        list_[i] = std::move(list_[last]);
    }
    list_.pop_back();
}

// Puts every candidate of the step into a table of at least twice their number.
void PhysicsWorld::Impl::IndexCandidates() {
    size_t size = candidateSlots.empty() ? 256 : candidateSlots.size();
    while (size < candidates.size() * 2 + 2) size *= 2;
    // New slots carry stamp 0, so starting again at stamp 1 makes them all count as free.
    if (size != candidateSlots.size()) {
        candidateSlots.assign(size, CandidateSlot{});
        candidateStamp = 1;
    }
    const size_t mask = size - 1;
    for (uint32_t i = 0; i < candidates.size(); ++i) {
        size_t at = MixKey(candidates[i].key) & mask;
        while (candidateSlots[at].stamp == candidateStamp) at = (at + 1) & mask;
        candidateSlots[at] = {candidates[i].key, candidateStamp, i};
    }
}

// Finds the candidate for a key or adds one. Adding can move the whole list, so the reference is
// good only until the next call; ComputeContacts remembers the index for that reason.
PhysicsWorld::Impl::Candidate& PhysicsWorld::Impl::CandidateFor(uint64_t key, bool& added) {
    if (candidates.size() * 2 + 2 > candidateSlots.size()) IndexCandidates();
    const size_t mask = candidateSlots.size() - 1;
    size_t at = MixKey(key) & mask;
    for (;;) {
        CandidateSlot& slot = candidateSlots[at];
        // A slot with an older stamp is left over from an earlier step and counts as empty.
        if (slot.stamp != candidateStamp) {
            slot = {key, candidateStamp, static_cast<uint32_t>(candidates.size())};
            added = true;
            Candidate& c = candidates.emplace_back();
            c.key = key;
            return c;
        }
        if (slot.key == key) {
            added = false;
            return candidates[slot.index];
        }
        at = (at + 1) & mask;
    }
}

// Answers from the cache while no behaviour has started since it was filled. A yes may be out of
// date after a behaviour stopped, which costs one fruitless look, because Receivers checks again
// at delivery.
bool PhysicsWorld::Impl::MayReceive(const ColliderData* d) {
    const uint64_t epoch = Behaviour::StartEpoch();
    if (d->receiversEpoch == epoch) return d->hasReceivers;
    Collider* c = d->collider;
    auto any = [](GameObject* go) {
        if (!go || !go->IsAlive() || !go->ActiveInHierarchy()) return false;
        for (auto& comp : go->Components()) {
            const Behaviour* b = comp->AsBehaviour();
            if (b && b->running && b->receivesContacts) return true;
        }
        return false;
    };
    Rigidbody* rb = BodyOf(c);
    const bool has = any(c->gameObject) || (rb && rb->gameObject != c->gameObject && any(rb->gameObject));
    d->hasReceivers = has;
    d->receiversEpoch = epoch;
    return has;
}

// A body Bullet will test its pairs for in the next step.
static bool Awake(const btCollisionObject* o) { return !o->isStaticObject() && o->isActive(); }

// Works in three passes: contact points are gathered into one candidate per pair of colliders,
// candidates are compared with the known pairs to make events, and pairs not seen in this step are
// ended. Nothing is delivered here, so no callback can change the lists meanwhile.
void PhysicsWorld::Impl::ComputeContacts() {
    const uint64_t step = currentStep;
    candidates.clear();
    candidatePoints.clear();
    if (++candidateStamp == 0) {  // wrapped: forget every slot
        std::fill(candidateSlots.begin(), candidateSlots.end(), CandidateSlot{});
        candidateStamp = 1;
    }
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        if (np == 0) continue;
        const PhysicsHandle* h0 = HandleOf(m->getBody0());
        const PhysicsHandle* h1 = HandleOf(m->getBody1());
        if (!h0 || !h1) continue;
        // Points of one manifold mostly name the same two colliders: looked up once.
        const ColliderData* last0 = nullptr;
        const ColliderData* last1 = nullptr;
        uint32_t lastCandidate = 0;
        for (int j = 0; j < np; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            // The colliders' data holds what is needed here: no visit to the colliders.
            const ColliderData* d0 = DataOf(h0, p.m_index0);
            const ColliderData* d1 = DataOf(h1, p.m_index1);
            bool added = false;
            Candidate* found;
            // Comparing with the previous point's colliders saves a table lookup. The index is
            // used because the list may have moved since.
            if (d0 && d0 == last0 && d1 == last1) {
                found = &candidates[lastCandidate];
            } else {
                // Merged static boxes share one object: colliders of one game object never touch.
                if (!d0 || !d1 || d0 == d1 || d0->handle.owner == d1->handle.owner) continue;
                found = &CandidateFor(PairKey(d0->handle.id, d1->handle.id), added);
                last0 = d0;
                last1 = d1;
                lastCandidate = static_cast<uint32_t>(found - candidates.data());
            }
            Candidate& cand = *found;
            Collider* c0 = d0->collider;
            if (added) {
                // The lower id becomes a, matching the order in PairKey, so a pair keeps its sides
                // whichever way round Bullet reports it.
                const bool d0First = d0->handle.id < d1->handle.id;
                cand.a = d0First ? c0 : d1->collider;
                cand.b = d0First ? d1->collider : c0;
                cand.da = d0First ? d0 : d1;
                cand.db = d0First ? d1 : d0;
                cand.trigger = h0->trigger || h1->trigger;
            }
            // The nearest point of all the pair's manifolds decides whether it touches. Negative
            // values mean penetration.
            cand.minDistance = std::min(cand.minDistance, static_cast<float>(p.getDistance()));
            if (!cand.trigger) {
                // Bullet's normal points from body 1 to body 0.
                const bool aIs0 = cand.a == c0;
                CandidatePoint& cp = candidatePoints.emplace_back();
                cp.candidate = lastCandidate;
                cp.point.point = FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
                // The stored normal points towards a, so it is turned round when a is body 1.
                cp.point.normal = FromBt(aIs0 ? p.m_normalWorldOnB : -p.m_normalWorldOnB);
                cp.point.separation = p.getDistance();
                cp.point.thisCollider = cand.a;
                cp.point.otherCollider = cand.b;
                cp.impulse = static_cast<float>(p.getAppliedImpulse());
            }
        }
        // A trigger's points are made afresh every step while a body moves through it. Kept,
        // a point from deep inside the box is never dropped while the boxes round the shapes
        // still overlap: Bullet refreshes it along its old normal, where walking out reads as
        // going deeper, so the trigger went on "touching" a collider that had left it. Pairs
        // with no awake body are not tested again next step, so theirs are kept.
        if ((h0->trigger || h1->trigger) && (Awake(m->getBody0()) || Awake(m->getBody1()))) m->clearManifold();
    }

    events.clear();
    collisions.clear();
    eventsEpoch = Behaviour::StartEpoch();
    for (uint32_t ci = 0; ci < candidates.size(); ++ci) {
        const Candidate& cand = candidates[ci];
        const uint64_t key = cand.key;
        PhysicsPair* known = pairs.Find(key);
        const bool existing = known && known->trigger == cand.trigger;
        // Known pairs are held more loosely than new ones. At a distance of 0.004 a trigger is not
        // entered but stays entered, and a known solid pair lasts as long as its manifold has a
        // point, while a new one must be closer than 0.01.
        const bool touching = cand.trigger ? cand.minDistance < (existing ? kTriggerKeepDistance : 1e-6f)
                                           : (existing || cand.minDistance < kContactDistance);
        if (!touching) continue;
        if (existing) {
            // The stamp is what keeps the pair from being ended below. Solid pairs have no stay
            // event, so nothing more is needed for them.
            known->seenStep = step;
            if (!cand.trigger) continue;
            // A side whose objects have no behaviour to hear it is passed over at delivery.
            const bool toA = MayReceive(cand.da), toB = MayReceive(cand.db);
            events.push_back({PendingEvent::TriggerStay, key, cand.da->self, cand.db->self, -1, toA, toB});
            continue;
        }
        if (known) continue;  // changed kind this step: let it end first
        PhysicsPair pair;
        pair.key = key;
        pair.a = cand.a;
        pair.b = cand.b;
        pair.trigger = cand.trigger;
        pair.seenStep = step;
        pairs.Add(pair);
        // The counts let a collider without pairs be removed without searching the table.
        cand.a->data->pairCount++;
        cand.b->data->pairCount++;
        if (cand.trigger) {
            events.push_back({PendingEvent::TriggerEnter, key, cand.a, cand.b});
            continue;
        }
        PendingEvent e{PendingEvent::CollisionEnter, key, cand.a, cand.b};
        e.collision = static_cast<int>(collisions.size());
        CollisionPair& cp = collisions.emplace_back();
        // This pair's points, in the order the manifolds gave them.
        std::vector<ContactPoint> points;
        Vector3 impulse(0.0f);
        // Searches all points of the step, but only for a collision that begins, since ongoing
        // ones have already been passed over.
        for (const CandidatePoint& p : candidatePoints)
            if (p.candidate == ci) {
                points.push_back(p.point);
                impulse += p.point.normal * p.impulse;
            }
        // Writes one side's view of the collision. For b the normals and the impulse are reversed
        // and the two colliders of each point swapped, so a receiver always finds itself as
        // thisCollider.
        auto fill = [&points, impulse](Collision& col, Collider* other, bool flip) {
            col.collider = other;
            col.rigidbody = BodyOf(other);
            col.gameObject = other->gameObject;
            Rigidbody* orb = col.rigidbody.Get();
            col.transform = orb ? orb->transform : other->transform;
            col.contacts = points;
            if (flip)
                for (ContactPoint& c : col.contacts) {
                    c.normal = -c.normal;
                    std::swap(c.thisCollider, c.otherCollider);
                }
            col.impulse = flip ? -impulse : impulse;
        };
        fill(cp.forA, cand.b, false);
        fill(cp.forB, cand.a, true);
        // Takes the velocity from before the solver for dynamic bodies, the body's own value for
        // others and zero for static colliders. If a falls at (0, -5, 0) onto static ground, a is
        // told (0, 5, 0) and b the opposite.
        auto pre = [](Collider* c) {
            if (ColliderData* d = c->data)
                if (d->body && d->body->body && !d->body->rb->IsKinematic()) return FromBt(d->body->preVelocity);
            if (Rigidbody* rb = BodyOf(c)) return rb->Velocity();
            return Vector3(0.0f);
        };
        const Vector3 va = pre(cand.a), vb = pre(cand.b);
        cp.forA.relativeVelocity = vb - va;
        cp.forB.relativeVelocity = va - vb;
        events.push_back(e);
    }
    // Pairs not seen this step end (a removal moves the last pair into the place looked at).
    for (size_t i = 0; i < pairs.Size();) {
        PhysicsPair& p = pairs[i];
        // Resting pairs skipped by NearCallback keep their manifolds, so they are seen here and do
        // not end.
        if (p.seenStep == step) {
            ++i;
            continue;
        }
        if (p.trigger) events.push_back({PendingEvent::TriggerExit, p.key, p.a, p.b});
        // Either collider may be gone by now, so the references are checked before its count is
        // lowered.
        if (Collider* a = p.a.Get())
            if (a->data) a->data->pairCount--;
        if (Collider* b = p.b.Get())
            if (b->data) b->data->pairCount--;
        pairs.RemoveAt(i);
        ++pairsEnded;
    }
}

namespace {
// Running behaviours on the collider's object and, if different, its body's object, into
// `out`. Lists come from a pool, one per depth of nested delivery, so a step allocates
// nothing once the pool has grown.
void Receivers(Collider* c, std::vector<Ref<Behaviour>>& out) {
    // Gathers the listeners before calling them, because a callback may add or remove components
    // while the list is walked. The collider's own object comes first, then its body's.
    out.clear();
    auto add = [&out](GameObject* go) {
        if (!go || !go->IsAlive() || !go->ActiveInHierarchy()) return;
        for (auto& comp : go->Components()) {
            Behaviour* b = comp->AsBehaviour();
            if (b && b->running && b->receivesContacts) out.emplace_back(b);
        }
    };
    add(c->gameObject);
    // A built collider knows its body (none when static) without a walk up the hierarchy.
    Rigidbody* rb = BodyOf(c);
    if (rb && rb->gameObject != c->gameObject) add(rb->gameObject);
}

// Borrows a list for the length of a scope. If a callback removes a collider, the exits are sent
// from within the outer delivery; that nested call uses the next list and leaves the outer one
// intact.
struct ReceiverList {
    ReceiverList() {
        if (depth >= pool.size()) pool.emplace_back();
        list = &pool[depth++];
    }
    ~ReceiverList() { --depth; }
    std::vector<Ref<Behaviour>>* list;
    static inline std::deque<std::vector<Ref<Behaviour>>> pool;  // deque: growing keeps the others in place
    static inline size_t depth = 0;
};

enum class TriggerHook { Enter, Stay, Exit };

// Tells the listeners on self's side about the other collider. Listener and collider are checked
// again before each call, because an earlier callback may have destroyed or stopped them.
void SendTrigger(TriggerHook hook, const Ref<Collider>& self, const Ref<Collider>& other) {
    Collider* s = self.Get();
    if (!s || !other) return;
    ReceiverList receivers;
    Receivers(s, *receivers.list);
    for (auto& r : *receivers.list) {
        Behaviour* b = r.Get();
        Collider* o = other.Get();
        if (!b || !b->running || !o) continue;
        switch (hook) {
            case TriggerHook::Enter: b->OnTriggerEnter(o); break;
            case TriggerHook::Stay: b->OnTriggerStay(o); break;
            case TriggerHook::Exit: b->OnTriggerExit(o); break;
        }
    }
}

void SendCollision(const Ref<Collider>& self, const Collision& col) {
    Collider* s = self.Get();
    if (!s || !col.collider) return;
    ReceiverList receivers;
    Receivers(s, *receivers.list);
    for (auto& r : *receivers.list) {
        Behaviour* b = r.Get();
        if (b && b->running && col.collider) b->OnCollisionEnter(col);
    }
}
}  // namespace

void PhysicsWorld::Impl::Deliver() {
    eventsLastStep = static_cast<int>(events.size());
    if (events.empty()) return;
    // Taken out first: a callback may run a step of its own.
    std::vector<PendingEvent> list;
    std::vector<CollisionPair> cols;
    list.swap(events);
    cols.swap(collisions);
    const uint64_t epoch = eventsEpoch;
    // If this count has not changed, no pair was ended by a callback, and the table lookup for
    // each event can be left out.
    const uint64_t dropped = pairsEnded;
    // Exits first, so a collider that left one trigger and entered another hears it in order:
    // two passes over the list in its order (stable_partition would take a buffer each step).
    auto deliver = [&](PendingEvent& e) {
        // Ended by a callback meanwhile (nothing ended: every pair of the list is there).
        if (e.kind != PendingEvent::TriggerExit && pairsEnded != dropped && !pairs.Contains(e.key)) return;
        switch (e.kind) {
            case PendingEvent::TriggerEnter:
                SendTrigger(TriggerHook::Enter, e.a, e.b);
                SendTrigger(TriggerHook::Enter, e.b, e.a);
                break;
            case PendingEvent::TriggerStay: {
                // Sides found deaf stay so unless a behaviour has started since (the first
                // side's callbacks may have started one on the second).
                if (e.toA || Behaviour::StartEpoch() != epoch) SendTrigger(TriggerHook::Stay, e.a, e.b);
                if (e.toB || Behaviour::StartEpoch() != epoch) SendTrigger(TriggerHook::Stay, e.b, e.a);
                break;
            }
            case PendingEvent::TriggerExit:
                SendTrigger(TriggerHook::Exit, e.a, e.b);
                SendTrigger(TriggerHook::Exit, e.b, e.a);
                break;
            case PendingEvent::CollisionEnter:
                // The index refers to the list taken over above, so a step run by a callback
                // cannot disturb it.
                SendCollision(e.a, cols[e.collision].forA);
                SendCollision(e.b, cols[e.collision].forB);
                break;
        }
    };
    for (PendingEvent& e : list)
        if (e.kind == PendingEvent::TriggerExit) deliver(e);
    for (PendingEvent& e : list)
        if (e.kind != PendingEvent::TriggerExit) deliver(e);
    // Keep the allocations.
    if (events.empty()) events.swap(list);
    if (collisions.empty()) collisions.swap(cols);
    // The lists swapped back still hold the delivered entries. Clearing drops those and keeps the
    // memory for the next step.
    events.clear();
    collisions.clear();
}

// Ends all pairs of one collider outside the normal step. Solid pairs end silently, and for
// triggers the exits are sent to both sides if asked for.
void PhysicsWorld::Impl::DropPairs(ColliderData* d, bool deliverExits) {
    Collider* c = d->collider;
    std::vector<PhysicsPair> ended;
    for (size_t i = 0; i < pairs.Size();) {
        PhysicsPair& p = pairs[i];
        if (p.a.RawUnchecked() != c && p.b.RawUnchecked() != c) {
            ++i;
            continue;
        }
        if (Collider* x = p.a.Get())
            if (x->data) x->data->pairCount--;
        if (Collider* x = p.b.Get())
            if (x->data) x->data->pairCount--;
        // Copied out and sent after the loop, since a callback may change the table that is being
        // walked.
        if (p.trigger) ended.push_back(p);
        pairs.RemoveAt(i);
        ++pairsEnded;
    }
    if (!deliverExits) return;
    for (PhysicsPair& p : ended) {
        SendTrigger(TriggerHook::Exit, p.a, p.b);
        SendTrigger(TriggerHook::Exit, p.b, p.a);
    }
}

// ---------------------------------------------------------------- system

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) { g_world = this; }

PhysicsWorld::~PhysicsWorld() {
    if (g_world == this) g_world = nullptr;
}

PhysicsWorld* PhysicsWorld::Current() { return g_world; }

Vector3 PhysicsWorld::Gravity() const { return impl_->gravity; }

// Bodies are flagged to ignore the world's gravity, so the new value has to be given to each of
// them. Sleeping ones are woken, or they would not respond to it.
void PhysicsWorld::SetGravity(const Vector3& g) {
    impl_->gravity = g;
    impl_->world->setGravity(ToBt(g));
    for (auto& b : impl_->bodies)
        if (b->body) {
            impl_->ApplyBodySettings(b.get());
            if (!b->rb->IsKinematic()) b->body->activate(true);
        }
}

void PhysicsWorld::PhysicsStep(float dt) { impl_->Step(dt); }

void PhysicsWorld::ObjectDestroyed(Object* obj) {
    // Normally gone already (disabled before destruction); this covers any other path.
    if (auto* c = dynamic_cast<Collider*>(obj)) {
        if (c->data) impl_->RemoveCollider(c);
    } else if (auto* rb = dynamic_cast<Rigidbody*>(obj)) {
        if (rb->data) impl_->RemoveBody(rb);
    }
}

void PhysicsWorld::SyncTransforms() { impl_->Sync(true); }

void PhysicsWorld::AddCollider(Collider* c) { impl_->AddCollider(c); }
void PhysicsWorld::RemoveCollider(Collider* c) { impl_->RemoveCollider(c); }
void PhysicsWorld::ColliderChanged(Collider* c) {
    if (ColliderData* d = c->data) {
        // d->trigger is the kind the collider was built as. If it switches between solid and
        // trigger, its pairs are ended now under the old kind, before the rebuild.
        if (d->shape && d->trigger != c->IsTrigger() && d->pairCount > 0) impl_->DropPairs(d, true);
        // Read again because the exit callbacks may have removed the collider.
        if ((d = c->data)) {
            d->pending = true;
            impl_->anyPending = true;
        }
    }
}
void PhysicsWorld::AddBody(Rigidbody* rb) { impl_->AddBody(rb); }
void PhysicsWorld::RemoveBody(Rigidbody* rb) { impl_->RemoveBody(rb); }
void PhysicsWorld::BodyChanged(Rigidbody* rb, bool rebuild) {
    RigidbodyData* b = rb->data;
    if (!b) return;
    // A change that affects shape, mass or kinematic state has to go through a rebuild in the next
    // Sync, and so does a body that was not built yet. Other settings are applied at once.
    if (rebuild || !b->body) {
        b->dirty = true;
        impl_->anyPending = true;
        return;
    }
    impl_->ApplyBodySettings(b);
    btRigidBody* body = b->body.get();
    if (!rb->IsKinematic()) {
        // Removes the speed along axes that have just been frozen, which the factors alone would
        // not take away.
        body->setLinearVelocity(body->getLinearVelocity() * body->getLinearFactor());
        body->setAngularVelocity(body->getAngularVelocity() * body->getAngularFactor());
        body->activate(true);
    }
}

int PhysicsWorld::ColliderCount() const { return static_cast<int>(impl_->colliders.size()); }
int PhysicsWorld::BodyCount() const { return static_cast<int>(impl_->bodies.size()); }
int PhysicsWorld::ContactPairCount() const { return static_cast<int>(impl_->pairs.Size()); }
int PhysicsWorld::BroadphasePairCount() const {
    return impl_->broadphase->getOverlappingPairCache()->getNumOverlappingPairs();
}
int PhysicsWorld::ManifoldCount() const { return impl_->dispatcher->getNumManifolds(); }
int PhysicsWorld::EventsLastStep() const { return impl_->eventsLastStep; }
// currentStep names the step to run next and starts at 1, so this is 0 before the first step.
uint64_t PhysicsWorld::StepCount() const { return impl_->currentStep - 1; }
int PhysicsWorld::CollidersPolledLastStep() const { return impl_->polledLastStep; }
int PhysicsWorld::StaticAreaCount() const {
    int n = 0;
    // Emptied areas remain in the map, so only those in the broadphase are counted.
    for (auto& [key, a] : impl_->areas) n += a->inWorld ? 1 : 0;
    return n;
}
int PhysicsWorld::MergedColliderCount() const {
    int n = 0;
    for (auto& [key, a] : impl_->areas) n += static_cast<int>(a->children.size());
    return n;
}

}  // namespace engine
