/*
 * Links nested coroutines and records what a suspended one is waiting for. A routine and the
 * children it awaits share one RoutineState, whose leaf is the innermost handle. Awaiting a child
 * moves leaf down, finishing moves it back to the parent, and each wait type writes its condition
 * there.
 */
#include "engine/core/Routine.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include <exception>

namespace engine {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    // Returning the parent's handle resumes it at once without deepening the stack. Only a routine
    // with no parent marks the state done.
    if (p.continuation) {
        if (p.state) p.state->leaf = p.continuation;
        return p.continuation;
    }
    if (p.state) p.state->done = true;
    return std::noop_coroutine();
}

// Rethrows to learn the type, then logs and swallows it, so a waiting parent carries on as if the
// child had finished.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error("Routine ended by an exception: {}", e.what());
    } catch (...) {
        Log::Error("Routine ended by an unknown exception");
    }
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    auto& child = h_.promise();
    child.state = parent.promise().state;
    child.continuation = parent;
    if (child.state) child.state->leaf = h_;
    return h_;
}

static RoutineState* StateOf(Routine::Handle h) {
    RoutineState* s = h.promise().state;
    s->leaf = h;
    return s;
}

void NextFrame::await_suspend(Routine::Handle h) const {
    RoutineState* s = StateOf(h);
    s->kind = WaitKind::NextFrame;
    // A wait begun in frame 10 wakes in frame 11.
    s->wakeFrame = Engine::Current().clock.frameCount + 1;
}

void Seconds::await_suspend(Routine::Handle h) const {
    RoutineState* s = StateOf(h);
    s->kind = WaitKind::Seconds;
    s->wakeTime = Engine::Current().clock.time + seconds;
}

void SecondsRealtime::await_suspend(Routine::Handle h) const {
    RoutineState* s = StateOf(h);
    s->kind = WaitKind::SecondsRealtime;
    s->wakeTime = Engine::Current().clock.unscaledTime + seconds;
}

void EndOfFrame::await_suspend(Routine::Handle h) const { StateOf(h)->kind = WaitKind::EndOfFrame; }

void PhysicsStep::await_suspend(Routine::Handle h) const { StateOf(h)->kind = WaitKind::PhysicsStep; }

void Until::await_suspend(Routine::Handle h) {
    RoutineState* s = StateOf(h);
    s->kind = WaitKind::Until;
    s->predicate = predicate;
    s->untilValue = true;
}

void While::await_suspend(Routine::Handle h) {
    RoutineState* s = StateOf(h);
    // Shares Until's kind; only untilValue differs, so the wait ends when the predicate gives
    // false.
    s->kind = WaitKind::Until;
    s->predicate = predicate;
    s->untilValue = false;
}

}  // namespace engine
