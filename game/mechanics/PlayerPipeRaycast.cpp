#include "game/mechanics/PlayerPipeRaycast.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Physics.h"
#include "game/gameplay/GameController.h"

using namespace engine;

namespace game {

void PlayerPipeRaycast::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("rayDistance", rayDistance);
    v("pipeLayer", pipeLayer);
}

bool PlayerPipeRaycast::CheckForFirstTime() {
    RaycastHit hit;
    return Physics::Raycast(transform->Position(), Vector3(0, -1, 0), hit, rayDistance, pipeLayer);
}

void PlayerPipeRaycast::OnStart() {
    GameController* gc = GameController::Instance();
    if (!CheckForFirstTime() && gc) gc->SpawnFromCurrentMilestone();
    if (gc) {
        gc->CanStopDetection.Add(this, &PlayerPipeRaycast::CanUpdateWork);
        subscribed_ = true;
    }
}

void PlayerPipeRaycast::OnDestroy() {
    if (subscribed_)
        if (GameController* gc = GameController::Instance()) gc->CanStopDetection.Remove(this, &PlayerPipeRaycast::CanUpdateWork);
}

void PlayerPipeRaycast::OnFrame() {
    if (!isUpdateStops) CheckPipe();
}

void PlayerPipeRaycast::CheckPipe() {
    RaycastHit hit;
    if (Physics::Raycast(transform->Position(), Vector3(0, -1, 0), hit, rayDistance, pipeLayer)) {
        isOnPipe = true;
        lastPipePosition = transform->Position();
    } else {
        isOnPipe = false;
    }
}

ENGINE_REGISTER_TYPE(PlayerPipeRaycast);

}  // namespace game
