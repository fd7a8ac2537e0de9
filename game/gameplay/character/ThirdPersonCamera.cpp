#include "game/gameplay/character/ThirdPersonCamera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include <algorithm>
#include <cmath>

namespace game {

using namespace engine;

void ThirdPersonCamera::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("target", target);
    v("cameraStates", cameraStates);
    v("startState", startState);
    v("smoothBetweenState", smoothBetweenState);
    v("smoothCameraDistance", smoothCameraDistance);
    v("clipPlaneMargin", clipPlaneMargin);
    v("cullingLayer", cullingLayer);
    v("lockCamera", lockCamera);
    v("mouseX", mouseX);
    v("mouseY", mouseY);
}

void ThirdPersonCamera::OnCreate() {
    if (!instance) instance = Ref<ThirdPersonCamera>(this);
    if (const CameraState* s = FindState(startState)) currentState = *s;
    else if (!cameraStates.empty()) currentState = cameraStates.front();
    currentStateName = currentState.Name;
    distance_ = currentState.defaultDistance;
}

void ThirdPersonCamera::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

const CameraState* ThirdPersonCamera::FindState(const std::string& stateName) const {
    for (const CameraState& s : cameraStates)
        if (s.Name == stateName) return &s;
    return nullptr;
}

void ThirdPersonCamera::SetMainTarget(Transform* t) {
    target = t;
    if (!t) return;
    mouseX = t->EulerAngles().y;
    snapNext_ = true;
}

void ThirdPersonCamera::ChangeState(const std::string& stateName, bool smooth) {
    const CameraState* s = FindState(stateName);
    if (!s) {
        Log::Warning("KX >> Camera state \"{}\" not found", stateName);
        return;
    }
    // What the game changed in the state in use (a distance, a field of view) belongs to
    // that named state: keep it for the next time it is chosen. A blend in progress holds
    // mixed values, so only a settled state is written back.
    if (!blending_)
        for (CameraState& named : cameraStates)
            if (named.Name == currentStateName) {
                named = currentState;
                named.Name = currentStateName;
                break;
            }
    currentStateName = stateName;
    if (smooth) {
        blendTarget_ = *s;
        blending_ = true;
    } else {
        currentState = *s;
        blending_ = false;
    }
}

void ThirdPersonCamera::RotateCamera(float x, float y) {
    if (lockCamera) return;
    mouseX = math::Repeat(mouseX + x * currentState.xMouseSensitivity, 360.0f);
    mouseY = std::clamp(mouseY - y * currentState.yMouseSensitivity, currentState.yMinLimit, currentState.yMaxLimit);
}

void ThirdPersonCamera::OnLateFrame() { FollowTarget(Time::DeltaTime()); }

void ThirdPersonCamera::FollowTarget(float dt) {
    if (blending_) {
        currentState.Blend(blendTarget_, smoothBetweenState * dt);
        if (currentState.Difference(blendTarget_) < 0.01f) {
            currentState = blendTarget_;
            blending_ = false;
        }
    }
    if (Camera* cam = GetComponent<Camera>()) cam->fieldOfView = currentState.fov;
    Transform* t = target.Get();
    if (!t) return;

    const CameraState& s = currentState;
    mouseY = std::clamp(mouseY, s.yMinLimit, s.yMaxLimit);
    const Quaternion wanted = math::Euler(mouseY, mouseX, 0);
    const Vector3 targetPos = t->Position();
    if (snapNext_) {
        followPos_ = targetPos;
        viewRot_ = wanted;
        distance_ = s.defaultDistance;
        snapNext_ = false;
    } else {
        followPos_ = math::Lerp(followPos_, targetPos, s.smoothFollow * dt);
        viewRot_ = math::Slerp(viewRot_, wanted, s.rotationSmooth * dt);
    }

    // The side offset is horizontal, so pitching the view does not swing the pivot.
    Vector3 right = viewRot_ * Vector3(1, 0, 0);
    right.y = 0;
    right = math::Normalized(right);
    pivot_ = followPos_ + Vector3(0, s.height, 0) + right * s.right;
    const Vector3 back = viewRot_ * Vector3(0, 0, -1);

    // Keep the view clear: the sphere cast sees walls the camera would pass into, the ray
    // catches what the sphere started inside of.
    const float wantedDist = std::clamp(s.defaultDistance, s.minDistance, std::max(s.minDistance, s.maxDistance));
    float allowed = wantedDist;
    RaycastHit hit;
    if (Physics::SphereCast(pivot_, s.cullingRadius, back, hit, wantedDist, cullingLayer))
        allowed = std::min(allowed, hit.distance - clipPlaneMargin);
    if (Physics::Raycast(pivot_, back, hit, wantedDist + s.cullingRadius, cullingLayer))
        allowed = std::min(allowed, hit.distance - s.cullingRadius - clipPlaneMargin);
    allowed = std::max(allowed, s.minDistance);
    if (allowed < distance_) distance_ = allowed;  // pull in at once, never through a wall
    else distance_ = math::Lerp(distance_, allowed, smoothCameraDistance * dt);

    transform->SetPosition(pivot_ + back * distance_);
    transform->SetRotation(viewRot_);
}

ENGINE_REGISTER_TYPE(ThirdPersonCamera);

}  // namespace game
