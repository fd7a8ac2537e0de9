/*
 * Keeps tweens in reusable slots and moves the live ones on once per frame in LateUpdate. A tween
 * waits out its delay, takes its start value in Begin, then has Advance work out progress and
 * Apply write the eased value until Finish ends it. Ending only marks the slot dead and raises its
 * generation, which cuts off old handles at once; LateUpdate empties the slot later. Callbacks may
 * kill or complete the tween being processed, so code that runs one compares generations before it
 * goes on.
 */
#include "engine/tween/TweenSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include <algorithm>
#include <cmath>

namespace engine {

namespace {

TweenSystem* g_current = nullptr;
uint32_t g_nextSerial = 1;

// Frame times are floats summed over many frames; this keeps a tween due at 0.5 s from
// slipping a frame on rounding.
constexpr double kTimeEpsilon = 1e-6;

// The flag exists for its initializer, which registers the factory during static initialization,
// so an engine created afterwards can be given a tween system.
[[maybe_unused]] const bool g_registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<TweenSystem>(e)); });
    return true;
}();

Vector4 FromQuat(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
// The quaternion constructor takes w first, while the vector stores it last.
Quaternion ToQuat(const Vector4& v) { return Quaternion(v.w, v.x, v.y, v.z); }
// Ignores w and does not clamp e, so back and elastic curves can run past either end.
Vector3 Lerp3(const Vector4& a, const Vector4& b, float e) { return Vector3(a) + (Vector3(b) - Vector3(a)) * e; }

// Runs a callback kept in a tween's slot. The callback may replace itself or kill its
// tween, so it runs from a local and goes back only if the slot was not given a new one.
void Invoke(std::function<void()>& slot) {
    if (!slot) return;
    std::function<void()> fn = std::move(slot);
    slot = nullptr;
    fn();
    if (!slot) slot = std::move(fn);
}

// Relies on the order of the enum: a kind that moves a transform must be declared ahead of Value.
bool IsTransformKind(TweenKind k) { return k < TweenKind::Value; }

}  // namespace

// The newest system becomes the current one. Serials start at 1, so a default handle, whose system
// is 0, matches none.
TweenSystem::TweenSystem(Engine& engine) : engine_(engine), serial_(g_nextSerial++) { g_current = this; }

TweenSystem::~TweenSystem() {
    // A newer system may have taken over already; destroying the older one must not clear it.
    if (g_current == this) g_current = nullptr;
}

TweenSystem* TweenSystem::Current() { return g_current; }

// Takes the most recently freed slot, or else the next unused one, adding a chunk when the last is
// full. Growing the list of chunks does not move the slots, so references to a TweenData stay
// valid while callbacks create tweens. The caller fills in the rest through `data`.
Tween TweenSystem::Create(TweenKind kind, TweenData*& data) {
    uint32_t i;
    if (!free_.empty()) {
        i = free_.back();
        free_.pop_back();
    } else {
        if ((used_ >> kChunkShift) >= chunks_.size()) chunks_.push_back(std::make_unique<TweenData[]>(kChunkSize));
        i = used_++;
    }
    TweenData& d = At(i);
    d.state = TweenData::State::Waiting;
    d.kind = kind;
    d.createdFrame = engine_.clock.frameCount;
    ++active_;
    data = &d;
    return Tween(i, d.generation, serial_);
}

// The index is checked before the slot is touched. A handle from another system, or one whose slot
// has since moved on to a new generation, finds nothing.
TweenData* TweenSystem::Find(const Tween& t) {
    if (t.system_ != serial_ || t.index_ >= used_) return nullptr;
    TweenData& d = At(t.index_);
    if (d.generation != t.generation_) return nullptr;
    if (d.state != TweenData::State::Waiting && d.state != TweenData::State::Running) return nullptr;
    return &d;
}

void TweenSystem::SetTarget(TweenData& d, Object* target) {
    d.target.Reset(target);
    // Remembered here so that later checks can use a static_cast to reach the component's game
    // object.
    d.targetIsComponent = dynamic_cast<Component*>(target) != nullptr;
}

