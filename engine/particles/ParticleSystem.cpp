/*
 * Simulates one particle effect from birth to death and keeps its play state. Step drives each
 * frame: it moves the living particles through Advance, lets EmitOver spawn new ones, then
 * delivers collision messages and calls Finish once nothing is emitting or alive. The control
 * calls only change state_, emitting_ and the particle list between steps, so state_ and emitting_
 * together tell whether a system is emitting or just living out its last particles. Random values
 * come from rng_ in a fixed order, so moving a draw changes what a given seed produces. Particles
 * are stored in simulation space and converted for sweeps and reading.
 */
#include "engine/particles/ParticleSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/TypeRegistry.h"
#include "engine/particles/ParticleSystemManager.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include <algorithm>
#include <cmath>

namespace engine {

ENGINE_REGISTER_TYPE(ParticleSystem)
    .Base("Behaviour")
    .Method("Play", static_cast<void (ParticleSystem::*)(bool)>(&ParticleSystem::Play))
    .Method("Pause", static_cast<void (ParticleSystem::*)(bool)>(&ParticleSystem::Pause))
    .Method("Clear", static_cast<void (ParticleSystem::*)(bool)>(&ParticleSystem::Clear))
    .Method("Emit", &ParticleSystem::Emit);

namespace {
constexpr float MinDuration = 0.05f;
constexpr float SurfaceOffset = 0.001f;  // a bounced particle restarts just off the surface
}  // namespace

ParticleSystem::ParticleSystem() = default;
ParticleSystem::~ParticleSystem() = default;

// Visits the settings only; play state, living particles and the generator are left out.
void ParticleSystem::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("main", main);
    v("emission", emission);
    v("shape", shape);
    v("velocityOverLifetime", velocityOverLifetime);
    v("colorOverLifetime", colorOverLifetime);
    v("sizeOverLifetime", sizeOverLifetime);
    v("collision", collision);
    v("renderer", renderer);
    v("useAutoRandomSeed", useAutoRandomSeed);
    v("randomSeed", randomSeed);
}

// The floor keeps EmitOver's loop moving: a looping system with duration 0 would otherwise use up
// no time per cycle and never finish the step.
float ParticleSystem::Duration() const { return std::max(MinDuration, main.duration); }

// ---------------------------------------------------------------- control

template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
    // Without an owning object there is no hierarchy to search, so the call reaches this system
    // alone.
    if (!withChildren || !gameObject) {
        f(this);
        return;
    }
    // Handles: stopping one system may disable or destroy others (stop actions).
    std::vector<Ref<ParticleSystem>> all;
    for (ParticleSystem* ps : gameObject->GetComponentsInChildren<ParticleSystem>(true)) all.emplace_back(ps);
    for (auto& r : all)
        if (ParticleSystem* ps = r.Get()) f(ps);
}

void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem* ps) { ps->PlaySelf(); });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForSelfAndChildren(withChildren, [behavior](ParticleSystem* ps) { ps->StopSelf(behavior); });
}

void ParticleSystem::Pause(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem* ps) {
        // emitting_ and time_ stay as they are, so a later Play continues where the pause began.
        if (ps->state_ == State::Playing) ps->state_ = State::Paused;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem* ps) {
        ps->particles_.clear();
        // A system that had stopped emitting was only waiting for these particles, so it ends now,
        // stop action included. One still emitting carries on with an empty list.
        if (ps->state_ == State::Playing && !ps->emitting_) ps->Finish();
    });
}

void ParticleSystem::Reseed() {
    uint64_t seed;
    if (useAutoRandomSeed) {
        const ParticleSystemManager* m = ParticleSystemManager::Current();
        const uint64_t base = Random::Derive(m ? m->Seed() : 0x5eedu);
        // The instance id gives systems under one base seed different sequences, and playCount_
        // does the same for successive plays of one system. Callers raise playCount_ after this,
        // so the first play uses 0.
        seed = (base << 32) ^ (static_cast<uint64_t>(InstanceId()) * 0x9e3779b97f4a7c15ULL) ^ playCount_;
    } else {
        // Going through 32 bits stops a negative seed from being sign-extended: -1 becomes
        // 4294967295.
        seed = static_cast<uint32_t>(randomSeed);
    }
    rng_.Seed(seed);
}

