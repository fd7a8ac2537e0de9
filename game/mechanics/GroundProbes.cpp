/*
 * Implements the ground probes by casting rays straight down against a layer mask, and the volumes
 * by reacting to trigger entry. The probes only store their results for others to read: the foot
 * detector refreshes every frame, the direction detector only when DetectGroundDirections is
 * called, so its flags can be out of date between calls.
 */
#include "game/mechanics/GroundProbes.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"

using namespace engine;

namespace game {

void FootGroundDetector::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("groundLayer", groundLayer);
    v("rayLength", rayLength);
    v("rayOffset", rayOffset);
}

void FootGroundDetector::OnFrame() {
    // A miss must not leave the last hit behind. With the defaults the ray starts 0.05 above the
    // foot and is 0.2 long, so it reaches 0.15 below.
    groundHit = RaycastHit{};
    grounded_ = Physics::Raycast(transform->Position() + rayOffset, Vector3(0, -1, 0), groundHit, rayLength, groundLayer);
}

void GroundDirectionDetector::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("checkDistance", checkDistance);
    v("rayOffsetY", rayOffsetY);
    v("groundLayer", groundLayer);
}

void GroundDirectionDetector::OnStart() { player = transform; }

void GroundDirectionDetector::DetectGroundDirections() {
    Transform* t = player ? player.Get() : transform;
    const Vector3 origin = t->Position() + Vector3(0, 1, 0) * rayOffsetY;
    const Vector3 forward = t->Forward(), right = t->Right();
    const Vector3 down(0, -1, 0);
    // Forward and Right have unit length, so the rays start 1 unit out. With the defaults each
    // starts 0.5 above the player's position and reaches 1.5 below it, so a deeper drop counts as
    // no ground.
    noGroundForward = !Physics::Raycast(origin + forward, down, checkDistance, groundLayer);
    noGroundBackward = !Physics::Raycast(origin - forward, down, checkDistance, groundLayer);
    noGroundRight = !Physics::Raycast(origin + right, down, checkDistance, groundLayer);
    noGroundLeft = !Physics::Raycast(origin - right, down, checkDistance, groundLayer);
}

void OffsetAdjuster::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("AdjustEnabled", AdjustEnabled);
    v("AdjustDisabled", AdjustDisabled);
}

void OffsetAdjuster::OnTriggerEnter(Collider* other) {
    PlayerHandler* p = other ? other->GetComponent<PlayerHandler>() : nullptr;
    if (!p) return;
    ThirdPersonController* cc = p->controller ? p->controller.Get() : p->GetComponent<ThirdPersonController>();
    if (!cc) return;
    // AdjustEnabled wins when both flags are set; with neither, the offset stays as it was.
    if (AdjustEnabled) cc->capsuleOffset = Vector3(0, 0.6f, 0);
    else if (AdjustDisabled) cc->capsuleOffset = Vector3(0, 0.5f, 0);
}

void DetectAhead::OnTriggerEnter(Collider* other) {
    if (other && other->gameObject->Layer() == LayerMask::NameToLayer("Default")) Log::Info("Enemy entered trigger!");
}

void ZiplineHandler::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("ziplineHandler", ziplineHandler);
    v("dummyZiplineHandler", dummyZiplineHandler);
}

ENGINE_REGISTER_TYPE(FootGroundDetector);
ENGINE_REGISTER_TYPE(GroundDirectionDetector).Method("DetectGroundDirections", &GroundDirectionDetector::DetectGroundDirections);
ENGINE_REGISTER_TYPE(OffsetAdjuster);
ENGINE_REGISTER_TYPE(DetectAhead);
ENGINE_REGISTER_TYPE(ZiplineHandler);

}  // namespace game
