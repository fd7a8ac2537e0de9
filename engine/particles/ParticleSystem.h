#pragma once
// ParticleSystem: emits, moves and retires particles on the CPU, deterministically from
// its seed. The particle system manager steps every one on an active object once a frame.
//
// Play states, as the game reads them:
// - Play starts a stopped system (time 0, after the start delay), resumes a paused one,
//   and restarts emission of one that was stopped emitting; on a system already emitting
//   it does nothing.
// - A system is playing (IsPlaying) from Play until it has stopped emitting (its
//   duration ran out, not looping, or Stop) and its last particle has died; then it is
//   stopped and its stop action runs. StopEmittingAndClear stops at once.
// - IsAlive: playing or paused, with particles or more to come.
// - Deactivating the object clears the system and stops it; with playOnAwake it plays
//   again when the object is active again.
// Collisions: with the collision module on, each particle's movement in a step is swept
// against the physics world (solid colliders on the collidesWith layers). Hits are kept
// as this step's collision events and, with sendCollisionMessages, reported to the
// behaviours of the hit object (OnParticleCollision with this system's object) and of
// this object (with the hit one).
// Drawing: the manager puts the live particles in the render system's draw list each
// frame; ForEachParticle gives the same particles with their velocities and ages.
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/particles/ParticleModules.h"
#include "engine/particles/ParticleRandom.h"
#include "engine/render/ParticleDrawList.h"
#include <functional>
#include <vector>

namespace engine {

// One live particle as the renderer and tests see it (world space).
struct ParticleView {
    Vector3 position{0.0f};
    Vector3 velocity{0.0f};
    float size = 1.0f;
    Color color;
    float age = 0.0f;
    float lifetime = 1.0f;  // the start lifetime
    float RemainingLifetime() const { return lifetime - age; }
};

struct ParticleCollisionEvent {
    Vector3 intersection{0.0f};  // world point of the hit
    Vector3 normal{0.0f};
    Vector3 velocity{0.0f};      // the particle's world velocity on impact
    Ref<GameObject> colliderObject;
};

class ParticleSystem : public Behaviour {
    ENGINE_COMPONENT(ParticleSystem)
public:
    ParticleSystem();
    ~ParticleSystem() override;

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    VelocityOverLifetimeModule velocityOverLifetime;
    ColorOverLifetimeModule colorOverLifetime;
    SizeOverLifetimeModule sizeOverLifetime;
    CollisionModule collision;
    ParticleRendererModule renderer;
    bool useAutoRandomSeed = true;  // false: every Play from stopped repeats `randomSeed`
    int randomSeed = 0;

    Event<> onSystemStopped;  // with stop action Callback

    void VisitFields(FieldVisitor& v) override;

    // withChildren: also every particle system below this object.
    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Emits `count` particles now (also when not playing; they live out on their own).
    void Emit(int count);

    bool IsPlaying() const { return state_ == State::Playing; }
    bool IsPaused() const { return state_ == State::Paused; }
    bool IsStopped() const { return state_ == State::Stopped; }
    bool IsEmitting() const { return state_ == State::Playing && emitting_; }
    bool IsAlive(bool withChildren = true) const;
    int ParticleCount() const { return static_cast<int>(particles_.size()); }
    // Seconds into the current emission cycle.
    float PlaybackTime() const { return time_; }

    // Advances the simulation by `deltaTime` seconds of its clock (before simulationSpeed).
    void Step(float deltaTime);

    // Every live particle, in world space, with its size and colour over lifetime applied.
    void ForEachParticle(const std::function<void(const ParticleView&)>& fn) const;
    // Appends every live particle drawn at the given share (0..1, evenly spread) as a
    // camera-facing billboard.
    void AppendBillboards(std::vector<ParticleBillboard>& out, float share = 1.0f) const;
    // The collision events of the last step with `other`; returns how many.
    int GetCollisionEvents(GameObject* other, std::vector<ParticleCollisionEvent>& out) const;
    // Every object hit in the last step, in the order of their first hit.
    std::vector<GameObject*> CollidedObjects() const;

    // Engine internals.
    void InternalEnable() override;
    void InternalDisable() override;

private:
    enum class State { Stopped, Playing, Paused };
    struct Particle {
        Vector3 position;  // in the simulation space
        Vector3 velocity;
        float age;
        float lifetime;
        float size;
        Color color;
    };
    struct HitRecord {
        Ref<GameObject> object;
        std::vector<ParticleCollisionEvent> events;
    };

    template <class F> void ForSelfAndChildren(bool withChildren, F&& f);
    void PlaySelf();
    void StopSelf(ParticleSystemStopBehavior behavior);
    void Reseed();
    void Finish();
    void EmitOver(float span);
    void Spawn(float advance);
    bool Advance(Particle& p, float h);
    void SendCollisionMessages();
    Vector3 ToWorld(const Vector3& p) const;
    Vector3 ToWorldDirection(const Vector3& d) const;
    Vector3 FromWorld(const Vector3& p) const;
    Vector3 FromWorldDirection(const Vector3& d) const;
    void Appearance(const Particle& p, float& size, Color& color) const;
    ParticleView MakeView(const Particle& p) const;
    float Duration() const;

    State state_ = State::Stopped;
    bool emitting_ = false;
    float time_ = 0.0f;
    float delayLeft_ = 0.0f;
    float emitAccumulator_ = 0.0f;
    uint32_t playCount_ = 0;
    ParticleRandom rng_;
    std::vector<Particle> particles_;
    std::vector<HitRecord> hits_;
};

}  // namespace engine