void ParticleSystem::PlaySelf() {
    switch (state_) {
        case State::Paused:
            state_ = State::Playing;
            return;
        case State::Playing:
            // Leaving the switch here skips Reseed, so the generator runs on and the old particles
            // stay alive beside the new ones.
            if (emitting_) return;
            break;  // stopped emitting, particles still alive: emit again from the start
        case State::Stopped:
            Reseed();
            ++playCount_;
            break;
    }
    state_ = State::Playing;
    emitting_ = true;
    time_ = 0.0f;
    emitAccumulator_ = 0.0f;
    delayLeft_ = std::max(0.0f, main.startDelay);
}

void ParticleSystem::StopSelf(ParticleSystemStopBehavior behavior) {
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) {
        particles_.clear();
        // Remembered so that clearing an already stopped system doesn't run its stop action a
        // second time.
        const bool wasStopped = state_ == State::Stopped;
        emitting_ = false;
        if (!wasStopped) Finish();
        return;
    }
    if (state_ == State::Stopped) return;
    emitting_ = false;
    state_ = State::Playing;  // a paused system lives out its particles
    // With nothing left to live out, the system ends at once instead of waiting for the next step.
    if (particles_.empty()) Finish();
}

// The state is reset before the stop action, so a callback sees a stopped system and may call Play
// without having it overwritten. The action comes last because it can disable or destroy the
// owner; no member is touched after it.
void ParticleSystem::Finish() {
    state_ = State::Stopped;
    emitting_ = false;
    time_ = 0.0f;
    switch (main.stopAction) {
        case ParticleSystemStopAction::None: break;
        case ParticleSystemStopAction::Disable:
            if (gameObject) gameObject->SetActive(false);
            break;
        case ParticleSystemStopAction::Destroy:
            if (gameObject) Object::Destroy(gameObject);
            break;
        case ParticleSystemStopAction::Callback: onSystemStopped.Invoke(); break;
    }
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    if (state_ != State::Stopped || !particles_.empty()) return true;
    if (!withChildren || !gameObject) return false;
    for (ParticleSystem* ps : gameObject->GetComponentsInChildren<ParticleSystem>(true))
        if (ps != this && (ps->state_ != State::Stopped || !ps->particles_.empty())) return true;
    return false;
}

void ParticleSystem::InternalEnable() {
    if (auto* m = ParticleSystemManager::Current()) m->Register(this);
    if (main.playOnAwake && state_ == State::Stopped) PlaySelf();
}

void ParticleSystem::InternalDisable() {
    if (auto* m = ParticleSystemManager::Current()) m->Unregister(this);
    // Deactivation ends the effect without its stop action.
    particles_.clear();
    hits_.clear();
    state_ = State::Stopped;
    emitting_ = false;
    time_ = 0.0f;
}

// ---------------------------------------------------------------- simulation

Vector3 ParticleSystem::ToWorld(const Vector3& p) const {
    // World-space particles are already stored in world coordinates, so this and the three
    // conversions below return their input unchanged. They do the same when there is no transform.
    return main.simulationSpace == ParticleSystemSimulationSpace::World || !transform ? p : transform->TransformPoint(p);
}
Vector3 ParticleSystem::ToWorldDirection(const Vector3& d) const {
    return main.simulationSpace == ParticleSystemSimulationSpace::World || !transform ? d : transform->TransformDirection(d);
}
Vector3 ParticleSystem::FromWorld(const Vector3& p) const {
    return main.simulationSpace == ParticleSystemSimulationSpace::World || !transform ? p : transform->InverseTransformPoint(p);
}
Vector3 ParticleSystem::FromWorldDirection(const Vector3& d) const {
    return main.simulationSpace == ParticleSystemSimulationSpace::World || !transform ? d : transform->InverseTransformDirection(d);
}

void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    if (state_ == State::Stopped) {
        // The particles live out on their own; the system is not emitting.
        Reseed();
        ++playCount_;
        state_ = State::Playing;
        // Keeps Step from running EmitOver, and lets the system finish when the last of these
        // particles dies.
        emitting_ = false;
    }
    for (int i = 0; i < count; ++i) Spawn(0.0f);
    // Reached when no particle was added, for example with maxParticles at 0 or a start lifetime
    // of 0.
    if (state_ == State::Playing && !emitting_ && particles_.empty()) Finish();
}

