/*
 * Runs the character at its sprint speed while the boost is on and widens the camera's view with
 * its velocity. Sprint switches the boost: on, it copies the sprint speed over the running speed;
 * off, it restores speed, jump timing and view. In between, OnFrame reasserts the boosted values,
 * with canSprint as the gate. OnStart has to capture the normal jump timing before the first
 * Sprint, since switching off writes it back.
 */
#include "game/mechanics/Player_SpeedBooster_PowerUp.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Rigidbody.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include <algorithm>

using namespace engine;

namespace game {

void Player_SpeedBooster_PowerUp::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("powerUpItems", powerUpItems);
    v("cc", cc);
    v("sprintJump", sprintJump);
    v("speedThreshold", speedThreshold);
    v("maxSpeed", maxSpeed);
    v("fovMin", fovMin);
    v("fovMax", fovMax);
    v("blendSpeed", blendSpeed);
}

void Player_SpeedBooster_PowerUp::OnStart() {
    if (!cc) cc = GetComponent<ThirdPersonController>();
    if (!cc) return;
    // Captured once, while no boost is running; taken during a boost, these would record boosted
    // values as the normal ones.
    orignalJump = cc->jumpTimer;
    originalSpeed = cc->freeSpeed.runningSpeed;
    originalSprintSpeed = cc->freeSpeed.sprintSpeed;
}

void Player_SpeedBooster_PowerUp::OnFrame() { SpeedShoesBooster(); }

// Only the first entry of the given type is handled; a second entry of the same type is never
// reached.
void Player_SpeedBooster_PowerUp::EnableDisableItems(PowerupType powerType, bool value) {
    for (PowerUpItems& item : powerUpItems) {
        if (item.powerupType != powerType) continue;
        for (auto& go : item.boosterDependencies)
            if (go) go->SetActive(value);
        for (auto& ps : item.boosterParticle) {
            if (!ps) continue;
            ps->gameObject->SetActive(value);
            if (value) ps->Play();
        }
        return;
    }
}

void Player_SpeedBooster_PowerUp::Sprint(bool val) {
    if (!cc) cc = GetComponent<ThirdPersonController>();
    ThirdPersonController* c = cc.Get();
    if (val) {
        EnableDisableItems(PowerupType::SpeedBooster, true);
        if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->PowerupSound.Get());
        canSprint = true;
        if (!c) return;
        // The sprint speed as it is now: an upgrade or outfit bought since start counts.
        if (c->freeSpeed.sprintSpeed > 0) originalSprintSpeed = c->freeSpeed.sprintSpeed;
        c->freeSpeed.runningSpeed = originalSprintSpeed;
        // The speed is written straight into the field, so listeners have to be told separately.
        c->freeSpeed.ValueChange.Invoke();
        c->isSprinting = true;
        c->jumpTimer = sprintJump;
        return;
    }
    EnableDisableItems(PowerupType::SpeedBooster, false);
    // Remembered so that switching off a boost that is not running restores the values but plays
    // no end sound.
    const bool was = canSprint;
    canSprint = false;
    if (!c) return;
    // Back to the speed the stats give now, not the one captured at start.
    if (PlayerHandler* h = GetComponent<PlayerHandler>()) {
        h->MoveSpeedUpdate();
    } else {
        // Without a player handler there are no stats to ask, so the speed from start is used.
        c->freeSpeed.runningSpeed = originalSpeed;
        c->freeSpeed.ValueChange.Invoke();
    }
    c->isSprinting = false;
    c->jumpTimer = orignalJump;
    if (was) {
        if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->PowerupEndSound.Get());
    }
    // The view snaps back in one step, because the per-frame blend stops with canSprint.
    if (ThirdPersonCamera* cam = ThirdPersonCamera::instance.Get()) cam->currentState.fov = fovMin;
}

float Player_SpeedBooster_PowerUp::TargetFov(float speed) const {
    float t = 0.0f;
    // With the defaults, a speed of 10 gives (10 - 5) / (15 - 5) = 0.5 and a view of 70. Equal
    // limits would divide by zero, so they give fovMin.
    if (maxSpeed != speedThreshold) t = std::clamp((speed - speedThreshold) / (maxSpeed - speedThreshold), 0.0f, 1.0f);
    return fovMin + t * (fovMax - fovMin);
}

void Player_SpeedBooster_PowerUp::SpeedShoesBooster() {
    if (!canSprint) return;
    ThirdPersonController* c = cc.Get();
    if (!c) return;
    c->isSprinting = true;
    // Upgrades applied mid-boost set the running speed: the boost keeps its own.
    if (c->freeSpeed.runningSpeed != originalSprintSpeed) {
        c->freeSpeed.runningSpeed = originalSprintSpeed;
        c->freeSpeed.ValueChange.Invoke();
    }
    Rigidbody* rb = c->GetRigidbody();
    // The full velocity counts, vertical part included, so a fast fall widens the view too.
    const float s = rb ? math::Magnitude(rb->Velocity()) : 0.0f;
    ThirdPersonCamera* cam = ThirdPersonCamera::instance.Get();
    if (!cam) return;
    // The share of the gap closed this frame, about 0.083 at 60 frames a second. Capped at 1 so a
    // long frame lands on the target and not past it.
    const float k = std::clamp(Time::DeltaTime() * blendSpeed, 0.0f, 1.0f);
    cam->currentState.fov += (TargetFov(s) - cam->currentState.fov) * k;
}

ENGINE_REGISTER_TYPE(Player_SpeedBooster_PowerUp).Method("Sprint", &Player_SpeedBooster_PowerUp::Sprint);

}  // namespace game
