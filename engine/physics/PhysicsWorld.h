#pragma once
// PhysicsWorld: the engine system that runs the Bullet simulation. Every engine gets one.
// Each physics step it picks up changed transforms, layers and enabled states, steps the
// simulation once by the fixed step, writes dynamic bodies back to their transforms and
// then tells behaviours about trigger enter / stay / exit and collision enter.
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include <cstdint>
#include <memory>

namespace engine {

class Collider;
class Rigidbody;

class PhysicsWorld final : public EngineSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    // The world of the current engine, null when there is none.
    static PhysicsWorld* Current();

    Vector3 Gravity() const;
    void SetGravity(const Vector3& g);

    void PhysicsStep(float dt) override;
    void ObjectDestroyed(Object* obj) override;
    // Pushes every pending change (new colliders, transforms, layers) to the simulation.
    void SyncTransforms();

    // Component registration (colliders and bodies call these when enabled / disabled).
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    // Shape, trigger flag or scale changed: rebuilt before the next step or query.
    void ColliderChanged(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    // Settings changed. `rebuild` for what changes the body's make-up (mass, kinematic
    // flag, centre of mass); constraints, gravity and drag apply at once.
    void BodyChanged(Rigidbody* rb, bool rebuild);

    // Counters, for tests and tools.
    int ColliderCount() const;
    int BodyCount() const;
    int ContactPairCount() const;  // trigger and collision pairs currently touching
    int BroadphasePairCount() const;  // pairs of overlapping bounds the narrowphase visits
    int ManifoldCount() const;        // contact manifolds the dispatcher holds
    // Trigger and collision events the last step queued for delivery (stays included).
    int EventsLastStep() const;
    uint64_t StepCount() const;
    // Colliders the last step looked at for transform or layer changes (those whose
    // transform changed; all of them after a layer change).
    int CollidersPolledLastStep() const;
    // Areas of merged static boxes in the simulation, and the boxes merged into them.
    int StaticAreaCount() const;
    int MergedColliderCount() const;

    struct Impl;
    Impl& Internal() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
