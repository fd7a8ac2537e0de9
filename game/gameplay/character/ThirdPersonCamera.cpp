/*
 * Keeps a camera behind a target, updated after the frame's other work. Input changes the mouseX
 * and mouseY angles and the zoom offset; FollowTarget blends the camera state, smooths position
 * and rotation, looks for a way round obstacles and places the transform. UpdateFades then makes
 * renderers between head and camera transparent by swapping in material copies. The swaps are
 * undone when the view clears, or by RestoreFades on disable and destroy.
 */
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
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
    v("avoidSmooth", avoidSmooth);
    v("feetClearance", feetClearance);
    v("fadeAlpha", fadeAlpha);
    v("fadeSpeed", fadeSpeed);
    v("zoomMin", zoomMin);
    v("cullingLayer", cullingLayer);
    v("lockCamera", lockCamera);
    v("mouseX", mouseX);
    v("mouseY", mouseY);
}

void ThirdPersonCamera::OnCreate() {
    // The first camera created becomes the shared instance and later ones leave it alone;
    // OnDestroy likewise clears it only if it is this one.
    if (!instance) instance = Ref<ThirdPersonCamera>(this);
    // An unknown start state falls back to the first in the list; with an empty list currentState
    // keeps the values it already has.
    if (const CameraState* s = FindState(startState)) currentState = *s;
    else if (!cameraStates.empty()) currentState = cameraStates.front();
    currentStateName = currentState.Name;
    distance_ = currentState.defaultDistance;
}

void ThirdPersonCamera::OnDestroy() {
    RestoreFades();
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
    // Starts the view behind the target. With snapNext_ set, the next update jumps there instead
    // of gliding over from the old target.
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
                // Assigned in place, so `s` stays valid. Choosing the state already in use
                // therefore picks up the values just written.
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
    // Yaw wraps: 350 plus 20 becomes 10.
    mouseX = math::Repeat(mouseX + x * currentState.xMouseSensitivity, 360.0f);
    mouseY = std::clamp(mouseY - y * currentState.yMouseSensitivity, currentState.yMinLimit, currentState.yMaxLimit);
}

void ThirdPersonCamera::Zoom(float metres) {
    const CameraState& s = currentState;
    // The limits apply to the total distance, while only the offset from the state's default is
    // stored. With a default of 3, a maximum of 5 and no zoom yet, adding 4 gives d = 5 and zoom =
    // 2. The inner max keeps the range valid when maxDistance is below zoomMin.
    const float d = std::clamp(s.defaultDistance + zoom + metres, zoomMin, std::max(zoomMin, s.maxDistance));
    zoom = d - s.defaultDistance;
}

void ThirdPersonCamera::OnLateFrame() { FollowTarget(Time::DeltaTime()); }

void ThirdPersonCamera::OnDisable() { RestoreFades(); }

float ThirdPersonCamera::ClearDistance(const Vector3& from, const Vector3& back, float wanted, float radius) const {
    // The sphere cast sees walls the camera would pass into, the ray catches what the
    // sphere started inside of.
    float allowed = wanted;
    RaycastHit hit;
    if (Physics::SphereCast(from, radius, back, hit, wanted, cullingLayer))
        allowed = std::min(allowed, hit.distance - clipPlaneMargin);
    // The ray reaches one radius further and takes that radius off again, so both results measure
    // the camera's centre. A wall at 2 with radius 0.2 and margin 0.1 allows 1.7.
    if (Physics::Raycast(from, back, hit, wanted + radius, cullingLayer))
        allowed = std::min(allowed, hit.distance - radius - clipPlaneMargin);
    return std::max(0.0f, allowed);
}

