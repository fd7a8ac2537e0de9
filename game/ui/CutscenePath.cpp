/*
 * Turns elapsed time into a camera pose. OnFrame advances elapsed and calls Apply(), which asks
 * Evaluate() for the pose: Progress() maps time to a fraction of the length, the table maps that
 * distance to a segment and parameter, and Curve() gives the position and look-at point there. The
 * table is a cache filled from const methods, so BuildTable() has to run before it is read. Titles
 * follow the same clock but need no waypoints.
 */
#include "game/ui/CutscenePath.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include <algorithm>
#include <cmath>

using namespace engine;

namespace game {

namespace {

// Curve steps per segment: three waypoints give 2 * 24 + 1 = 49 table entries.
constexpr int kSamplesPerSegment = 24;

// Centripetal Catmull-Rom between p1 and p2 (u 0..1): no cusps or loops where the
// waypoints are unevenly spaced.
Vector3 CentripetalCatmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float u) {
    // A knot interval is the square root of the distance: points 4 apart are 2 knots apart, points
    // 9 apart are 3. The floor of 1e-3 keeps the divisors below from being zero when waypoints
    // coincide.
    auto knot = [](const Vector3& a, const Vector3& b) { return std::max(std::sqrt(glm::length(b - a)), 1e-3f); };
    const float t0 = 0.0f;
    const float t1 = t0 + knot(p0, p1);
    const float t2 = t1 + knot(p1, p2);
    const float t3 = t2 + knot(p2, p3);
    const float t = t1 + (t2 - t1) * u;
    const Vector3 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
    const Vector3 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
    const Vector3 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
    const Vector3 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
    const Vector3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
    return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

}  // namespace

void CutscenePath::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("waypoints", waypoints);
    v("duration", duration);
    v("easeTime", easeTime);
    v("titles", titles);
    v("titleStart", titleStart);
    v("titleEnd", titleEnd);
    v("titleFade", titleFade);
}

void CutscenePath::OnEnable() {
    elapsed = 0;
    if (waypoints.empty()) Log::Warning("KX >> Cutscene path \"{}\" has no waypoints", gameObject->name);
    Apply();
}

void CutscenePath::OnFrame() {
    if (elapsed >= duration) return;  // holds the last pose
    // Stops exactly at duration, so the last Apply() sets the final pose before the early return
    // takes over.
    elapsed = std::min(elapsed + Time::DeltaTime(), std::max(duration, 0.0f));
    Apply();
}

void CutscenePath::Apply() {
    Vector3 pos;
    // Starts from the present rotation, because Evaluate() can succeed without setting one.
    Quaternion rot = transform->Rotation();
    if (Evaluate(elapsed, pos, rot)) {
        transform->SetPosition(pos);
        transform->SetRotation(rot);
    }
    if (ui::CanvasGroup* g = titles.Get()) g->alpha = TitleAlpha(elapsed);
}

float CutscenePath::Progress(float time) const {
    const float d = duration;
    if (!(d > 0.0f) || time >= d) return 1.0f;
    if (time <= 0.0f) return 0.0f;
    // Speed rises evenly over the first `e` seconds, holds, and falls over the last `e`.
    const float e = std::clamp(easeTime, 0.0f, d * 0.5f);
    // The area under the speed curve is top * (d - e) = 1. With d = 40 and e = 2, top is 1/38: the
    // fraction is 1/38 at 2 s, 19/38 at 20 s and 37/38 at 38 s. e is at most d / 2, so the divisor
    // stays positive.
    const float top = 1.0f / (d - e);  // fraction of the length per second at full speed
    if (e <= 0.0f) return time / d;
    if (time < e) return top * time * time / (2.0f * e);
    if (time <= d - e) return top * (time - e * 0.5f);
    const float left = d - time;
    return 1.0f - top * left * left / (2.0f * e);
}

Vector3 CutscenePath::Curve(int seg, float u, bool look) const {
    const int n = static_cast<int>(waypoints.size());
    auto at = [&](int i) -> Vector3 {
        const auto& w = waypoints[std::clamp(i, 0, n - 1)];
        return look ? w.lookAt : w.position;
    };
    // Beyond the ends the curve continues straight: mirrored neighbours.
    auto point = [&](int i) -> Vector3 {
        if (i < 0) return at(0) * 2.0f - at(1);
        if (i >= n) return at(n - 1) * 2.0f - at(n - 2);
        return at(i);
    };
    return CentripetalCatmullRom(point(seg - 1), point(seg), point(seg + 1), point(seg + 2), u);
}

