#pragma once
// CutscenePath: flies its object (the cutscene camera) along a smooth path through
// waypoints, each with the point the camera looks at. The path is a centripetal
// Catmull-Rom curve through the positions (and another through the look-at points),
// travelled at an even speed that eases in over the first `easeTime` seconds and out over
// the last. It starts from the first waypoint whenever the component is enabled, runs on
// scaled game time for `duration` seconds and then holds the last pose.
//
// Optional titles: a canvas group faded in from `titleStart`, held, and faded out by
// `titleEnd` (fades of `titleFade` seconds).
#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include <vector>

namespace engine::ui {
class CanvasGroup;
}

namespace game {

struct CutsceneWaypoint {
    engine::Vector3 position{0.0f};
    engine::Vector3 lookAt{0.0f, 0.0f, 1.0f};

    void VisitFields(engine::FieldVisitor& v) {
        v("position", position);
        v("lookAt", lookAt);
    }
};

class CutscenePath : public engine::Behaviour {
    ENGINE_COMPONENT(CutscenePath)

public:
    std::vector<CutsceneWaypoint> waypoints;
    float duration = 40.0f;  // seconds of game time from the first waypoint to the last
    float easeTime = 2.0f;   // seconds of speeding up at the start and slowing down at the end
    engine::Ref<engine::ui::CanvasGroup> titles;
    float titleStart = 1.0f;
    float titleEnd = 8.0f;
    float titleFade = 1.0f;
    float elapsed = 0;  // run time since enabled (scaled)

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnFrame() override;

    // The pose `time` seconds into the path (clamped to 0 .. duration). False when there
    // are no waypoints. Where the look-at point sits on the camera, it looks along the path.
    bool Evaluate(float time, engine::Vector3& position, engine::Quaternion& rotation) const;
    // Fraction of the path's length covered `time` seconds in (0 .. 1).
    float Progress(float time) const;
    bool IsFinished() const { return elapsed >= duration; }
    // Length of the curve through the positions, in metres.
    float Length() const;
    // Alpha of the titles `time` seconds in.
    float TitleAlpha(float time) const;

private:
    void Apply();
    void BuildTable() const;
    // Point of segment `seg` (waypoint seg to seg + 1) at local parameter u of the curve
    // through the positions (look == false) or the look-at points.
    engine::Vector3 Curve(int seg, float u, bool look) const;

    // Arc-length table of the positions' curve: for each sample, its segment, parameter
    // and distance from the start. Rebuilt when the waypoints change.
    struct Sample {
        int seg;
        float u;
        float distance;
    };
    mutable std::vector<Sample> table_;
    mutable std::vector<engine::Vector3> tableFor_;
    mutable bool built_ = false;
};

}  // namespace game
