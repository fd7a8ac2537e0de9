#pragma once
// Tweens: start tweens of transforms and of values, and delayed calls.
//
// A tween starts advancing in the frame after it is made. When its delay is over it takes
// its start value from the target as it is then (a panel grows from the scale it has),
// runs its start callback and, in that same update, applies the value for the time that
// has passed since. Tweens run on scaled game time and use Ease::OutQuad unless told
// otherwise; delayed calls run on real time. A tween whose transform or target is
// destroyed dies quietly, with no callbacks.
#include "engine/core/Math.h"
#include "engine/tween/Tween.h"
#include <functional>

namespace engine {

class Object;
class Transform;

namespace Tweens {

Tween Move(Transform* t, const Vector3& to, float duration);
Tween LocalMove(Transform* t, const Vector3& to, float duration);
// One world coordinate ("tween the world height"): the other two are left as they are.
Tween MoveX(Transform* t, float to, float duration);
Tween MoveY(Transform* t, float to, float duration);
Tween MoveZ(Transform* t, float to, float duration);
Tween LocalMoveX(Transform* t, float to, float duration);
Tween LocalMoveY(Transform* t, float to, float duration);
Tween LocalMoveZ(Transform* t, float to, float duration);

// To world / local Euler angles in degrees.
Tween Rotate(Transform* t, const Vector3& eulerTo, float duration, RotateMode mode = RotateMode::Shortest);
Tween LocalRotate(Transform* t, const Vector3& eulerTo, float duration, RotateMode mode = RotateMode::Shortest);

// Local scale, per axis or the same on all three.
Tween Scale(Transform* t, const Vector3& to, float duration);
Tween Scale(Transform* t, float to, float duration);

// Hops to the world position `to`: `numJumps` arcs, each rising `jumpPower` above the
// straight line between its ends, in `duration` seconds in all.
Tween Jump(Transform* t, const Vector3& to, float jumpPower, int numJumps, float duration);

// Values through a getter (read when the tween starts) and a setter (each update).
Tween ToFloat(std::function<float()> get, std::function<void(float)> set, float to, float duration);
// Rounded to the nearest integer, halves to even.
Tween ToInt(std::function<int()> get, std::function<void(int)> set, int to, float duration);
Tween ToVector3(std::function<Vector3()> get, std::function<void(const Vector3&)> set, const Vector3& to, float duration);
Tween ToColor(std::function<Color()> get, std::function<void(const Color&)> set, const Color& to, float duration);
// A float from a fixed start value, handed to `onValue` each update.
Tween Float(float from, float to, float duration, std::function<void(float)> onValue);

// Calls `callback` after `delay` seconds (its completion callback); on real time unless
// `ignoreTimeScale` is false.
Tween DelayedCall(float delay, std::function<void()> callback, bool ignoreTimeScale = true);

// Kills every tween of `target` (its transform tweens included when it is a game object)
// and returns how many.
int Kill(const Object* target, bool complete = false);
// Tweens waiting or running.
int ActiveCount();

}  // namespace Tweens
}  // namespace engine
