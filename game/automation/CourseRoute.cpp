/*
 * Answers where a point lies on the course and where the climb should go on from there. Points are
 * projected onto a platform's two turned axes, PlatformAt builds on that test, and Arrives and
 * ResumeIndex build on PlatformAt. Problem checks the names and targets, but the other methods do
 * not call it, so whoever loads a route has to.
 */
#include "game/automation/CourseRoute.h"
#include "engine/core/TypeRegistry.h"
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace game::automation {

using engine::Vector3;

void RoutePlatform::VisitFields(engine::FieldVisitor& v) {
    v("name", name);
    v("top", top);
    v("size", size);
    v("yaw", yaw);
}

// Unit vector across the platform. At yaw 0 this is +x and Forward is +z; at yaw 90 this is -z and
// Forward is +x.
Vector3 RoutePlatform::Right() const {
    const float a = glm::radians(yaw);
    return Vector3(std::cos(a), 0.0f, -std::sin(a));
}

Vector3 RoutePlatform::Forward() const {
    const float a = glm::radians(yaw);
    return Vector3(std::sin(a), 0.0f, std::cos(a));
}

// Ignores height, which PlatformAt tests itself. A top 4 m wide with a margin of 0.15 accepts
// points up to 2.15 m from the centre line.
bool RoutePlatform::Contains(const Vector3& p, float margin) const {
    const Vector3 d(p.x - top.x, 0.0f, p.z - top.z);
    return std::fabs(glm::dot(d, Right())) <= size.x / 2 + margin &&
           std::fabs(glm::dot(d, Forward())) <= size.z / 2 + margin;
}

// Finds the distance to the edge ahead on each axis and takes the nearer. From the centre of a top
// 10 m long, going along Forward gives 5. A point already past the edge ahead gives 0.
float RoutePlatform::ExitDistance(const Vector3& p, const Vector3& d) const {
    const Vector3 rel(p.x - top.x, 0.0f, p.z - top.z);
    const Vector3 axes[2] = {Right(), Forward()};
    const float halves[2] = {size.x / 2, size.z / 2};
    float best = 1e9f;
    for (int i = 0; i < 2; ++i) {
        const float pos = glm::dot(rel, axes[i]);
        const float vel = glm::dot(d, axes[i]);
        // Skips an axis that `d` hardly moves along, which would divide by nearly zero.
        if (std::fabs(vel) > 1e-6f) best = std::min(best, ((vel > 0 ? halves[i] : -halves[i]) - pos) / vel);
    }
    return std::max(best, 0.0f);
}

void RouteWaypoint::VisitFields(engine::FieldVisitor& v) {
    v("hint", hint);
    v("platform", platform);
    v("position", position);
    v("from", from);
    v("takeoff", takeoff);
    v("target", target);
}

void CourseRoute::VisitFields(engine::FieldVisitor& v) {
    v("scene", scene);
    v("entry", entry);
    v("ground", ground);
    v("platforms", platforms);
    v("waypoints", waypoints);
}

const RoutePlatform* CourseRoute::Platform(const std::string& name) const {
    for (const RoutePlatform& p : platforms)
        if (p.name == name) return &p;
    return nullptr;
}

const RoutePlatform* CourseRoute::PlatformAt(const Vector3& p, float margin, float height) const {
    const RoutePlatform* best = nullptr;
    for (const RoutePlatform& q : platforms) {
        if (std::fabs(p.y - q.top.y) > height || !q.Contains(p, margin)) continue;
        // Where tops overlap, the nearest in height wins, and on a tie the one listed first.
        if (!best || std::fabs(p.y - q.top.y) < std::fabs(p.y - best->top.y)) best = &q;
    }
    return best;
}

// Judged by where `from` lies, so a jump within one platform is no arrival, while a start on no
// platform, such as the ground, is one.
bool CourseRoute::Arrives(const RouteWaypoint& w) const {
    if (w.hint == RouteHint::Run) return false;
    const RoutePlatform* start = PlatformAt(w.from);
    return !start || start->name != w.platform;
}

// Skips the first move that ends here if it arrives from elsewhere, but keeps one made on the
// platform itself. When the last waypoint is the arrival, the result equals waypoints.size(), so
// test it before indexing.
int CourseRoute::ResumeIndex(const std::string& platform) const {
    for (size_t i = 0; i < waypoints.size(); ++i)
        if (waypoints[i].platform == platform) return static_cast<int>(Arrives(waypoints[i]) ? i + 1 : i);
    // The platform the climb starts from is where no move ends.
    if (!waypoints.empty() && !platforms.empty() && platforms.front().name == platform) return 0;
    return -1;
}

std::string CourseRoute::Problem() const {
    if (waypoints.empty()) return "the route has no waypoints";
    for (size_t i = 0; i < waypoints.size(); ++i) {
        const RouteWaypoint& w = waypoints[i];
        if (!Platform(w.platform))
            return fmt::format("waypoint {} ({}) ends on '{}', which is not a platform of the route", i + 1,
                               HintName(w.hint), w.platform);
        const bool needsTarget = w.hint == RouteHint::WaitFor || w.hint == RouteHint::PressButton ||
                                 w.hint == RouteHint::Zipline || w.hint == RouteHint::Ride ||
                                 w.hint == RouteHint::TakePickup;
        if (needsTarget && w.target.empty())
            return fmt::format("waypoint {} ({}) names nothing to wait for or press", i + 1, HintName(w.hint));
    }
    if (!entry.empty() && !Platform(entry)) return fmt::format("the entry '{}' is not a platform of the route", entry);
    return {};
}

const char* HintName(RouteHint hint) {
    const char* n = engine::EnumNames<RouteHint>::Get()->NameOf(static_cast<int>(hint));
    return n ? n : "?";
}

ENGINE_REGISTER_TYPE(CourseRoute);

}  // namespace game::automation
