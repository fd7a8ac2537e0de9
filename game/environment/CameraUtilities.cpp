/*
 * Implements small scene components that share no state with each other. The follower and the
 * billboard rewrite their own transform, the two volumes react only to a collider that passes
 * IsPlayer, and the last component flips the input flag of a menu camera as it is enabled and
 * disabled. The player and its camera input are looked up through GameController at each use, so a
 * replaced player is picked up.
 */
#include "game/environment/CameraUtilities.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "game/environment/MenuCameras.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonInput.h"

namespace game {

namespace {
// Both the tag and a PlayerHandler are required, so another collider tagged "Player" does not set
// off a volume.
bool IsPlayer(engine::Collider* other) {
    return other && other->gameObject->CompareTag("Player") && other->GetComponent<PlayerHandler>();
}
}  // namespace

void FollowCam::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("offset", offset);
}

void FollowCam::OnFrame() {
    GameController* gc = GameController::Instance();
    if (!gc || !gc->currentPlayer) return;
    // The offset is added without the player's rotation: a player at (10, 0, 5) with offset (0, 3,
    // -4) puts this object at (10, 3, 1) whichever way the player faces.
    transform->SetPosition(gc->currentPlayer->transform->Position() + offset);
}

void LookAtCamera::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("lookAtCamera", lookAtCamera);
    v("lookOnlyOnAwake", lookOnlyOnAwake);
}

void LookAtCamera::OnStart() {
    // The fallback is resolved once and must come before the single Face call below, which does
    // nothing without a camera.
    if (!lookAtCamera) lookAtCamera = engine::Camera::Main();
    if (lookOnlyOnAwake) Face();
}

void LookAtCamera::OnFrame() {
    if (!lookOnlyOnAwake) Face();
}

void LookAtCamera::Face() {
    if (lookAtCamera) transform->LookAt(lookAtCamera->transform->Position());
}

void ChangeCam::OnTriggerEnter(engine::Collider* other) {
    if (!IsPlayer(other)) return;
    GameController* gc = GameController::Instance();
    if (gc && gc->thirdPersonInputRef) gc->thirdPersonInputRef->ChangeCameraStateWithLerp("Default");
}

void AnimeState::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("anime", anime);
}

void AnimeState::OnTriggerEnter(engine::Collider* other) {
    if (IsPlayer(other) && anime == StateAnime::Crouch) engine::Log::Info("there???");
}

void EnableDisableActions::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("cameraRotation", cameraRotation);
}

void EnableDisableActions::OnEnable() {
    if (cameraRotation) cameraRotation->canHandleInput = false;
}

void EnableDisableActions::OnDisable() {
    // Sets true outright instead of restoring an earlier value, so the flag ends up on even if it
    // was off before OnEnable.
    if (cameraRotation) cameraRotation->canHandleInput = true;
}

ENGINE_REGISTER_TYPE(FollowCam);
ENGINE_REGISTER_TYPE(LookAtCamera);
ENGINE_REGISTER_TYPE(ChangeCam);
ENGINE_REGISTER_TYPE(AnimeState);
ENGINE_REGISTER_TYPE(EnableDisableActions);

}  // namespace game