// `advance` is how many seconds before the end of the step the particle was born; it is moved by
// that much before joining the list. Emit passes 0, so its particles first move in the next step.
void ParticleSystem::Spawn(float advance) {
    // A full system returns before drawing any random number. A negative maxParticles counts as 0.
    if (static_cast<int>(particles_.size()) >= std::max(0, main.maxParticles)) return;
    Vector3 pos, dir;
    shape.Sample(rng_, pos, dir);
    Particle p;
    // Each draw has its own statement, which fixes the order as shape, lifetime, speed, size,
    // colour. As arguments of one call their order would be up to the compiler.
    p.lifetime = main.startLifetime.Evaluate(rng_.Value());
    const float speed = main.startSpeed.Evaluate(rng_.Value());
    p.size = main.startSize.Evaluate(rng_.Value());
    p.color = main.startColor.Evaluate(rng_.Value());
    p.age = 0.0f;
    if (main.simulationSpace == ParticleSystemSimulationSpace::World && transform) {
        p.position = transform->TransformPoint(pos);
        p.velocity = transform->TransformDirection(dir) * speed;
    } else {
        p.position = pos;
        p.velocity = dir * speed;
    }
    // Written as a negation so that a NaN lifetime is rejected too.
    if (!(p.lifetime > 0.0f)) return;
    // A particle that dies within its first stretch is never stored, though a hit it made on the
    // way is still recorded.
    if (advance > 0.0f && !Advance(p, advance)) return;
    particles_.push_back(p);
}

// Moves one particle by up to h seconds and returns whether it is still alive; the caller drops it
// on false. At most one collision is handled per call.
bool ParticleSystem::Advance(Particle& p, float h) {
    // Movement stops at the end of life: with lifetime 1, age 0.95 and h 0.1, the particle moves
    // for 0.05 seconds.
    const float step = std::min(h, p.lifetime - p.age);
    if (step <= 0.0f) {
        p.age = p.lifetime;
        return false;
    }
    // Gravity is given in world space, while position and velocity are in simulation space.
    const Vector3 accel = FromWorldDirection(Physics::Gravity() * main.gravityModifier);
    // Added to the movement but not to p.velocity, where it would build up step after step.
    const Vector3 extra = velocityOverLifetime.enabled ? velocityOverLifetime.velocity : Vector3(0.0f);
    // Exact for constant acceleration: from rest, -10 over 0.1 seconds moves the particle by
    // -0.05, whatever the step size.
    const Vector3 next = p.position + (p.velocity + extra) * step + accel * (0.5f * step * step);

    if (collision.enabled) {
        const Vector3 from = ToWorld(p.position);
        const Vector3 to = ToWorld(next);
        RaycastHit hit;
        // Zero length is tested before the sweep because the hit distance is divided by it below.
        const float length = glm::length(to - from);
        if (length > 0.0f && Physics::SweepPoint(from, to, collision.collidesWith, hit) && hit.collider) {
            GameObject* other = hit.collider->gameObject;
            // The share of the step spent before impact. A hit 0.5 along a path of 2 gives 0.25,
            // so gravity acts for a quarter of the step in vLocal.
            const float frac = std::clamp(hit.distance / length, 0.0f, 1.0f);
            const Vector3 vLocal = p.velocity + accel * (step * frac);
            ParticleCollisionEvent ev;
            ev.intersection = hit.point;
            ev.normal = hit.normal;
            ev.velocity = ToWorldDirection(vLocal + extra);
            ev.colliderObject = Ref<GameObject>(other);
            // One record per object, appended at its first hit; CollidedObjects relies on this
            // order.
            auto rec = std::find_if(hits_.begin(), hits_.end(), [&](const HitRecord& r) { return r.object.Get() == other; });
            if (rec == hits_.end()) {
                hits_.push_back({Ref<GameObject>(other), {}});
                rec = hits_.end() - 1;
            }
            rec->events.push_back(ev);
            p.age += step * frac;
            if (collision.onHit == ParticleCollisionHitAction::Kill) {
                p.position = FromWorld(hit.point);
                p.age = p.lifetime;
                return false;
            }
            const Vector3 n = FromWorldDirection(math::Normalized(hit.normal));
            // Splits the impact velocity into a part along the normal and a part along the
            // surface. With velocity (3, -4, 0), normal (0, 1, 0), and dampen and bounce both 0.5,
            // `into` is (0, -4, 0), `along` is (3, 0, 0) and the result is (1.5, 2, 0).
            const Vector3 into = n * glm::dot(vLocal, n);
            const Vector3 along = vLocal - into;
            p.velocity = along * (1.0f - math::Clamp01(collision.dampen)) - into * std::max(0.0f, collision.bounce);
            p.position = FromWorld(hit.point) + n * SurfaceOffset;
            // The loss is a share of the whole lifetime, not of what remains: 0.25 of a 4-second
            // life costs 1 second and may end the particle here.
            p.age += math::Clamp01(collision.lifetimeLoss) * p.lifetime;
            return p.age < p.lifetime;
        }
    }
    p.position = next;
    // Updated after the position, whose formula needs the velocity at the start of the step.
    p.velocity += accel * step;
    p.age += step;
    return p.age < p.lifetime;
}

