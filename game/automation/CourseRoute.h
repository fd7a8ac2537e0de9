#pragma once
// CourseRoute: the data asset the autoplay bot climbs by (assets/data/CourseRoute.asset.json,
// written by scripts/course_route.py with the course scene). It lists the course's
// platforms and the waypoints of the climb; each waypoint is one move that ends on a
// platform, with a hint that says how a player makes it.
#include "engine/core/Math.h"
#include "engine/serialize/Asset.h"
#include <string>
#include <vector>

namespace game::automation {

enum class RouteHint {
    Run = 0,          // run to `position` on the same surface
    Jump = 1,         // run from `from` towards `position`, jump at `takeoff`
    RunningJump = 2,  // the same at full speed over a long run-up
    Climb = 3,        // walk from `from` into the ladder, climb, step off at `position`
    WaitFor = 4,      // at `from`, wait until the hazard `target` rests, then run to `position`
    PressButton = 5,  // at `from`, press `target` and wait to be carried to `position`
    Zipline = 6,      // at `from`, press `target`, ride the line to `position`
    Ride = 7,         // at `from`, wait for the moving platform `target` to rest at this end,
                      // step onto it at `takeoff`, ride to its far end, step off to `position`
    TakePickup = 8,   // from `from`, stand in the pick-up `target` at `position` until it is taken
};

// A box of the course: the centre of its top face, its size (x across, y, z along) and yaw.
struct RoutePlatform {
    std::string name;
    engine::Vector3 top{0.0f};
    engine::Vector3 size{1.0f};
    float yaw = 0;

    void VisitFields(engine::FieldVisitor& v);
    // Whether the flat point lies on the top face (`margin` metres wider on each side).
    bool Contains(const engine::Vector3& p, float margin = 0.0f) const;
    engine::Vector3 Right() const;
    engine::Vector3 Forward() const;
    // Distance from `p` along the flat unit direction `d` to where the line leaves the top.
    float ExitDistance(const engine::Vector3& p, const engine::Vector3& d) const;
};

struct RouteWaypoint {
    RouteHint hint = RouteHint::Run;
    std::string platform;            // the platform the move ends on
    engine::Vector3 position{0.0f};  // where it ends
    engine::Vector3 from{0.0f};      // where it starts (not used by Run)
    engine::Vector3 takeoff{0.0f};   // jumps: where the jump is pressed
    std::string target;              // WaitFor: the hazard's object; PressButton, Zipline: the button;
                                     // Ride: the moving platform's object

    void VisitFields(engine::FieldVisitor& v);
};

class CourseRoute : public engine::Asset {
    ENGINE_COMPONENT(CourseRoute)

public:
    std::string scene;  // the scene the route belongs to
    std::string entry;  // the platform to get back onto from the ground
    float ground = 0;   // height of the ground around the course
    std::vector<RoutePlatform> platforms;
    std::vector<RouteWaypoint> waypoints;

    void VisitFields(engine::FieldVisitor& v) override;

    const RoutePlatform* Platform(const std::string& name) const;
    // The platform whose top face the feet at `p` stand on (within `height` above or below
    // the top); null when none.
    const RoutePlatform* PlatformAt(const engine::Vector3& p, float margin = 0.15f, float height = 0.35f) const;
    // Whether the move carries the character onto its platform from another one.
    bool Arrives(const RouteWaypoint& w) const;
    // The waypoint to go on with when standing on `platform`: the first move of the route
    // after the one that arrives there. -1 when the route never reaches it.
    int ResumeIndex(const std::string& platform) const;
    // Empty when every waypoint names a platform of the route and has what its hint
    // needs; otherwise what is wrong with the first that does not.
    std::string Problem() const;
};

const char* HintName(RouteHint hint);

}  // namespace game::automation

template <>
struct engine::EnumNames<game::automation::RouteHint> {
    static const EnumInfo* Get() {
        static const EnumInfo i{{{"Run", 0},
                                 {"Jump", 1},
                                 {"RunningJump", 2},
                                 {"Climb", 3},
                                 {"WaitFor", 4},
                                 {"PressButton", 5},
                                 {"Zipline", 6},
                                 {"Ride", 7},
                                 {"TakePickup", 8}}};
        return &i;
    }
};