// A transform tween needs the object it moves, and any tween given a target needs that as well.
// For a component target, the game object that owns it must also be alive.
bool TweenSystem::TargetsAlive(TweenData& d) const {
    if (IsTransformKind(d.kind)) {
        Transform* t = d.transform.Get();
        if (!t || !t->gameObject || !t->gameObject->IsAlive()) return false;
    }
    if (d.target.Slot() != 0) {  // a target was given
        Object* o = d.target.Get();
        if (!o || !o->IsAlive()) return false;
        if (d.targetIsComponent) {
            GameObject* g = static_cast<Component*>(o)->gameObject;
            if (g && !g->IsAlive()) return false;
        }
    }
    return true;
}

// Must run once per live tween, or the active count goes wrong. The callbacks stay in the slot,
// which lets Finish still run onComplete afterwards.
void TweenSystem::Drop(TweenData& d) {
    d.state = TweenData::State::Dead;
    ++d.generation;
    --active_;
}

void TweenSystem::Reclaim(uint32_t i) {
    TweenData& d = At(i);
    // The generation has to survive the reset; starting over would let old handles match the
    // slot's next tween.
    const uint32_t gen = d.generation;
    d = TweenData{};  // lets go of callbacks and what they hold
    d.generation = gen;
    free_.push_back(i);
}

// Returns false if the tween is over, either because a target is gone or because onStart ended it.
bool TweenSystem::Begin(TweenData& d) {
    if (!TargetsAlive(d)) {
        Drop(d);
        return false;
    }
    // Read now and not at creation, so a delayed tween sets off from where the object is when the
    // delay ends. A start value given beforehand is kept.
    if (!d.hasFrom) {
        Transform* t = d.transform.Get();
        switch (d.kind) {
            case TweenKind::Move:
            case TweenKind::Jump: d.from = Vector4(t->Position(), 0.0f); break;
            case TweenKind::LocalMove: d.from = Vector4(t->LocalPosition(), 0.0f); break;
            case TweenKind::MoveAxis: d.from.x = t->Position()[d.axis]; break;
            case TweenKind::LocalMoveAxis: d.from.x = t->LocalPosition()[d.axis]; break;
            case TweenKind::Rotate: d.from = FromQuat(t->Rotation()); break;
            case TweenKind::LocalRotate: d.from = FromQuat(t->LocalRotation()); break;
            case TweenKind::RotateEuler: d.from = Vector4(t->EulerAngles(), 0.0f); break;
            case TweenKind::LocalRotateEuler: d.from = Vector4(t->LocalEulerAngles(), 0.0f); break;
            case TweenKind::Scale: d.from = Vector4(t->LocalScale(), 0.0f); break;
            case TweenKind::Value: d.from = d.access->Get(); break;
            case TweenKind::Call: break;
        }
    }
    // Set before onStart, so the handle reads as started inside the callback and a Complete from
    // there does not begin the tween again.
    d.state = TweenData::State::Running;
    const uint32_t gen = d.generation;
    Invoke(d.onStart);
    return d.generation == gen;
}

