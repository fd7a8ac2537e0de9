#pragma once
// Behaviour: a component with an enabled flag, engine hooks, routines and timed calls.
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include <cstdint>
#include <cstring>
#include <functional>
#include <typeinfo>

namespace engine {

class Collider;
struct Collision;

// Identity of a member function, used as the "name" of a timed call.
struct MethodKey {
    unsigned char bytes[32] = {};
    const std::type_info* type = nullptr;
    bool operator==(const MethodKey& o) const {
        return type && o.type && *type == *o.type && std::memcmp(bytes, o.bytes, sizeof bytes) == 0;
    }
    template <class T>
    static MethodKey Of(void (T::*m)()) {
        static_assert(sizeof(m) <= sizeof(MethodKey::bytes));
        MethodKey k;
        std::memcpy(k.bytes, &m, sizeof m);
        k.type = &typeid(m);
        return k;
    }
};

class Behaviour : public Component {
public:
    Behaviour();
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled, and its object active in the hierarchy.
    bool IsActiveAndEnabled() const;
    bool IsEnabledFlag() const override { return enabled_; }
    void VisitFields(FieldVisitor& v) override;

    // ---- engine hooks ----
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnFrame();
    virtual void OnLateFrame();
    virtual void OnPhysicsStep();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider*) {}
    virtual void OnTriggerStay(Collider*) {}
    virtual void OnTriggerExit(Collider*) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnParticleCollision(GameObject*) {}
    virtual void OnApplicationPause(bool) {}

    // ---- routines ----
    // Starts a routine owned by this behaviour; it runs at once up to its first wait.
    // Returns an empty handle (and logs) when the object is not active.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();

    // ---- timed calls (scaled time) ----
    template <class T>
    void Invoke(void (T::*m)(), float delay) {
        ScheduleCall(MethodKey::Of(m), [this, m] { (static_cast<T*>(this)->*m)(); }, delay, -1.0f);
    }
    template <class T>
    void InvokeRepeating(void (T::*m)(), float delay, float repeatRate) {
        ScheduleCall(MethodKey::Of(m), [this, m] { (static_cast<T*>(this)->*m)(); }, delay,
                     repeatRate > 0 ? repeatRate : -1.0f);
    }
    template <class T>
    void CancelInvoke(void (T::*m)()) { MethodKey k = MethodKey::Of(m); CancelCalls(&k); }
    void CancelInvoke() { CancelCalls(nullptr); }
    template <class T>
    bool IsInvoking(void (T::*m)()) const { MethodKey k = MethodKey::Of(m); return HasCalls(&k); }
    bool IsInvoking() const { return HasCalls(nullptr); }

    // Engine bookkeeping.
    bool started = false;
    bool wantsFrame = true, wantsLateFrame = true, wantsPhysicsStep = true;
    // Place in the engine's frame, late-frame and physics-step dispatch lists (-1: not in it).
    int hookSlot[3] = {-1, -1, -1};
    // Whether trigger and collision hooks are delivered to it (colliders and renderers say
    // no). Set at construction.
    bool receivesContacts = true;
    // Bumped each time a behaviour starts running anywhere, so a system that remembered an
    // object had no running behaviour of some kind looks again only after one started.
    static uint64_t StartEpoch();
    static void NoteStarted();

private:
    void ScheduleCall(const MethodKey& key, std::function<void()> fn, float delay, float repeat);
    void CancelCalls(const MethodKey* key);
    bool HasCalls(const MethodKey* key) const;
    bool enabled_ = true;
};

}  // namespace engine