void ThirdPersonCamera::FollowTarget(float dt) {
    if (blending_) {
        currentState.Blend(blendTarget_, smoothBetweenState * dt);
        // Landing exactly on the target ends the blend, after which ChangeState may write the
        // state back again.
        if (currentState.Difference(blendTarget_) < 0.01f) {
            currentState = blendTarget_;
            blending_ = false;
        }
    }
    // Done before the target check, so the field of view follows the state even with nothing to
    // follow.
    if (Camera* cam = GetComponent<Camera>()) cam->fieldOfView = currentState.fov;
    Transform* t = target.Get();
    if (!t) return;

    const CameraState& s = currentState;
    const Vector3 targetPos = t->Position();
    const float maxDist = std::max(s.minDistance, s.maxDistance);
    const float wantedDist = std::clamp(s.defaultDistance + zoom, std::min(zoomMin, s.minDistance), maxDist);
    // Closest that obstacles pull the camera in: the state's minimum, unless the player
    // zoomed closer than that.
    const float nearest = std::min(s.minDistance, wantedDist);

    // Pitch limits, and never below the feet: at the wanted distance the camera stays
    // feetClearance above the character's origin.
    const float lowSin = std::clamp((feetClearance - s.height) / std::max(wantedDist, 0.1f), -1.0f, 1.0f);
    const float lowest = std::max(s.yMinLimit, std::asin(lowSin) * math::Rad2Deg);
    // The lower bound is capped at yMaxLimit because std::clamp needs its bounds in order.
    mouseY = std::clamp(mouseY, std::min(lowest, s.yMaxLimit), s.yMaxLimit);

    const Quaternion wanted = math::Euler(mouseY, mouseX, 0);
    if (snapNext_) {
        followPos_ = targetPos;
        viewRot_ = wanted;
        distance_ = wantedDist;
        avoidPitch_ = avoidSide_ = 0;
        snapNext_ = false;
    } else {
        // Clamping the factor to 1 keeps a long frame from overshooting the target.
        followPos_ = math::Lerp(followPos_, targetPos, math::Clamp01(s.smoothFollow * dt));
        viewRot_ = math::Slerp(viewRot_, wanted, math::Clamp01(s.rotationSmooth * dt));
    }

    // The side offset is horizontal, so pitching the view does not swing the pivot.
    Vector3 right = viewRot_ * Vector3(1, 0, 0);
    right.y = 0;
    right = math::Normalized(right);
    const Vector3 base = followPos_ + Vector3(0, s.height, 0) + right * s.right;
    const Vector3 viewEuler = math::ToEuler(viewRot_);
    auto backFor = [&](float pitchAdd) {
        // Angles above 180 are read as negative, so 350 means -10. The cap at 89 keeps the view
        // short of vertical.
        const float pitch = std::min(viewEuler.x > 180.0f ? viewEuler.x - 360.0f : viewEuler.x, 89.0f);
        // The added rise stops at yMaxLimit but does not lower a pitch already above it: at pitch
        // 50 with limit 60, adding 20 gives 60.
        return math::Euler(std::min(pitch + pitchAdd, std::max(pitch, s.yMaxLimit)), viewEuler.y, 0) * Vector3(0, 0, -1);
    };

    // Something behind: rise, then slide aside, then both; keep the way that leaves the
    // most room (the first of equals), and only pull in when none keeps the distance.
    struct Way {
        float pitch, side;
    };
    // Order is preference: an early entry wins over a later one with about the same room.
    static constexpr Way kWays[] = {{0, 0},     {10, 0},     {20, 0},      {0, 0.6f},   {0, -0.6f},
                                    {20, 0.6f}, {20, -0.6f}, {35, 0},      {0, 1.2f},   {0, -1.2f},
                                    {35, 1.2f}, {35, -1.2f}};
    const float radius = s.cullingRadius;
    float bestRoom = -1.0f;
    Way best{0, 0};
    for (const Way& w : kWays) {
        const float room = ClearDistance(base + right * w.side, backFor(w.pitch), wantedDist, radius);
        // The 0.05 margin stops tiny differences from changing the choice. With rooms of 1.0, 1.03
        // and 2.5 the second is ignored and the third taken.
        if (room > bestRoom + 0.05f) {
            bestRoom = room;
            best = w;
        }
        // The full distance fits, so no larger detour needs testing.
        if (room >= wantedDist - 0.01f) break;
    }
    const float k = math::Clamp01(avoidSmooth * dt);
    // Eased towards the chosen way, so a change of way does not make the camera jump.
    avoidPitch_ += (best.pitch - avoidPitch_) * k;
    avoidSide_ += (best.side - avoidSide_) * k;

    pivot_ = base + right * avoidSide_;
    const Vector3 back = backFor(avoidPitch_);
    // Measured again because the eased pitch and side are usually between two ways, whose room was
    // not tested. The floor at `nearest` can leave the camera inside an obstacle, which
    // UpdateFades then has to make transparent.
    const float allowed = std::max(ClearDistance(pivot_, back, wantedDist, radius), nearest);
    if (allowed < distance_) distance_ = allowed;  // pull in at once
    else distance_ = math::Lerp(distance_, allowed, math::Clamp01(smoothCameraDistance * dt));

    Vector3 pos = pivot_ + back * distance_;
    // Uses the target's real height, as followPos_ may still lag behind it.
    pos.y = std::max(pos.y, targetPos.y + feetClearance);
    transform->SetPosition(pos);
    transform->SetRotation(math::LookRotation(-back));

    UpdateFades(followPos_ + Vector3(0, s.height, 0), dt);
}

