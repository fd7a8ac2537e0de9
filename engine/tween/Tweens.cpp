/*
 * Builds tweens and hands back their handles. The factory functions pack a target value into a
 * Vector4, pick a TweenKind and go through one helper for transforms or another for getter and
 * setter pairs; delayed calls fill their record directly. A fresh record comes from the current
 * TweenSystem, which later advances and applies it. A missing transform, accessor or system is
 * logged and gives an empty handle, while a bad duration is replaced by 0 and the tween is still
 * made.
 */
#include "engine/tween/Tweens.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/TweenSystem.h"
#include <cmath>
#include <type_traits>

namespace engine {

namespace {

// Vector3 and Color values.
template <class T>
class TypedAccessor final : public ValueAccessor {
public:
    TypedAccessor(std::function<T()> get, std::function<void(const T&)> set) : get_(std::move(get)), set_(std::move(set)) {}
    // A Vector3 travels in x, y and z with w at 0, and Set drops w again; a Color uses all four as
    // r, g, b, a.
    Vector4 Get() const override {
        if constexpr (std::is_same_v<T, Vector3>) return Vector4(get_(), 0);
        else { Color c = get_(); return Vector4(c.r, c.g, c.b, c.a); }
    }
    void Set(const Vector4& v) override {
        if constexpr (std::is_same_v<T, Vector3>) set_(Vector3(v));
        else set_(Color(v.x, v.y, v.z, v.w));
    }

private:
    std::function<T()> get_;
    std::function<void(const T&)> set_;
};

class FloatAccessor final : public ValueAccessor {
public:
    FloatAccessor(std::function<float()> get, std::function<void(float)> set) : get_(std::move(get)), set_(std::move(set)) {}
    Vector4 Get() const override { return Vector4(get_(), 0, 0, 0); }
    void Set(const Vector4& v) override { set_(v.x); }

private:
    std::function<float()> get_;
    std::function<void(float)> set_;
};

class IntAccessor final : public ValueAccessor {
public:
    IntAccessor(std::function<int()> get, std::function<void(int)> set) : get_(std::move(get)), set_(std::move(set)) {}
    Vector4 Get() const override { return Vector4(static_cast<float>(get_()), 0, 0, 0); }
    // Interpolated values are fractional, so 2.4 sets 2 and 2.6 sets 3; the setter can get the
    // same integer on several updates.
    void Set(const Vector4& v) override { set_(math::RoundToInt(v.x)); }

private:
    std::function<int()> get_;
    std::function<void(int)> set_;
};

// A fixed start value: the getter is never called.
class SinkAccessor final : public ValueAccessor {
public:
    explicit SinkAccessor(std::function<void(float)> set) : set_(std::move(set)) {}
    Vector4 Get() const override { return Vector4(0.0f); }
    void Set(const Vector4& v) override { set_(v.x); }

private:
    std::function<void(float)> set_;
};

// NaN, infinite and negative times become 0 with a warning: -2 gives 0, and 0 itself passes
// unchanged.
float CheckedDuration(const char* what, float duration) {
    if (std::isfinite(duration) && duration >= 0.0f) return duration;
    Log::Warning("Tweens::{}: duration {} is not a time; using 0", what, duration);
    return 0.0f;
}

TweenSystem* System(const char* what) {
    TweenSystem* s = TweenSystem::Current();
    if (!s) Log::Error("Tweens::{}: no engine with a tween system is running", what);
    return s;
}

// The null check comes first, so no record is created for a missing transform. On either early
// return `out` is left untouched, which is why callers start their pointer at null and test it
// before adding fields.
Tween MakeTransformTween(const char* what, TweenKind kind, Transform* t, const Vector4& to, float duration,
                         TweenData** out = nullptr) {
    if (!t) {
        Log::Error("Tweens::{}: no transform given; nothing to tween", what);
        return {};
    }
    TweenSystem* s = System(what);
    if (!s) return {};
    TweenData* d = nullptr;
    Tween h = s->Create(kind, d);
    d->transform.Reset(t);
    d->to = to;
    d->duration = CheckedDuration(what, duration);
    // Records stay put when more tweens are created, so the caller can go on filling this one
    // through the pointer.
    if (out) *out = d;
    return h;
}

// `hasAccess` is passed separately because `access` is a non-null object even when the functions
// inside it are empty.
Tween MakeValueTween(const char* what, std::unique_ptr<ValueAccessor> access, const Vector4& to, float duration,
                     bool hasAccess) {
    if (!hasAccess) {
        Log::Error("Tweens::{}: a getter and a setter are needed; nothing to tween", what);
        return {};
    }
    TweenSystem* s = System(what);
    if (!s) return {};
    TweenData* d = nullptr;
    Tween h = s->Create(TweenKind::Value, d);
    d->access = std::move(access);
    d->to = to;
    d->duration = CheckedDuration(what, duration);
    return h;
}

// The target goes in x whichever axis is meant, and `axis` tells which coordinate it is for: MoveY
// to 5 stores to = (5, 0, 0, 0) and axis = 1.
Tween MoveAxis(const char* what, TweenKind kind, Transform* t, int axis, float to, float duration) {
    TweenData* d = nullptr;
    Tween h = MakeTransformTween(what, kind, t, Vector4(to, 0, 0, 0), duration, &d);
    if (d) d->axis = static_cast<uint8_t>(axis);
    return h;
}

// Beyond360 keeps the raw angles, so (0, 720, 0) can still mean two full turns. Otherwise the
// angles become a quaternion, where 720 degrees is the same orientation as 0 and the number of
// turns is lost.
Tween MakeRotate(const char* what, bool local, Transform* t, const Vector3& eulerTo, float duration, RotateMode mode) {
    if (mode == RotateMode::Beyond360)
        return MakeTransformTween(what, local ? TweenKind::LocalRotateEuler : TweenKind::RotateEuler, t,
                                  Vector4(eulerTo, 0.0f), duration);
    Quaternion q = math::Euler(eulerTo);
    return MakeTransformTween(what, local ? TweenKind::LocalRotate : TweenKind::Rotate, t, Vector4(q.x, q.y, q.z, q.w),
                              duration);
}

}  // namespace

namespace Tweens {

Tween Move(Transform* t, const Vector3& to, float duration) {
    return MakeTransformTween("Move", TweenKind::Move, t, Vector4(to, 0.0f), duration);
}
Tween LocalMove(Transform* t, const Vector3& to, float duration) {
    return MakeTransformTween("LocalMove", TweenKind::LocalMove, t, Vector4(to, 0.0f), duration);
}
Tween MoveX(Transform* t, float to, float duration) { return MoveAxis("MoveX", TweenKind::MoveAxis, t, 0, to, duration); }
Tween MoveY(Transform* t, float to, float duration) { return MoveAxis("MoveY", TweenKind::MoveAxis, t, 1, to, duration); }
Tween MoveZ(Transform* t, float to, float duration) { return MoveAxis("MoveZ", TweenKind::MoveAxis, t, 2, to, duration); }
Tween LocalMoveX(Transform* t, float to, float duration) {
    return MoveAxis("LocalMoveX", TweenKind::LocalMoveAxis, t, 0, to, duration);
}
Tween LocalMoveY(Transform* t, float to, float duration) {
    return MoveAxis("LocalMoveY", TweenKind::LocalMoveAxis, t, 1, to, duration);
}
Tween LocalMoveZ(Transform* t, float to, float duration) {
    return MoveAxis("LocalMoveZ", TweenKind::LocalMoveAxis, t, 2, to, duration);
}

Tween Rotate(Transform* t, const Vector3& eulerTo, float duration, RotateMode mode) {
    return MakeRotate("Rotate", false, t, eulerTo, duration, mode);
}
Tween LocalRotate(Transform* t, const Vector3& eulerTo, float duration, RotateMode mode) {
    return MakeRotate("LocalRotate", true, t, eulerTo, duration, mode);
}

Tween Scale(Transform* t, const Vector3& to, float duration) {
    return MakeTransformTween("Scale", TweenKind::Scale, t, Vector4(to, 0.0f), duration);
}
Tween Scale(Transform* t, float to, float duration) {
    return MakeTransformTween("Scale", TweenKind::Scale, t, Vector4(to, to, to, 0.0f), duration);
}

Tween Jump(Transform* t, const Vector3& to, float jumpPower, int numJumps, float duration) {
    if (numJumps < 1) {
        Log::Warning("Tweens::Jump: {} jumps asked for; making 1", numJumps);
        numJumps = 1;
    }
    TweenData* d = nullptr;
    Tween h = MakeTransformTween("Jump", TweenKind::Jump, t, Vector4(to, 0.0f), duration, &d);
    if (d) {
        // A non-finite height becomes 0 silently, whereas a jump count below 1 is raised to 1 with
        // a warning.
        d->jumpPower = std::isfinite(jumpPower) ? jumpPower : 0.0f;
        d->numJumps = numJumps;
    }
    return h;
}

Tween ToFloat(std::function<float()> get, std::function<void(float)> set, float to, float duration) {
    // Tested before the moves below, because the state of a moved-from std::function is
    // unspecified. The other value factories keep this order too.
    bool ok = get && set;
    return MakeValueTween("ToFloat", std::make_unique<FloatAccessor>(std::move(get), std::move(set)),
                          Vector4(to, 0, 0, 0), duration, ok);
}

Tween ToInt(std::function<int()> get, std::function<void(int)> set, int to, float duration) {
    bool ok = get && set;
    return MakeValueTween("ToInt", std::make_unique<IntAccessor>(std::move(get), std::move(set)),
                          Vector4(static_cast<float>(to), 0, 0, 0), duration, ok);
}

Tween ToVector3(std::function<Vector3()> get, std::function<void(const Vector3&)> set, const Vector3& to, float duration) {
    bool ok = get && set;
    return MakeValueTween("ToVector3", std::make_unique<TypedAccessor<Vector3>>(std::move(get), std::move(set)),
                          Vector4(to, 0.0f), duration, ok);
}

Tween ToColor(std::function<Color()> get, std::function<void(const Color&)> set, const Color& to, float duration) {
    bool ok = get && set;
    return MakeValueTween("ToColor", std::make_unique<TypedAccessor<Color>>(std::move(get), std::move(set)),
                          Vector4(to.r, to.g, to.b, to.a), duration, ok);
}

Tween Float(float from, float to, float duration, std::function<void(float)> onValue) {
    bool ok = static_cast<bool>(onValue);
    Tween h = MakeValueTween("Float", std::make_unique<SinkAccessor>(std::move(onValue)), Vector4(to, 0, 0, 0),
                             duration, ok);
    // The helper returns only a handle, so the record is looked up again to store the start value.
    // hasFrom marks that value as given, which keeps the accessor's constant 0 from being taken as
    // the start. The null test covers a creation that failed.
    if (TweenSystem* s = TweenSystem::Current())
        if (TweenData* d = s->Find(h)) {
            d->from = Vector4(from, 0, 0, 0);
            d->hasFrom = true;
        }
    return h;
}

Tween DelayedCall(float delay, std::function<void()> callback, bool ignoreTimeScale) {
    TweenSystem* s = System("DelayedCall");
    if (!s) return {};
    TweenData* d = nullptr;
    Tween h = s->Create(TweenKind::Call, d);
    // The whole wait is in `delay`; `duration` keeps its default of 0, so the callback, stored as
    // onComplete, has no further time to wait for.
    d->delay = CheckedDuration("DelayedCall", delay);
    d->ignoreTimeScale = ignoreTimeScale;
    d->onComplete = std::move(callback);
    return h;
}

// Without a current system this returns 0 and logs nothing, unlike the factory functions.
int Kill(const Object* target, bool complete) {
    TweenSystem* s = TweenSystem::Current();
    return s ? s->Kill(target, complete) : 0;
}

int ActiveCount() {
    TweenSystem* s = TweenSystem::Current();
    return s ? static_cast<int>(s->ActiveCount()) : 0;
}

}  // namespace Tweens
}  // namespace engine
