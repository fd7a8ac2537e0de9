/*
 * Connects a behaviour to the current engine, which keeps the routines and timed calls and runs
 * the hooks. The behaviour itself holds just its flags, and passes itself along as the owner so
 * the engine can stop or cancel what belongs to it. Starting, stopping and scheduling need a
 * current engine, while SetEnabled and RoutineHandle::IsRunning also work without one.
 */
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
uint64_t g_startEpoch = 0;
}  // namespace

Behaviour::Behaviour() { asBehaviour_ = this; }
Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (Engine::HasCurrent()) Engine::Current().BehaviourEnabledChanged(this);
}

uint64_t Behaviour::StartEpoch() { return g_startEpoch; }
void Behaviour::NoteStarted() { ++g_startEpoch; }

bool Behaviour::IsActiveAndEnabled() const { return enabled_ && gameObject && gameObject->ActiveInHierarchy(); }

void Behaviour::VisitFields(FieldVisitor& v) { v("enabled", enabled_); }

// A class that does not override a hook reaches this default once. The cleared flag then makes the
// engine drop it from that dispatch list, so unused hooks cost nothing afterwards.
void Behaviour::OnFrame() { wantsFrame = false; }
void Behaviour::OnLateFrame() { wantsLateFrame = false; }
void Behaviour::OnPhysicsStep() { wantsPhysicsStep = false; }

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    if (!gameObject || !gameObject->ActiveInHierarchy() || !gameObject->IsAlive()) {
        Log::Warning("Routine not started: object '{}' is inactive", gameObject ? gameObject->name : std::string("?"));
        return {};
    }
    return Engine::Current().StartRoutine(this, std::move(routine));
}

void Behaviour::StopRoutine(RoutineHandle& handle) {
    if (handle) Engine::Current().StopRoutine(handle.id);
    handle = {};
}

void Behaviour::StopAllRoutines() { Engine::Current().StopRoutinesOf(this); }

void Behaviour::ScheduleCall(const MethodKey& key, std::function<void()> fn, float delay, float repeat) {
    Engine::Current().ScheduleCall(this, key, std::move(fn), delay, repeat);
}
void Behaviour::CancelCalls(const MethodKey* key) { Engine::Current().CancelCalls(this, key); }
bool Behaviour::HasCalls(const MethodKey* key) const { return Engine::Current().HasCalls(this, key); }

bool RoutineHandle::IsRunning() const { return id && Engine::HasCurrent() && Engine::Current().IsRoutineRunning(id); }

}  // namespace engine
