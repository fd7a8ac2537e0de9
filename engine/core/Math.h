#pragma once
// Vector, quaternion and colour types used across the engine and the game.
// The world is Y-up with +Z forward and +X right; Euler angles are degrees,
// applied Z, then X, then Y (roll, pitch, yaw).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <algorithm>
#include <cmath>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4x4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color&) const = default;
    Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static Color Lerp(const Color& a, const Color& b, float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
};

namespace math {

constexpr float Pi = 3.14159265358979323846f;
constexpr float Deg2Rad = Pi / 180.0f;
constexpr float Rad2Deg = 180.0f / Pi;

inline Vector3 Forward() { return {0, 0, 1}; }
inline Vector3 Up() { return {0, 1, 0}; }
inline Vector3 Right() { return {1, 0, 0}; }

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Clamp01(t); }
inline float Repeat(float t, float length) { return t - std::floor(t / length) * length; }
// Shortest signed difference between two angles in degrees, in (-180, 180].
inline float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}
inline float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
// Rounds to the nearest integer, halves to the even integer.
inline int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
inline float Magnitude(const Vector3& v) { return glm::length(v); }
inline Vector3 Normalized(const Vector3& v) {
    float l = glm::length(v);
    return l > 1e-5f ? v / l : Vector3(0.0f);
}
inline float Distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }

// Euler angles in degrees (x pitch, y yaw, z roll) to a rotation: yaw * pitch * roll.
inline Quaternion Euler(const Vector3& deg) {
    Quaternion qx = glm::angleAxis(deg.x * Deg2Rad, Vector3(1, 0, 0));
    Quaternion qy = glm::angleAxis(deg.y * Deg2Rad, Vector3(0, 1, 0));
    Quaternion qz = glm::angleAxis(deg.z * Deg2Rad, Vector3(0, 0, 1));
    return qy * qx * qz;
}
inline Quaternion Euler(float x, float y, float z) { return Euler(Vector3(x, y, z)); }

// Inverse of Euler(): angles each in [0, 360).
inline Vector3 ToEuler(const Quaternion& qIn) {
    Quaternion q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);
    // m = Ry * Rx * Rz; m[col][row]
    float sx = -m[2][1];
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    auto wrap = [](float d) { d = Repeat(d, 360.0f); return d >= 360.0f ? 0.0f : d; };
    return {wrap(x * Rad2Deg), wrap(y * Rad2Deg), wrap(z * Rad2Deg)};
}

// Rotation whose +Z points along forward and whose +Y is as close to up as possible.
inline Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3(0, 1, 0)) {
    Vector3 f = Normalized(forward);
    if (glm::length(f) < 1e-6f) return Quaternion(1, 0, 0, 0);
    Vector3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) r = glm::cross(Vector3(0, 0, 1) == f ? Vector3(1, 0, 0) : Vector3(0, 0, 1), f);
    r = glm::normalize(r);
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

inline float Angle(const Quaternion& a, const Quaternion& b) {
    float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
    d = std::min(d, 1.0f);
    return 2.0f * std::acos(d) * Rad2Deg;
}
inline Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) { return glm::slerp(a, b, Clamp01(t)); }
inline Quaternion Identity() { return Quaternion(1, 0, 0, 0); }

}  // namespace math
}  // namespace engine