// Splits the span at cycle ends and emits for each piece. With duration 1, time_ 0.9 and a span of
// 0.3, a looping system handles 0.1 to the end of the cycle and then 0.2 of the next.
void ParticleSystem::EmitOver(float span) {
    const float duration = Duration();
    float left = span;
    while (left > 0.0f && emitting_) {
        const float t0 = time_;
        const float cycleLeft = duration - t0;
        const float seg = std::min(left, cycleLeft);
        const float t1 = t0 + seg;
        // The tolerance treats a piece ending a rounding error short of the cycle's end as
        // reaching it.
        const bool endsCycle = seg >= cycleLeft - 1e-6f;
        left -= seg;
        // Particles born at cycle time te are `t1 - te + left` old at the end of the step.
        if (emission.enabled) {
            const float rate = emission.rateOverTime.Evaluate(rng_.Value());
            if (rate > 0.0f && seg > 0.0f) {
                // The fraction left over carries into later pieces and steps, so low rates still
                // emit: 10 per second over 0.05 seconds adds half a particle.
                emitAccumulator_ += rate * seg;
                // The tolerance keeps a particle due exactly at a cycle's end from being
                // lost to rounding in the running sum.
                while (emitAccumulator_ >= 1.0f - 1e-4f) {
                    emitAccumulator_ -= 1.0f;
                    // Works back from the end of the piece. At rate 10 over 0.25 seconds from an
                    // empty sum, the sum is 2.5; the two births leave 1.5 and 0.5, so they lie
                    // 0.15 and 0.05 seconds before t1.
                    const float te = t1 - emitAccumulator_ / rate;
                    Spawn(std::max(0.0f, t1 - te) + left);
                }
            }
            for (const ParticleBurst& b : emission.bursts) {
                const int cycles = std::max(1, b.cycleCount);
                for (int k = 0; k < cycles; ++k) {
                    const float bt = b.time + k * std::max(0.0f, b.repeatInterval);
                    // The end is excluded so that a burst on the border of two pieces fires once.
                    // At a cycle's end it is included, or a burst timed exactly at the duration
                    // would be lost when time_ returns to 0.
                    const bool inside = bt >= t0 && (bt < t1 || (endsCycle && bt <= t1 + 1e-6f));
                    if (!inside) continue;
                    // A certain burst uses no random number here, so lowering its probability
                    // below 1 shifts the later draws.
                    if (b.probability < 1.0f && rng_.Value() >= b.probability) continue;
                    const int count = static_cast<int>(std::lround(b.count.Evaluate(rng_.Value())));
                    for (int i = 0; i < count; ++i) Spawn(std::max(0.0f, t1 - bt) + left);
                }
            }
        }
        time_ = t1;
        if (endsCycle) {
            if (main.loop) {
                // emitAccumulator_ is kept, so the rate stays even across the seam between cycles.
                time_ = 0.0f;
            } else {
                time_ = duration;
                emitting_ = false;
            }
        }
    }
}

void ParticleSystem::Step(float deltaTime) {
    // Comes before the early returns, so a paused system or a zero step doesn't keep reporting old
    // hits.
    hits_.clear();
    if (state_ != State::Playing || !(deltaTime > 0.0f)) return;
    const float dt = deltaTime * std::max(0.0f, main.simulationSpeed);
    if (dt <= 0.0f) return;

    // Existing particles first; new ones are advanced from their birth to the step end.
    size_t w = 0;
    // Packs the survivors to the front in place, keeping their order; w never passes i, so no
    // unread particle is overwritten.
    for (size_t i = 0; i < particles_.size(); ++i)
        if (Advance(particles_[i], dt)) particles_[w++] = particles_[i];
    particles_.resize(w);

    if (emitting_) {
        float span = dt;
        if (delayLeft_ > 0.0f) {
            // Time beyond the delay is still emitted over: 0.05 seconds of delay in a step of 0.08
            // leaves 0.03. The delay runs on the scaled time.
            const float used = std::min(delayLeft_, span);
            delayLeft_ -= used;
            span -= used;
        }
        if (span > 0.0f) EmitOver(span);
    }

    // Receivers of the messages may destroy this system, so the handle is tested before any member
    // is read again.
    Ref<ParticleSystem> self(this);
    if (!hits_.empty() && collision.sendCollisionMessages) SendCollisionMessages();
    if (!self) return;
    if (state_ == State::Playing && !emitting_ && particles_.empty()) Finish();
}

