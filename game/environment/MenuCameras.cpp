/*
 * Turns menu cameras around a target and a character around its own axis, from elapsed time and
 * from touch or mouse drags. The two cameras keep only an angle and rebuild their whole placement
 * from it each frame through PlaceOnOrbit, so changes made to their transform elsewhere do not
 * last. The character instead accumulates rotation from a velocity. A drag feeds that velocity,
 * and after release it eases to the automatic speed for the camera or to zero for the character.
 */
#include "game/environment/MenuCameras.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include <algorithm>

namespace game {

using engine::Input;
using engine::TouchPhase;
using engine::Vector3;

// Rotates base about the vertical axis and looks at a point half the height above the target. With
// the target at the origin, base (0, 0, 1), angle 0, distance 5 and height 2, the camera stands at
// (0, 2, 5) and looks at (0, 1, 0). base must have length 1 for distance to be the true radius.
void PlaceOnOrbit(engine::Transform& camera, const engine::Transform& target, const Vector3& base, float angleDeg,
                  float distance, float height) {
    const Vector3 up(0, 1, 0);
    const Vector3 d = engine::math::Euler(Vector3(0, angleDeg, 0)) * base;
    const Vector3 centre = target.Position();
    camera.SetPosition(centre + d * distance + up * height);
    camera.LookAt(centre + up * (height / 2.0f));
}

void CameraAutoRotate::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("target", target);
    v("distance", distance);
    v("height", height);
    v("rotationSpeed", rotationSpeed);
}

void CameraAutoRotate::OnLateFrame() {
    if (!target) return;
    currentAngle += rotationSpeed * engine::Time::DeltaTime();
    PlaceOnOrbit(*transform, *target, Vector3(0, 0, 1), currentAngle, distance, height);
}

void CameraTouchRotate::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("target", target);
    v("distance", distance);
    v("height", height);
    v("rotationSpeed", rotationSpeed);
    v("autoRotateSpeed", autoRotateSpeed);
    v("smoothReturn", smoothReturn);
    v("currentAngle", currentAngle);
    v("canHandleInput", canHandleInput);
}

// The angle follows the drag in this frame, while the velocity is kept for after release. With dx
// 10, rotationSpeed 20 and dt 0.02 the angle grows by 4 degrees and the camera leaves the drag at
// 10 * 20 * 0.3 = 60 degrees per second.
void CameraTouchRotate::Turn(float dx, float dt) {
    currentAngle += dx * rotationSpeed * dt;
    manualVelocity = dx * rotationSpeed * 0.3f;
}

void CameraTouchRotate::ReadInput(float dt) {
    if (Input::TouchCount() > 0) {
        const engine::Touch t = Input::GetTouch(0);
        switch (t.phase) {
            case TouchPhase::Began:
                dragging = true;
                lastInputPos = t.position;
                break;
            case TouchPhase::Moved: Turn(t.deltaPosition.x, dt); break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled: dragging = false; break;
            case TouchPhase::Stationary: break;
        }
        // Touch takes precedence: where the platform also reports touches as mouse input, going on
        // would apply the same drag twice.
        return;
    }
    if (Input::GetMouseButtonDown(0)) {
        dragging = true;
        // Records the press point so that the first move is measured from here and not from the
        // end of an earlier drag.
        lastInputPos = Input::MousePosition();
    } else if (Input::GetMouseButton(0) && dragging) {
        const engine::Vector2 p = Input::MousePosition();
        Turn(p.x - lastInputPos.x, dt);
        lastInputPos = p;
    }
    if (Input::GetMouseButtonUp(0)) dragging = false;
}

void CameraTouchRotate::OnLateFrame() {
    if (!target) return;
    const float dt = engine::Time::DeltaTime();
    if (canHandleInput) ReadInput(dt);
    else dragging = false;
    if (!dragging) {
        // Closes a part of the gap to the automatic speed: from 60 towards 10 with a factor of 0.1
        // gives 55. The clamp keeps a long frame from overshooting the goal.
        manualVelocity += (autoRotateSpeed - manualVelocity) * std::clamp(dt * smoothReturn, 0.0f, 1.0f);
        currentAngle += dt * manualVelocity;
    }
    // The base points along negative Z, so at the same angle this camera stands opposite the one
    // in CameraAutoRotate.
    PlaceOnOrbit(*transform, *target, Vector3(0, 0, -1), currentAngle, distance, height);
}

void CharacterSwipeRotate::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("rotationSpeed", rotationSpeed);
    v("inertiaDamp", inertiaDamp);
}

void CharacterSwipeRotate::OnFrame() {
    const float dt = engine::Time::DeltaTime();
    if (Input::TouchCount() > 0) {
        const engine::Touch t = Input::GetTouch(0);
        if (t.phase == TouchPhase::Began) {
            dragging = true;
            lastInputPos = t.position;
        } else if (t.phase == TouchPhase::Moved) {
            // The minus sign turns the character against the sign of the swipe. The value is a
            // speed, so dt is applied later, at the Rotate call.
            rotationVelocity = -(t.deltaPosition.x * rotationSpeed);
        } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            dragging = false;
        }
    } else {
        if (Input::GetMouseButtonDown(0)) {
            dragging = true;
            lastInputPos = Input::MousePosition();
        } else if (Input::GetMouseButton(0) && dragging) {
            const engine::Vector2 p = Input::MousePosition();
            // Mouse movement carries an extra factor of 0.1: 10 units at rotationSpeed 50 give -50
            // degrees per second, where a touch gives -500.
            rotationVelocity = rotationSpeed * (p.x - lastInputPos.x) * -0.1f;
            lastInputPos = p;
        }
        if (Input::GetMouseButtonUp(0)) dragging = false;
    }
    transform->Rotate(Vector3(0, rotationVelocity * dt, 0), engine::Space::Self);
    // Damping waits for the release, then removes a share of the speed per frame: dt 0.02 and
    // inertiaDamp 5 take a tenth, so 100 becomes 90.
    if (!dragging) rotationVelocity += (0.0f - rotationVelocity) * std::clamp(dt * inertiaDamp, 0.0f, 1.0f);
}

ENGINE_REGISTER_TYPE(CameraAutoRotate);
ENGINE_REGISTER_TYPE(CameraTouchRotate);
ENGINE_REGISTER_TYPE(CharacterSwipeRotate);

}  // namespace game
