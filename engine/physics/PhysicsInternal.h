#pragma once
// The Bullet side of the physics world, shared by the world, the components and the
// queries. Not for use outside engine/physics.
#include "engine/physics/BulletSettings.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include <btBulletDynamicsCommon.h>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

struct RigidbodyData;
struct StaticArea;
struct ColliderData;

// User data of every collision object in the Bullet world. One cache line: the contact
// pass and the near callback read it for every pair and point.
struct alignas(64) PhysicsHandle {
    Collider* collider = nullptr;   // a collider's own object (static or trigger)
    ColliderData* data = nullptr;   // that collider's data
    RigidbodyData* body = nullptr;  // the body this is, or the body a trigger follows
    GameObject* owner = nullptr;
    StaticArea* area = nullptr;     // the merged static boxes of an area this is
    uint64_t movedStep = 0;         // step whose narrowphase must look at it again
    uint32_t layerBits = 1;         // layers of the collider(s)
    uint32_t collideMask = ~0u;     // layers they collide with
    uint32_t id = 0;                // a collider's instance id (a collider's handle only)
    bool trigger = false;
    bool dynamic = false;           // a non-kinematic body
    bool collides = true;           // false for a body without colliders
    bool mixedLayers = false;       // a body whose colliders are on different layers
};

static_assert(sizeof(PhysicsHandle) == 64);

inline PhysicsHandle* HandleOf(const btCollisionObject* o) {
    return o ? static_cast<PhysicsHandle*>(o->getUserPointer()) : nullptr;
}

struct ColliderData {
    PhysicsHandle handle;  // first: what the contact pass reads shares its line
    Ref<Collider> self;
    // Whether its objects have a behaviour that takes contact hooks, as of receiversEpoch
    // (Behaviour::StartEpoch(); ~0: not looked at since the last build).
    mutable uint64_t receiversEpoch = ~0ull;
    mutable bool hasReceivers = true;
    Collider* collider = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // its own object when static or a trigger
    RigidbodyData* body = nullptr;  // attached body
    int childIndex = -1;            // index in the body's compound (solid colliders)
    btTransform childPose = btTransform::getIdentity();  // pose in the body's frame
    bool inWorld = false;
    bool pending = true;  // to be (re)built before the next step or query
    bool trigger = false;
    uint64_t seenVersion = 0;
    uint32_t seenLayerVersion = 0;
    Vector3 seenScale{1.0f};
    // The body set and hierarchy its body was last looked up against (see BodyMoved).
    uint64_t bodyCheckBodies = ~0ull, bodyCheckHierarchy = ~0ull;
    int pairCount = 0;
    size_t index = 0;  // in the world's list
    StaticArea* area = nullptr;  // merged into this area's shape (childIndex is its child)
    bool noMerge = false;        // moved or re-layered once: keeps its own object from then on
};

// Static solid boxes of one layer in one cell of space, merged into one compound shape
// (one broadphase entry, one object for the narrowphase). Each child stays answerable:
// child i is children[i]'s collider in contacts, raycasts and casts.
struct StaticArea {
    int layer = 0;
    int64_t cell = 0;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionObject> object;
    PhysicsHandle handle;
    std::vector<ColliderData*> children;
    bool inWorld = false;
    bool dirty = false;
};

struct RigidbodyData {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;  // shape of a body without colliders
    std::unique_ptr<btRigidBody> body;
    PhysicsHandle handle;
    std::vector<ColliderData*> solids;    // in compound child order
    std::vector<ColliderData*> triggers;  // trigger colliders that follow the body
    Vector3 com{0.0f};                    // centre of mass in the body frame
    bool dirty = true;
    bool inWorld = false;
    uint64_t seenVersion = 0;
    bool hasMovePosition = false, hasMoveRotation = false;
    Vector3 movePosition{0.0f};
    Quaternion moveRotation{1, 0, 0, 0};
    bool movedKinematic = false;  // was moved by MovePosition/MoveRotation this step
    btVector3 preVelocity{0, 0, 0};
    btTransform preStep = btTransform::getIdentity();
    size_t index = 0;
};

class PhysicsDispatcher;

struct PhysicsPair {
    uint64_t key = 0;
    Ref<Collider> a, b;  // a has the lower instance id
    bool trigger = false;
    uint64_t seenStep = 0;
};

// The touching pairs: one dense list (a removal moves the last pair into the gap) and an
// open-addressed index of it by key. Nothing is allocated once both have grown.
class PairTable {
public:
    size_t Size() const { return list_.size(); }
    PhysicsPair& operator[](size_t i) { return list_[i]; }
    // Null when absent; good until the next Add or Remove.
    PhysicsPair* Find(uint64_t key);
    bool Contains(uint64_t key) { return Find(key) != nullptr; }
    void Add(const PhysicsPair& p);  // p.key must not be in the table
    void RemoveAt(size_t i);

private:
    size_t SlotOf(uint64_t key) const;  // the slot holding key, or the empty one that ends its run
    void Grow();
    std::vector<PhysicsPair> list_;
    std::vector<uint32_t> slots_;  // place in list_ + 1; 0: empty
};

struct PhysicsWorld::Impl {
    Impl();
    ~Impl();

    // ---- lifecycle ----
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    void Sync(bool pollTransforms);
    void Step(float dt);