// May drop the tween, so callers compare its generation afterwards.
void TweenSystem::Apply(TweenData& d, float progress) {
    const float e = Easing::Evaluate(d.ease, progress, d.overshoot);
    if (d.kind == TweenKind::Value) {
        d.access->Set(d.from + (d.to - d.from) * e);
        return;
    }
    if (d.kind == TweenKind::Call) return;
    Transform* t = d.transform.Get();
    if (!t) {  // destroyed by a callback of this update
        Drop(d);
        return;
    }
    switch (d.kind) {
        case TweenKind::Move: t->SetPosition(Lerp3(d.from, d.to, e)); break;
        case TweenKind::LocalMove: t->SetLocalPosition(Lerp3(d.from, d.to, e)); break;
        // Takes the other two axes from the present position on each update, so separate tweens
        // can drive x and y of one object together.
        case TweenKind::MoveAxis: {
            Vector3 p = t->Position();
            p[d.axis] = d.from.x + (d.to.x - d.from.x) * e;
            t->SetPosition(p);
            break;
        }
        case TweenKind::LocalMoveAxis: {
            Vector3 p = t->LocalPosition();
            p[d.axis] = d.from.x + (d.to.x - d.from.x) * e;
            t->SetLocalPosition(p);
            break;
        }
        // glm::slerp takes the short arc and extrapolates for overshooting curves.
        case TweenKind::Rotate: t->SetRotation(glm::slerp(ToQuat(d.from), ToQuat(d.to), e)); break;
        case TweenKind::LocalRotate: t->SetLocalRotation(glm::slerp(ToQuat(d.from), ToQuat(d.to), e)); break;
        // Blends the angles themselves: from 0 to 720 degrees, e = 0.25 gives 180, so the full
        // turns are played out.
        case TweenKind::RotateEuler: t->SetRotation(math::Euler(Lerp3(d.from, d.to, e))); break;
        case TweenKind::LocalRotateEuler: t->SetLocalRotation(math::Euler(Lerp3(d.from, d.to, e))); break;
        case TweenKind::Scale: t->SetLocalScale(Lerp3(d.from, d.to, e)); break;
        case TweenKind::Jump: {
            // With two jumps, e = 0.25 gives hops = 0.5 and u = 0.5, the top of the first hop: 4 *
            // 0.5 * 0.5 = 1 times jumpPower.
            Vector3 p = Lerp3(d.from, d.to, e);
            // Each hop is a parabola over its share of the way, 0 at its ends and jumpPower at its middle.
            float hops = e * static_cast<float>(d.numJumps);
            // A curve that overshoots past 1 would otherwise start an extra hop beyond the end.
            float u = e >= 1.0f ? 0.0f : hops - std::floor(hops);
            p.y += d.jumpPower * 4.0f * u * (1.0f - u);
            t->SetPosition(p);
            break;
        }
        default: break;
    }
}

// Dropped first, so the callback sees an inactive handle and cannot complete the same tween twice.
void TweenSystem::Finish(TweenData& d) {
    Drop(d);
    Invoke(d.onComplete);
}

void TweenSystem::Advance(TweenData& d, double dt) {
    d.elapsed += dt;
    if (d.state == TweenData::State::Waiting) {
        if (d.elapsed + kTimeEpsilon < d.delay) return;
        // Time beyond the delay counts towards the first loop: a delay of 0.5 passed at 0.516
        // leaves 0.016. The max covers a start that the tolerance let in slightly early.
        d.elapsed = std::max(0.0, d.elapsed - d.delay);
        if (!Begin(d)) return;
    }

    bool finished = false;
    // Without a duration there is nothing to divide by: a finite tween ends in this update, an
    // endless one applies its end value every frame.
    if (d.duration <= 0.0f) {
        finished = d.loops >= 0;
        d.elapsed = 0;
    } else if (d.elapsed + kTimeEpsilon >= d.duration) {
        // One long frame can cover several loops: with a duration of 0.5 and 1.2 elapsed, two have
        // passed and 0.2 carries over into the third.
        int64_t passed = static_cast<int64_t>(std::floor((d.elapsed + kTimeEpsilon) / d.duration));
        if (d.loops >= 0 && d.completedLoops + passed >= d.loops) {
            finished = true;
            d.completedLoops = d.loops;
        } else {
            d.completedLoops += passed;
            d.elapsed = std::max(0.0, d.elapsed - static_cast<double>(passed) * d.duration);
        }
    }

    float progress;
    if (finished) {
        // A yoyo with an even number of runs ends back at its start.
        const bool endsBack = d.loopType == LoopType::Yoyo && d.loops > 0 && d.loops % 2 == 0;
        progress = endsBack ? 0.0f : 1.0f;
    } else {
        progress = d.duration > 0.0f ? static_cast<float>(std::min(1.0, d.elapsed / d.duration)) : 1.0f;
        // Odd loops of a yoyo run backwards, so 0.25 becomes 0.75. Progress is flipped before
        // easing, which makes the way back retrace the same curve.
        if (d.loopType == LoopType::Yoyo && (d.completedLoops & 1)) progress = 1.0f - progress;
    }

    // Both checks below guard against a tween that ended on the way; going on would drop it a
    // second time and run onComplete after a kill.
    const uint32_t gen = d.generation;
    Apply(d, progress);
    if (d.generation != gen) return;
    Invoke(d.onUpdate);
    if (d.generation != gen) return;
    if (finished) Finish(d);
}

