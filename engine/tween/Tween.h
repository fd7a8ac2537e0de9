#pragma once
// Tween: a small value handle to one running tween or delayed call of the TweenSystem.
// It reads inactive once the tween has completed or was killed (or its target died), so a
// stale handle is harmless: every call on it does nothing. The setters return the handle,
// for chaining:
//   _currentTween = Tweens::LocalMove(transform, p, 0.5f).SetEase(Ease::OutSine).OnComplete([this] { ... });
#include "engine/tween/Ease.h"
#include <cstdint>
#include <functional>

namespace engine {

class Object;

// What a tween does after each loop: start over, or run back the other way.
enum class LoopType : uint8_t { Restart, Yoyo };

// How a rotation tween gets to its target: the shortest way, or by interpolating the raw
// Euler angles (so 0 -> 720 spins twice).
enum class RotateMode : uint8_t { Shortest, Beyond360 };

template <>
struct EnumNames<LoopType> {
    static const EnumInfo* Get();
};
template <>
struct EnumNames<RotateMode> {
    static const EnumInfo* Get();
};

class Tween {
public:
    Tween() = default;

    // Waiting for its delay or running: not yet completed, killed or dropped.
    bool IsActive() const;
    // The delay is over and the start value has been taken.
    bool IsStarted() const;
    // Loops finished so far.
    int CompletedLoops() const;

    // Stops the tween where it is; with `complete`, it first jumps to the end and completes.
    void Kill(bool complete = false) const;
    // Jumps to the end value and runs the completion callback (the start callback first
    // if the tween had not started). An infinite loop ends at the end value.
    void Complete() const;

    Tween SetEase(Ease ease, float overshoot = Easing::DefaultOvershoot) const;
    // Seconds before the tween starts; only before it has started.
    Tween SetDelay(float seconds) const;
    // `loops` runs in all (-1: forever).
    Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;
    // Advance on real frame time rather than scaled game time.
    Tween SetIgnoreTimeScale(bool ignore = true) const;
    // The tween dies quietly (no callbacks) once `target` is destroyed; Tweens::Kill finds it by it.
    Tween SetTarget(Object* target) const;

    // Runs once when the delay is over and the start value has been taken.
    Tween OnStart(std::function<void()> fn) const;
    // Runs after every update that applied a value.
    Tween OnUpdate(std::function<void()> fn) const;
    // Runs once when the last loop ends (or on Complete); never after a plain Kill.
    Tween OnComplete(std::function<void()> fn) const;

    bool operator==(const Tween&) const = default;

private:
    friend class TweenSystem;
    Tween(uint32_t index, uint32_t generation, uint32_t system) : index_(index), generation_(generation), system_(system) {}
    uint32_t index_ = 0;
    uint32_t generation_ = 0;  // slots start at generation 1, so a default handle matches nothing
    uint32_t system_ = 0;      // which TweenSystem (engines come and go in tests)
};

}  // namespace engine