void CutscenePath::BuildTable() const {
    std::vector<Vector3> now;
    now.reserve(waypoints.size() * 2);
    for (const auto& w : waypoints) {
        now.push_back(w.position);
        now.push_back(w.lookAt);
    }
    // Look-at points are part of the key, so moving one rebuilds the table too, although the
    // distances come from positions alone.
    if (built_ && now == tableFor_) return;
    tableFor_ = std::move(now);
    built_ = true;
    table_.clear();
    const int segments = static_cast<int>(waypoints.size()) - 1;
    if (segments < 1) return;
    table_.reserve(static_cast<size_t>(segments * kSamplesPerSegment + 1));
    float distance = 0;
    Vector3 prev = waypoints.front().position;
    table_.push_back({0, 0.0f, 0.0f});
    for (int s = 0; s < segments; ++s)
        for (int k = 1; k <= kSamplesPerSegment; ++k) {
            // k starts at 1: a segment's start is the last sample of the one before, so only the
            // first segment has an entry with u = 0.
            const float u = static_cast<float>(k) / kSamplesPerSegment;
            const Vector3 p = Curve(s, u, false);
            distance += glm::length(p - prev);
            prev = p;
            table_.push_back({s, u, distance});
        }
}

float CutscenePath::Length() const {
    BuildTable();
    return table_.empty() ? 0.0f : table_.back().distance;
}

bool CutscenePath::Evaluate(float time, Vector3& position, Quaternion& rotation) const {
    if (waypoints.empty()) return false;
    Vector3 look;
    Vector3 along(0.0f);
    if (waypoints.size() == 1) {
        position = waypoints.front().position;
        look = waypoints.front().lookAt;
    } else {
        BuildTable();
        const float wanted = Progress(time) * table_.back().distance;
        // The first sample at or beyond the wanted distance, and the one before it.
        auto it = std::lower_bound(table_.begin(), table_.end(), wanted,
                                   [](const Sample& s, float d) { return s.distance < d; });
        if (it == table_.end()) it = table_.end() - 1;
        // Gives b a sample before it; at wanted = 0 the search lands on the first entry. Two
        // waypoints already make 25 entries, so the step stays in range.
        if (it == table_.begin()) ++it;
        const Sample& a = *(it - 1);
        const Sample& b = *it;
        const float span = b.distance - a.distance;
        // span is zero where waypoints coincide; f = 0 then avoids the division.
        const float f = span > 1e-6f ? std::clamp((wanted - a.distance) / span, 0.0f, 1.0f) : 0.0f;
        // Both samples on b's segment: a's parameter is 0 there when a ends the segment before.
        const float ua = a.seg == b.seg ? a.u : 0.0f;
        const float u = ua + (b.u - ua) * f;
        position = Curve(b.seg, u, false);
        look = Curve(b.seg, u, true);
        along = Curve(b.seg, std::min(u + 0.01f, 1.0f), false) - Curve(b.seg, std::max(u - 0.01f, 0.0f), false);
    }
    Vector3 forward = look - position;
    if (glm::length(forward) < 1e-4f) forward = along;
    if (glm::length(forward) < 1e-6f) return true;  // nowhere to look: the rotation stays
    const Vector3 dir = glm::normalize(forward);
    // Looking almost straight up or down, the Y axis is nearly parallel to dir and gives no
    // sideways direction, so Z takes its place.
    const Vector3 up = std::fabs(dir.y) > 0.999f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    rotation = math::LookRotation(dir, up);
    return true;
}

float CutscenePath::TitleAlpha(float time) const {
    if (titleEnd <= titleStart) return 0.0f;
    const float fade = std::max(titleFade, 1e-4f);
    const float in = math::Clamp01((time - titleStart) / fade);
    const float out = math::Clamp01((titleEnd - time) / fade);
    // With the defaults (1, 8, fade 1), 1.5 s gives min(0.5, 1) = 0.5 and 7.75 s gives 0.25. A
    // window shorter than two fades peaks below 1.
    return std::min(in, out);
}

ENGINE_REGISTER_TYPE(CutscenePath);

}  // namespace game