void TweenSystem::LateUpdate() {
    const Clock& c = engine_.clock;
    const double scaled = c.deltaTime;
    const double unscaled = c.unscaledDeltaTime;
    const int64_t frame = c.frameCount;
    // Tweens made by callbacks during this loop land in free slots or past `n`; the frame
    // check keeps them still until the next frame either way.
    const uint32_t n = used_;
    for (uint32_t i = 0; i < n; ++i) {
        TweenData& d = At(i);
        switch (d.state) {
            case TweenData::State::Free: continue;
            // Ended since its last visit, for example by a Kill from game code. Slots are emptied
            // in this loop alone, outside the tween's own callbacks.
            case TweenData::State::Dead: Reclaim(i); continue;
            default: break;
        }
        // A new tween first moves in the frame after its creation, so that frame's delta time does
        // not count towards it.
        if (d.createdFrame == frame) continue;
        if (!TargetsAlive(d)) {
            Drop(d);
            Reclaim(i);
            continue;
        }
        Advance(d, d.ignoreTimeScale ? unscaled : scaled);
        if (d.state == TweenData::State::Dead) Reclaim(i);
    }
}

// A waiting tween skips the rest of its delay but still takes its start value and runs onStart.
// The final value is applied without running onUpdate.
void TweenSystem::Complete(TweenData& d) {
    const uint32_t gen = d.generation;
    if (d.state == TweenData::State::Waiting && !Begin(d)) return;
    if (d.generation != gen) return;
    if (d.loops > 0) d.completedLoops = d.loops;
    const bool endsBack = d.loopType == LoopType::Yoyo && d.loops > 0 && d.loops % 2 == 0;
    // Checked again because onStart may have destroyed a target. In that case the tween is dropped
    // and onComplete does not run.
    if (TargetsAlive(d)) Apply(d, endsBack ? 0.0f : 1.0f);
    else Drop(d);
    if (d.generation != gen) return;
    Finish(d);
}

void TweenSystem::Kill(TweenData& d, bool complete) {
    if (complete) Complete(d);
    else Drop(d);
}

// Accepts the moved transform, its game object, the set target, or the game object owning a target
// component. Passing a game object thus also finds tweens tied to a component on it.
bool TweenSystem::Matches(TweenData& d, const Object* target) const {
    if (IsTransformKind(d.kind))
        if (Transform* t = d.transform.Get())
            if (t == target || t->gameObject == target) return true;
    if (Object* o = d.target.Get()) {
        if (o == target) return true;
        if (d.targetIsComponent && static_cast<Component*>(o)->gameObject == target) return true;
    }
    return false;
}

int TweenSystem::Kill(const Object* target, bool complete) {
    // Null must not get as far as Matches, where it would equal the empty gameObject of a
    // component that has no owner.
    if (!target) return 0;
    int killed = 0;
    for (uint32_t i = 0; i < used_; ++i) {
        TweenData& d = At(i);
        // Slots that have already ended are skipped, since dropping one again would upset the
        // active count.
        if (d.state != TweenData::State::Waiting && d.state != TweenData::State::Running) continue;
        if (!Matches(d, target)) continue;
        Kill(d, complete);
        ++killed;
    }
    return killed;
}

// The slots are only marked here; the next LateUpdate makes them available again.
void TweenSystem::KillAll(bool complete) {
    for (uint32_t i = 0; i < used_; ++i) {
        TweenData& d = At(i);
        if (d.state == TweenData::State::Waiting || d.state == TweenData::State::Running) Kill(d, complete);
    }
}

}  // namespace engine
