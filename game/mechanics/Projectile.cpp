/*
 * Solves and plays ballistic throws. On the button, Throw asks CurrentArc for an arc between the
 * live positions; CurrentArc folds the 3D offset into a distance and a height for
 * CalculatePathWithHeight, and Throw then starts Movement, which writes the object's position
 * frame by frame. The solved angle and flight time go into the flight, while its launch speed
 * comes from initialVelocity. Failure travels up as false, so the return value must be tested
 * before the numbers are used.
 */
#include "game/mechanics/Projectile.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include <cmath>
#include <limits>

using namespace engine;

namespace game {

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
bool Finite(float a, float b = 0, float c = 0) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }
}  // namespace

void Projectile::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("startPosition", startPosition);
    v("target", target);
    v("initialVelocity", initialVelocity);
    v("throwButton", throwButton);
}

bool Projectile::CalculatePathWithHeight(const Vector3& p, float h, float& launchSpeed, float& launchAngle,
                                         float& flightTime) {
    launchSpeed = launchAngle = flightTime = kNaN;
    const float g = Physics::Gravity().y;
    // Negated comparisons, so that a NaN gravity or height fails here too.
    if (!(g < 0.0f) || !(h >= 0.0f)) return false;
    const float vy = std::sqrt(-2.0f * g * h);
    const float d = vy * vy + 2.0f * g * p.y;
    if (!(d >= 0.0f)) return false;  // the apex is below the target
    const float root = std::sqrt(d);
    // Both times solve vy·t + g·t²/2 = p.y, and with g negative the larger one is the way down.
    // With g = -10, h = 5 and p.y = 0, vy and root are 10, the times are 0 and 2, and 2 is taken.
    const float t1 = (root - vy) / g;
    const float t2 = (-root - vy) / g;
    const float time = std::max(t1, t2);
    const float rise = vy * time;
    float angle;
    // rise / p.x equals vertical over horizontal speed. Continuing the example with p.x = 20: 20 /
    // 20 gives 45 degrees, and 10 / 0.707 a launch speed of 14.14.
    if (p.x != 0.0f) angle = std::atan(rise / p.x);
    else if (rise > 0.0f) angle = math::Pi * 0.5f;  // straight up and down again
    else return false;
    const float s = std::sin(angle);
    if (s == 0.0f) return false;
    launchSpeed = vy / s;
    launchAngle = angle;
    flightTime = time;
    if (Finite(launchSpeed, launchAngle, flightTime)) return true;
    launchSpeed = launchAngle = flightTime = kNaN;
    return false;
}

bool Projectile::CalculatePath(const Vector3& p, float angle, float& launchSpeed, float& flightTime) {
    launchSpeed = flightTime = kNaN;
    const float g = Physics::Gravity().y;
    const float x = p.x, y = p.y;
    const float c = std::cos(angle), s = std::sin(angle);
    const float denominator = 2.0f * x * s * c - 2.0f * y * c * c;
    if (denominator == 0.0f) return false;
    const float radicand = -g * x * x / denominator;
    // Negative when the target lies above the launch line, which no speed can reach. At 45
    // degrees, x = 20, y = 0, g = -10 it is 4000 / 20 = 200: speed 14.14, time 2.
    if (!(radicand >= 0.0f)) return false;
    const float speed = std::sqrt(radicand);
    if (c * speed == 0.0f) return false;
    const float time = x / (c * speed);
    if (!Finite(speed, time)) return false;
    launchSpeed = speed;
    flightTime = time;
    return true;
}

float Projectile::QuadraticEquation(float a, float b, float c, float sign) {
    if (a == 0.0f) {
        // Linear: the chosen root tends to -c/b as a -> 0 when sign·b > 0; the other one has gone to infinity.
        return sign * b > 0.0f ? -c / b : kNaN;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return kNaN;
    // For 1, -3, 2 the sign +1 gives 2 and -1 gives 1; a negative a swaps which root is the
    // larger.
    return (-b + sign * std::sqrt(disc)) / (2.0f * a);
}

bool Projectile::CurrentArc(float& launchSpeed, float& launchAngle, float& flightTime) const {
    launchSpeed = launchAngle = flightTime = kNaN;
    const Transform* s = startPosition.Get();
    const Transform* t = target.Get();
    if (!s || !t) return false;
    const Vector3 offset = t->Position() - s->Position();
    const Vector3 p(std::sqrt(offset.x * offset.x + offset.z * offset.z), offset.y, 0.0f);
    // The apex lies half the straight distance above the target: offset (3, 0, 4) gives p.x = 5
    // and height 2.5. A target more than 30 degrees below the start makes the height negative, so
    // there is no arc.
    const float height = offset.y + glm::length(offset) / 2.0f;
    return CalculatePathWithHeight(p, height, launchSpeed, launchAngle, flightTime);
}

bool Projectile::Throw() {
    float speed, angle, time;
    if (!CurrentArc(speed, angle, time) || !std::isfinite(initialVelocity)) {
        if (startPosition && target)
            Log::Warning("Projectile on " + gameObject->name + ": no finite arc to the target; throw skipped");
        return false;
    }
    // Reached only with a usable arc, so a refused throw leaves a running flight alone. The old
    // flight must stop, or two would write the same position.
    StopAllRoutines();
    const Vector3 offset = target->Position() - startPosition->Position();
    Vector3 dir(offset.x, 0.0f, offset.z);
    const float len = glm::length(dir);
    // A target straight above or below leaves no horizontal direction; zero avoids the division
    // and keeps the flight vertical.
    dir = len > 0.00001f ? dir / len : Vector3(0.0f);
    StartRoutine(Movement(dir, initialVelocity, angle, time));
    return true;
}

void Projectile::OnFrame() {
    if (!throwButton.empty() && Input::GetButtonDown(throwButton)) Throw();
}

// The parameters are taken by value because the routine outlives the call in Throw that started
// it. Gravity is read once, so a change during the flight does not bend it.
Routine Projectile::Movement(Vector3 direction, float launchSpeed, float launchAngle, float flightTime) {
    const float g = Physics::Gravity().y;
    const float c = std::cos(launchAngle), s = std::sin(launchAngle);
    float t = 0;
    while (t < flightTime) {
        const Transform* start = startPosition.Get();
        if (!start) co_return;
        const Vector3 along = direction * (launchSpeed * t * c);
        const Vector3 up(0.0f, launchSpeed * t * s + 0.5f * g * t * t, 0.0f);
        transform->SetPosition(start->Position() + along + up);
        t += Time::DeltaTime();
        t += Time::DeltaTime();
        co_await NextFrame();
    }
}

ENGINE_REGISTER_TYPE(Projectile);

}  // namespace game
