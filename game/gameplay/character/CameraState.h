#pragma once
// CameraState: one named framing of the follow camera — distance, height, side offset,
// field of view, orbit limits and how quickly the camera follows.
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include <string>

namespace game {

struct CameraState {
    std::string Name = "Default";
    float defaultDistance = 3.0f;  // metres behind the pivot
    float minDistance = 1.2f;      // closest the camera is pulled in by geometry
    float maxDistance = 6.0f;
    float height = 1.5f;           // pivot above the target's origin
    float right = 0.3f;            // side offset of the pivot, + to the right
    float fov = 60.0f;
    float smoothFollow = 10.0f;    // how fast the pivot follows the target (1/s)
    float rotationSmooth = 12.0f;  // how fast the view turns to the orbit angles (1/s)
    float xMouseSensitivity = 3.0f;
    float yMouseSensitivity = 2.0f;
    float yMinLimit = -20.0f;      // pitch limits, degrees (+ looks down)
    float yMaxLimit = 70.0f;
    float cullingRadius = 0.2f;    // radius of the cast that keeps the view clear

    void VisitFields(engine::FieldVisitor& v) {
        v("Name", Name);
        v("defaultDistance", defaultDistance);
        v("minDistance", minDistance);
        v("maxDistance", maxDistance);
        v("height", height);
        v("right", right);
        v("fov", fov);
        v("smoothFollow", smoothFollow);
        v("rotationSmooth", rotationSmooth);
        v("xMouseSensitivity", xMouseSensitivity);
        v("yMouseSensitivity", yMouseSensitivity);
        v("yMinLimit", yMinLimit);
        v("yMaxLimit", yMaxLimit);
        v("cullingRadius", cullingRadius);
    }

    // Moves every number towards `to` by the fraction t; the name becomes `to`'s.
    void Blend(const CameraState& to, float t) {
        t = engine::math::Clamp01(t);
        auto lerp = [t](float& a, float b) { a += (b - a) * t; };
        lerp(defaultDistance, to.defaultDistance);
        lerp(minDistance, to.minDistance);
        lerp(maxDistance, to.maxDistance);
        lerp(height, to.height);
        lerp(right, to.right);
        lerp(fov, to.fov);
        lerp(smoothFollow, to.smoothFollow);
        lerp(rotationSmooth, to.rotationSmooth);
        lerp(xMouseSensitivity, to.xMouseSensitivity);
        lerp(yMouseSensitivity, to.yMouseSensitivity);
        lerp(yMinLimit, to.yMinLimit);
        lerp(yMaxLimit, to.yMaxLimit);
        lerp(cullingRadius, to.cullingRadius);
        Name = to.Name;
    }
    // Largest difference of the framing numbers that a blend changes visibly.
    float Difference(const CameraState& o) const {
        return std::max({std::fabs(defaultDistance - o.defaultDistance), std::fabs(height - o.height),
                         std::fabs(right - o.right), std::fabs(fov - o.fov) * 0.05f,
                         std::fabs(minDistance - o.minDistance), std::fabs(maxDistance - o.maxDistance)});
    }
};

}  // namespace game