void ParticleSystem::SendCollisionMessages() {
    // Held as a handle and resolved again for each hit object, since an earlier receiver may have
    // destroyed the owner.
    Ref<GameObject> own(gameObject);
    // Copy: a receiver may stop, clear or destroy this system.
    std::vector<Ref<GameObject>> objects;
    for (auto& h : hits_) objects.push_back(h.object);
    auto deliver = [](GameObject* target, GameObject* arg) {
        // Handles are gathered first because a receiver may add or remove components on the target
        // while messages go out. Those destroyed or disabled meanwhile are skipped.
        std::vector<Ref<Behaviour>> receivers;
        for (auto& c : target->Components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) receivers.emplace_back(b);
        for (auto& r : receivers)
            if (Behaviour* b = r.Get(); b && b->IsActiveAndEnabled()) b->OnParticleCollision(arg);
    };
    for (auto& o : objects) {
        GameObject* other = o.Get();
        if (!other) continue;
        deliver(other, own.Get());
        if (GameObject* self = own.Get()) deliver(self, other);
    }
}

// ---------------------------------------------------------------- reading

void ParticleSystem::Appearance(const Particle& p, float& size, Color& color) const {
    // Age as a share of life, from 0 to 1, is the input of both curves. Their results multiply the
    // start size and colour rather than replace them.
    const float t = p.lifetime > 0 ? math::Clamp01(p.age / p.lifetime) : 1.0f;
    size = p.size * (sizeOverLifetime.enabled ? sizeOverLifetime.size.Evaluate(t) : 1.0f);
    color = p.color;
    if (colorOverLifetime.enabled) {
        const Color c = colorOverLifetime.color.Evaluate(t);
        color = {p.color.r * c.r, p.color.g * c.g, p.color.b * c.b, p.color.a * c.a};
    }
}

ParticleView ParticleSystem::MakeView(const Particle& p) const {
    ParticleView v;
    v.position = ToWorld(p.position);
    const Vector3 extra = velocityOverLifetime.enabled ? velocityOverLifetime.velocity : Vector3(0.0f);
    // Includes the module's velocity, which Advance applies without storing it in the particle.
    v.velocity = ToWorldDirection(p.velocity + extra);
    Appearance(p, v.size, v.color);
    v.age = p.age;
    v.lifetime = p.lifetime;
    return v;
}

// `fn` runs while the list is being walked, so it must not emit, clear or step this system.
void ParticleSystem::ForEachParticle(const std::function<void(const ParticleView&)>& fn) const {
    for (const Particle& p : particles_) fn(MakeView(p));
}

void ParticleSystem::AppendBillboards(std::vector<ParticleBillboard>& out, float share) const {
    share = math::Clamp01(share);
    const bool local = main.simulationSpace == ParticleSystemSimulationSpace::Local && transform;
    // Fetched once for the whole loop instead of once per particle.
    const Matrix4x4 toWorld = local ? transform->LocalToWorldMatrix() : Matrix4x4(1.0f);
    out.reserve(out.size() + static_cast<size_t>(static_cast<float>(particles_.size()) * share) + 1);
    // At share 0.5 the running values are 0.5, 1, 1.5, 2, so particles 1, 3, 5 and so on are
    // drawn. Share 0 draws none.
    for (size_t i = 0; i < particles_.size(); ++i) {
        // Particle i is drawn when the running share passes a whole number.
        if (share < 1.0f && std::floor((i + 1) * share) <= std::floor(i * share)) continue;
        const Particle& p = particles_[i];
        ParticleBillboard b;
        b.position = local ? Vector3(toWorld * Vector4(p.position, 1.0f)) : p.position;
        Appearance(p, b.size, b.color);
        out.push_back(b);
    }
}

int ParticleSystem::GetCollisionEvents(GameObject* other, std::vector<ParticleCollisionEvent>& out) const {
    // Cleared first, so an object that wasn't hit gives an empty list and 0. The null test below
    // keeps a null argument from matching a record whose object is gone.
    out.clear();
    for (const HitRecord& h : hits_)
        if (h.object.Get() == other && other) {
            out = h.events;
            break;
        }
    return static_cast<int>(out.size());
}

// Objects destroyed since the hit are left out, so the list may be shorter than the number of
// records.
std::vector<GameObject*> ParticleSystem::CollidedObjects() const {
    std::vector<GameObject*> out;
    for (const HitRecord& h : hits_)
        if (GameObject* g = h.object.Get()) out.push_back(g);
    return out;
}

}  // namespace engine
