#pragma once
// TweenSystem: owns and advances every tween of an engine, in the engine's late update,
// on scaled or unscaled frame time. Installed in every Engine; game code goes through
// Tweens (the factory functions) and the Tween handles they return.
#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Transform;

enum class TweenKind : uint8_t {
    Move, LocalMove,            // world / local position
    MoveAxis, LocalMoveAxis,    // one coordinate of it
    Rotate, LocalRotate,        // shortest way (quaternions)
    RotateEuler, LocalRotateEuler,  // raw Euler angles, beyond 360
    Scale,                      // local scale
    Jump,                       // world position on hops
    Value,                      // through a getter and setter
    Call,                       // nothing to apply: a delayed call
};

// Typed getter/setter pair seen as 4-vectors, so one interpolation serves floats, ints,
// vectors and colours.
class ValueAccessor {
public:
    virtual ~ValueAccessor() = default;
    virtual Vector4 Get() const = 0;
    virtual void Set(const Vector4& v) = 0;
};

struct TweenData {
    enum class State : uint8_t { Free, Waiting, Running, Dead };

    uint32_t generation = 1;
    State state = State::Free;
    TweenKind kind = TweenKind::Call;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    bool ignoreTimeScale = false;
    bool hasFrom = false;            // start value given, not read from the target
    bool targetIsComponent = false;  // the target also dies with its game object
    uint8_t axis = 0;
    int loops = 1;
    int numJumps = 1;
    int64_t completedLoops = 0;
    int64_t createdFrame = 0;
    float overshoot = Easing::DefaultOvershoot;
    float jumpPower = 0;
    float delay = 0;
    float duration = 0;
    double elapsed = 0;  // in the delay while waiting, then in the current loop
    Vector4 from{0.0f};
    Vector4 to{0.0f};
    Ref<Transform> transform;  // transform tweens
    Ref<Object> target;        // optional, for the lifetime and Tweens::Kill
    std::unique_ptr<ValueAccessor> access;
    std::function<void()> onStart, onUpdate, onComplete;
};

class TweenSystem final : public EngineSystem {
public:
    explicit TweenSystem(Engine& engine);
    ~TweenSystem() override;

    // The system of the current engine, or null.
    static TweenSystem* Current();

    void LateUpdate() override;

    // Tweens waiting or running.
    size_t ActiveCount() const { return active_; }
    // Kills every tween whose target (or transform) is `target` or one of its components.
    int Kill(const Object* target, bool complete = false);
    void KillAll(bool complete = false);

    // ---- used by Tweens and Tween ----
    // A fresh tween of `kind`, waiting; fill it in through the returned data.
    Tween Create(TweenKind kind, TweenData*& data);
    TweenData* Find(const Tween& t);
    void Kill(TweenData& d, bool complete);
    void Complete(TweenData& d);
    void SetTarget(TweenData& d, Object* target);

private:
    static constexpr uint32_t kChunkShift = 10;
    static constexpr uint32_t kChunkSize = 1u << kChunkShift;

    TweenData& At(uint32_t i) { return chunks_[i >> kChunkShift][i & (kChunkSize - 1)]; }
    bool TargetsAlive(TweenData& d) const;
    void Advance(TweenData& d, double dt);
    // Takes the start value and runs the start callback; false if the tween died on the way.
    bool Begin(TweenData& d);
    void Apply(TweenData& d, float progress);
    void Finish(TweenData& d);
    void Drop(TweenData& d);  // dead, no callbacks
    void Reclaim(uint32_t i);
    bool Matches(TweenData& d, const Object* target) const;

    Engine& engine_;
    uint32_t serial_;
    // Fixed-size chunks so a tween's data stays put while callbacks create more tweens.
    std::vector<std::unique_ptr<TweenData[]>> chunks_;
    uint32_t used_ = 0;  // slots handed out so far (high-water mark)
    std::vector<uint32_t> free_;
    size_t active_ = 0;
};

}  // namespace engine