    // ---- helpers ----
    void Build(ColliderData* d);
    void Detach(ColliderData* d);
    void RebuildBody(RigidbodyData* b);
    void TeleportBody(RigidbodyData* b);
    void ApplyBodySettings(RigidbodyData* b);
    void AddObject(btCollisionObject* o);
    void AddArea(StaticArea* a);
    void RemoveArea(StaticArea* a);
    void RemoveObject(btCollisionObject* o);
    void WakeTouching(const btCollisionObject* o);
    void ReaddObject(ColliderData* d);
    void MarkMoved(PhysicsHandle& h, bool afterStep) { h.movedStep = afterStep ? currentStep + 1 : currentStep; }
    RigidbodyData* FindBody(Collider* c) const;
    bool BodyMoved(ColliderData* d);
    btTransform ColliderPose(Collider* c, const Vector3& scale) const;
    btTransform BodyPose(const Rigidbody* rb) const;  // transform pose (no scale)
    void UpdateHandleLayers(RigidbodyData* b);
    void DropPairs(ColliderData* d, bool deliverExits);
    void ComputeContacts();
    void Deliver();
    void PullBody(RigidbodyData* b);
    static Collider* ColliderOf(const PhysicsHandle* h, int childIndex);
    static ColliderData* DataOf(const PhysicsHandle* h, int childIndex);  // ColliderOf's data

    btDefaultCollisionConfiguration config{physics::CollisionPools()};
    std::unique_ptr<PhysicsDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btOverlapFilterCallback> filter;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    Vector3 gravity{0.0f, -9.81f, 0.0f};
    std::vector<std::unique_ptr<ColliderData>> colliders;
    std::vector<std::unique_ptr<RigidbodyData>> bodies;
    bool anyPending = false;
    uint64_t bodiesVersion = 0;  // bumped as a body joins or leaves the world
    int areasAdded = 0;  // areas added since the broadphase was last rebuilt whole
    int stepsSinceAreas = 0;
    static constexpr int kAreaBatch = 32;
    uint64_t matrixVersion = 0;
    uint64_t currentStep = 1;  // the step that runs next (or is running)
    bool stepping = false;
    float lastDt = 0.02f;

    PairTable pairs;

    // Every collider's transform is watched: a step looks only at colliders whose
    // transform changed (and at all of them after a layer change anywhere).
    std::unordered_map<Transform*, std::vector<ColliderData*>> byTransform;
    std::vector<Transform*> changedTransforms;
    std::vector<ColliderData*> toPoll;
    uint64_t seenLayerEpoch = 0;
    int polledLastStep = 0;

    // Merged static geometry.
    std::unordered_map<uint64_t, std::unique_ptr<StaticArea>> areas;
    std::vector<StaticArea*> dirtyAreas;
    static constexpr float kAreaSize = 32.0f;
    bool MayMerge(const ColliderData* d) const;
    void AddToArea(ColliderData* d, const btTransform& pose);
    void RemoveFromArea(ColliderData* d);
    void FinishArea(StaticArea* a);
    void EjectFromArea(ColliderData* d);
    void WatchCollider(ColliderData* d);
    void UnwatchCollider(ColliderData* d);
    void PollCollider(ColliderData* d);

    // ---- contacts and events ----
    // One step's touching pairs, gathered from the manifolds in the order the manifolds
    // first name them. The lists are kept from step to step: once grown, a step allocates
    // nothing.
    struct Candidate {
        uint64_t key = 0;
        Collider* a = nullptr;
        Collider* b = nullptr;
        const ColliderData* da = nullptr;  // their data
        const ColliderData* db = nullptr;
        bool trigger = false;
        float minDistance = 1e30f;
    };
    struct CandidatePoint {
        uint32_t candidate = 0;
        ContactPoint point;  // oriented for the candidate's a
        float impulse = 0;   // along the point's normal
    };
    std::vector<Candidate> candidates;
    std::vector<CandidatePoint> candidatePoints;  // of solid candidates only
    // Open-addressed index of candidates by pair key; a slot counts only when stamped with
    // the running step's stamp, so nothing is cleared between steps.
    struct CandidateSlot {
        uint64_t key = 0;
        uint32_t stamp = 0;
        uint32_t index = 0;
    };
    std::vector<CandidateSlot> candidateSlots;
    uint32_t candidateStamp = 0;
    Candidate& CandidateFor(uint64_t key, bool& added);
    void IndexCandidates();

    struct PendingEvent {
        enum Kind { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter } kind;
        uint64_t key;
        Ref<Collider> a, b;
        int collision = -1;  // CollisionEnter: its place in `collisions`
        // Trigger stay: whether each side had a behaviour to hear it when the step's events
        // were made (good while no behaviour has started since, see `eventsEpoch`).
        bool toA = true, toB = true;
    };
    struct CollisionPair {
        Collision forA, forB;
    };
    std::vector<PendingEvent> events;
    std::vector<CollisionPair> collisions;
    uint64_t eventsEpoch = 0;   // Behaviour::StartEpoch() when the events were made
    uint64_t pairsEnded = 0;  // every pair ended, counted
    int eventsLastStep = 0;
    // Whether any running behaviour of the collider's object or its body's object takes
    // contact hooks, remembered until a behaviour starts anywhere or the collider is rebuilt.
    static bool MayReceive(const ColliderData* d);
};

// The body a collider belongs to, from what the world built (no walk up the hierarchy);
// falls back to the hierarchy for a collider not built yet.
inline Rigidbody* BodyOf(Collider* c) {
    const ColliderData* d = c->data;
    if (d && !d->pending && d->shape) return d->body ? d->body->rb : nullptr;
    return c->AttachedRigidbody();
}

// Combines material values by the rule with the higher priority of the two.
float CombineMaterial(float a, float b, MaterialCombine ra, MaterialCombine rb);

}  // namespace engine
