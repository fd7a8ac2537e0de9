#pragma once
// Routines: C++20 coroutines resumed by the engine's frame loop.
//
//   Routine Cycle() { co_await Seconds(2); DoThing(); co_await NextFrame(); }
//   handle = StartRoutine(Cycle());
//
// A routine belongs to the behaviour that started it and ends when that behaviour's
// object is deactivated or destroyed. Awaiting another Routine runs it to its end first.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

class Behaviour;

enum class WaitKind : uint8_t { None, NextFrame, Seconds, SecondsRealtime, EndOfFrame, PhysicsStep, Until };

struct RoutineState;

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { Reset(); h_ = std::exchange(o.h_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(h_); }
    Handle Release() { return std::exchange(h_, {}); }

    // Awaiting a routine runs it (nested) until it ends.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() noexcept {}

private:
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// The shared state of one started routine and the chain of routines it awaits.
struct RoutineState {
    uint64_t id = 0;
    Routine::Handle top;
    std::coroutine_handle<> leaf;
    Behaviour* owner = nullptr;
    WaitKind kind = WaitKind::None;
    double wakeTime = 0;
    int64_t wakeFrame = 0;
    std::function<bool()> predicate;  // Until: resume when it returns `untilValue`
    bool untilValue = true;
    bool running = false;
    bool done = false;
    bool stopped = false;
};

// A started routine, as returned by StartRoutine. Empty when nothing was started.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool IsRunning() const;
};

// ---- awaitables ----
struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};
// Resume in the next frame.
struct NextFrame : WaitBase {
    void await_suspend(Routine::Handle h) const;
};
// Resume after `seconds` of scaled game time (stands still while the time scale is 0).
struct Seconds : WaitBase {
    float seconds;
    explicit Seconds(float s) : seconds(s) {}
    void await_suspend(Routine::Handle h) const;
};
// Resume after `seconds` of real time, whatever the time scale.
struct SecondsRealtime : WaitBase {
    float seconds;
    explicit SecondsRealtime(float s) : seconds(s) {}
    void await_suspend(Routine::Handle h) const;
};
// Resume at the end of this frame, after rendering.
struct EndOfFrame : WaitBase {
    void await_suspend(Routine::Handle h) const;
};
// Resume after the next physics step.
struct PhysicsStep : WaitBase {
    void await_suspend(Routine::Handle h) const;
};
// Resume on the first frame the predicate is true (checked once per frame).
struct Until {
    std::function<bool()> predicate;
    explicit Until(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return predicate(); }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};
// Resume on the first frame the predicate is false.
struct While {
    std::function<bool()> predicate;
    explicit While(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return !predicate(); }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

}  // namespace engine