// ---------------------------------------------------------------- fading what is in the way

bool ThirdPersonCamera::IsFaded(const Renderer* r) const {
    for (const Faded& f : faded_)
        if (f.renderer.Get() == r) return f.alpha < 0.999f;
    return false;
}

void ThirdPersonCamera::UpdateFades(const Vector3& head, float dt) {
    // Each update marks what the rays hit; entries left unmarked fade back in below.
    for (Faded& f : faded_) f.wanted = false;
    // From the head out to the camera, so that a camera inside a block still finds it.
    const Vector3 from = head;
    const Vector3 to = transform->Position() - head;
    const float len = glm::length(to);
    if (len > 0.05f) {
        const Vector3 dir = to / len;
        Vector3 side = glm::cross(dir, Vector3(0, 1, 0));
        // Looking straight up or down makes the cross product vanish, so a fixed axis replaces it.
        side = glm::length(side) > 1e-3f ? glm::normalize(side) * 0.25f : Vector3(0.25f, 0, 0);
        // Rays to the head and a little to either side of it.
        for (const Vector3& off : {Vector3(0.0f), side, -side}) {
            for (const RaycastHit& h : Physics::RaycastAll(from + off, dir, len, cullingLayer)) {
                Collider* c = h.collider.Get();
                if (!c || !c->gameObject) continue;
                Renderer* r = c->gameObject->GetComponent<Renderer>();
                if (!r || !r->enabled()) continue;
                // One entry per renderer, however many rays hit it. A second entry would record
                // the transparent copies as its originals.
                auto it = std::find_if(faded_.begin(), faded_.end(), [r](const Faded& f) { return f.renderer.Get() == r; });
                if (it == faded_.end()) {
                    Faded f;
                    f.renderer = r;
                    std::vector<Material*> list;
                    for (const Ref<Material>& m : r->materials) {
                        f.original.push_back(m);
                        // Works on copies because other renderers may share the original materials
                        // and must stay opaque.
                        auto copy = Material::Copy(m.Get());
                        copy->name = (m ? m->name : std::string("Default")) + " (faded)";
                        copy->transparent = true;
                        copy->renderQueue = 3000;
                        list.push_back(copy.get());
                        f.copies.push_back(std::move(copy));
                    }
                    r->SetMaterials(list);
                    faded_.push_back(std::move(f));
                    it = faded_.end() - 1;
                }
                it->wanted = true;
            }
        }
    }
    const float step = fadeSpeed * dt;
    for (auto it = faded_.begin(); it != faded_.end();) {
        Renderer* r = it->renderer.Get();
        const float goal = it->wanted ? fadeAlpha : 1.0f;
        // Moves by at most `step` and stops exactly at the goal: with fadeSpeed 5 and a 0.02 s
        // frame, alpha changes by 0.1. Reaching exactly 1 is what lets the test below end the
        // fade.
        it->alpha = it->alpha < goal ? std::min(goal, it->alpha + step) : std::max(goal, it->alpha - step);
        if (!r) {
            it = faded_.erase(it);
            continue;
        }
        // The originals go back only once the copies are fully opaque, so the swap is not visible
        // as a jump in alpha.
        if (!it->wanted && it->alpha >= 1.0f) {
            std::vector<Material*> list;
            for (const Ref<Material>& m : it->original) list.push_back(m.Get());
            r->SetMaterials(list);
            it = faded_.erase(it);
            continue;
        }
        for (size_t i = 0; i < it->copies.size(); ++i) {
            // Starts from the original's colour every time, so alpha does not shrink further each
            // frame and colour changes on the original carry over.
            const Material* src = it->original[i].Get();
            Color c = src ? src->color() : Color::White();
            c.a *= it->alpha;
            it->copies[i]->SetColor(c);
        }
        ++it;
    }
}

// Puts the originals back before clearing the entries that hold the copies, so renderers are not
// left using them once the camera stops updating.
void ThirdPersonCamera::RestoreFades() {
    for (Faded& f : faded_) {
        if (Renderer* r = f.renderer.Get()) {
            std::vector<Material*> list;
            for (const Ref<Material>& m : f.original) list.push_back(m.Get());
            r->SetMaterials(list);
        }
    }
    faded_.clear();
}

ENGINE_REGISTER_TYPE(ThirdPersonCamera);

}  // namespace game
