#include "game/mechanics/PlayerPipeRaycast.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Physics.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"

using namespace engine;

namespace game {

void PlayerPipeRaycast::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("rayDistance", rayDistance);
    v("pipeLayer", pipeLayer);
}

// The ray starts a little above the feet: from exactly the height of the surface stood on,
// it would start inside that surface and miss it.
bool PlayerPipeRaycast::Probe(RaycastHit& hit) {
    constexpr float kLift = 0.1f;
    return Physics::Raycast(transform->Position() + Vector3(0, kLift, 0), Vector3(0, -1, 0), hit, rayDistance + kLift,
                            pipeLayer);
}

bool PlayerPipeRaycast::CheckForFirstTime() {
    RaycastHit hit;
    return Probe(hit);
}

void PlayerPipeRaycast::OnEnable() { Subscribe(); }

void PlayerPipeRaycast::OnStart() {
    if (!spawnChecked_) {
        spawnChecked_ = true;
        GameController* gc = GameController::Instance();
        if (!CheckForFirstTime() && gc) gc->SpawnFromCurrentMilestone();
    }
    Subscribe();
}

// Unsubscribed whenever disabled, so a stripped body's probe is never called again.
void PlayerPipeRaycast::OnDisable() { Unsubscribe(); }

void PlayerPipeRaycast::Subscribe() {
    if (subscribedTo_) return;
    GameController* gc = GameController::Instance();
    if (!gc) return;
    gc->CanStopDetection.Add(this, &PlayerPipeRaycast::CanUpdateWork);
    subscribedTo_ = gc;
}

void PlayerPipeRaycast::Unsubscribe() {
    if (GameController* gc = subscribedTo_.Get()) gc->CanStopDetection.Remove(this, &PlayerPipeRaycast::CanUpdateWork);
    subscribedTo_.Reset();
}

void PlayerPipeRaycast::OnFrame() {
    if (!isUpdateStops) CheckPipe();
}

void PlayerPipeRaycast::CheckPipe() {
    RaycastHit hit;
    if (Probe(hit)) {
        isOnPipe = true;
        // Only where the character stands, alive, and not on the ground at the tower's foot:
        // a revive bought after a fall would otherwise put the player back at the bottom of the
        // climb, or where the fall ended (the ray meets a lower piece just before the landing).
        if (Standing() && !AtGroundLevel(hit.point)) lastPipePosition = transform->Position();
    } else {
        isOnPipe = false;
    }
}

bool PlayerPipeRaycast::Standing() {
    // Looked up once: this runs every frame.
    if (!controllerLooked_) {
        controller_ = GetComponent<ThirdPersonController>();
        controllerLooked_ = true;
    }
    const ThirdPersonController* cc = controller_.Get();
    return !cc || (cc->isGrounded() && !cc->isDead());
}

bool PlayerPipeRaycast::AtGroundLevel(const Vector3& point) {
    GameController* gc = GameController::Instance();
    Transform* ground = gc ? gc->GroundHeight.Get() : nullptr;
    return ground && point.y <= ground->Position().y + kGroundBand;
}

ENGINE_REGISTER_TYPE(PlayerPipeRaycast)
    .Method("CheckPipe", &PlayerPipeRaycast::CheckPipe);

}  // namespace game
