/*
 * Rebuilds the character's stats from the saved upgrade levels and outfit indices and pushes them
 * into the ThirdPersonController. OnCreate applies everything once; OnStart then subscribes to the
 * upgrade and outfit events that rerun the same updates until OnDisable unsubscribes. The timed
 * actions work through tweens, delayed calls and one routine, and they meet in shared flags:
 * playerState tells FallWatch whether a long time in the air is a pogo ride or a fall, while
 * CanApplyDamage and blockApplyFallDamage are switched around each power-up. Missing references
 * mostly skip their own step and let the rest run.
 */
#include "game/gameplay/PlayerHandler.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/BlobShadow.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/tween/Tweens.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/economy/CustomizationHandler.h"
#include "game/economy/OutfitBoostSO.h"
#include "game/economy/PlayerStatSO.h"
#include "game/economy/UpgradesHandler.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/CharacterRagdoll.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/gameplay/character/ZiplineAction.h"
#include "game/mechanics/PowerUpController.h"
#include "game/ui/UIController.h"

using namespace engine;

namespace game {

// The base class fields are visited first, then this class's own under string keys. Run-time state
// such as playerState, isFlipping and the original speeds is not listed, so it starts from the
// defaults in the header.
void PlayerHandler::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("staminaStat", staminaStat);
    v("maneuverabilityStat", maneuverabilityStat);
    v("moveSpeedStat", moveSpeedStat);
    v("Shirts", Shirts);
    v("Gloves", Gloves);
    v("Shoes", Shoes);
    v("shirtJeans", shirtJeans);
    v("gloves", gloves);
    v("shoes", shoes);
    v("shirtJeansItems", shirtJeansItems);
    v("gloveItems", gloveItems);
    v("shoesItems", shoesItems);
    v("outfitObjectsAll", outfitObjectsAll);
    v("playerOutfits", playerOutfits);
    v("controller", controller);
    v("controllerInput", controllerInput);
    v("playerRagdoll", playerRagdoll);
    v("zipLine", zipLine);
    v("playerMesh", playerMesh);
    v("pogoStick", pogoStick);
    v("jumpTrail", jumpTrail);
    v("powerupParticle", powerupParticle);
    v("PowerupEndParticle", PowerupEndParticle);
    v("checkPointParticle", checkPointParticle);
    v("shadowObject", shadowObject);
    v("fullBodyBipedIK", fullBodyBipedIK);
    v("CanControl", CanControl);
    v("CanApplyDamage", CanApplyDamage);
    v("flipDuration", flipDuration);
    v("flipAxis", flipAxis);
}

// Applies the saved levels and outfit at once, so the character does not wait for an upgrade or
// outfit event to get its stats.
void PlayerHandler::OnCreate() { InitValues(); }

void PlayerHandler::OnStart() {
    RegisterEvents();
    if (ThirdPersonController* cc = controller.Get()) {
        // These assignments replace whatever radius and fall settings the controller held before.
        // The walk speed is recorded here because PogoStickEnd writes it back when the ride is
        // over.
        cc->colliderRadius = 0.22f;
        OriginalWalkSpeed = cc->freeSpeed.walkSpeed;
        OriginalRunSpeed = cc->freeSpeed.runningSpeed;
        cc->fallMinHeight = 20;
        cc->fallDamage = 100;
    }
}

void PlayerHandler::OnDisable() { UnregisterEvents(); }

void PlayerHandler::OnDestroy() {
    // SetShadow can move the shadow under another object, where it would outlive this body, so it
    // has to be destroyed explicitly.
    if (shadowObject) Object::Destroy(shadowObject.Get());
}

void PlayerHandler::RegisterEvents() {
    // A handler that does not exist yet is skipped, and nothing here subscribes to it later. Keep
    // each Add paired with the same Remove in UnregisterEvents, or a disabled player would still
    // be called.
    if (UpgradesHandler* u = UpgradesHandler::Instance()) {
        u->OnUpgradeSpeed.Add(this, &PlayerHandler::MoveSpeedUpdate);
        u->OnUpgradeStamina.Add(this, &PlayerHandler::StaminaUpdate);
        u->OnUpgradeManeuverability.Add(this, &PlayerHandler::ManeuverabilityUpdate);
    }
    if (CustomizationHandler* c = CustomizationHandler::Instance()) {
        c->OnSelectGloves.Add(this, &PlayerHandler::GlovesUpdate);
        c->OnSelectShirtJeans.Add(this, &PlayerHandler::ShirtJeansUpdate);
        c->OnSelectShoes.Add(this, &PlayerHandler::ShirtJeansUpdate);
    }
}

void PlayerHandler::UnregisterEvents() {
    if (UpgradesHandler* u = UpgradesHandler::Instance()) {
        u->OnUpgradeSpeed.Remove(this, &PlayerHandler::MoveSpeedUpdate);
        u->OnUpgradeStamina.Remove(this, &PlayerHandler::StaminaUpdate);
        u->OnUpgradeManeuverability.Remove(this, &PlayerHandler::ManeuverabilityUpdate);
    }
    if (CustomizationHandler* c = CustomizationHandler::Instance()) {
        c->OnSelectGloves.Remove(this, &PlayerHandler::GlovesUpdate);
        c->OnSelectShirtJeans.Remove(this, &PlayerHandler::ShirtJeansUpdate);
        c->OnSelectShoes.Remove(this, &PlayerHandler::ShirtJeansUpdate);
    }
}

// ---------------------------------------------------------------- stats

namespace {
template <class T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return (i >= 0 && i < static_cast<int>(list.size())) ? list[i].Get() : nullptr;
}
// The pointer to member picks which of the three attributes to read, so one routine serves speed,
// stamina and maneuverability.
float Boost(const OutfitBoostSO* o, float PlayerAttributes::*stat) { return o ? o->BoostProvided.*stat : 0.0f; }
}  // namespace

// Returns only the extra amount, not base plus extra. Each percentage is taken from the same base,
// so items add up and do not compound: base 10 with boosts of 10, 5 and 0 gives 1 + 0.5 + 0 = 1.5.
static float TotalBoost(const PlayerHandler& h, float base, float PlayerAttributes::*stat) {
    const OutfitBoostSO* shirt = At(h.Shirts, SaveManager::GetShirtJeansIndex());
    const OutfitBoostSO* glove = At(h.Gloves, SaveManager::GetGlovesIndex());
    const OutfitBoostSO* shoe = At(h.Shoes, SaveManager::GetShoesIndex());
    return base * Boost(shirt, stat) / 100 + base * Boost(glove, stat) / 100 + base * Boost(shoe, stat) / 100;
}

float PlayerHandler::GetTotalSpeedBoost(float base) const { return TotalBoost(*this, base, &PlayerAttributes::SpeedValue); }
float PlayerHandler::GetTotalStaminaBoost(float base) const { return TotalBoost(*this, base, &PlayerAttributes::StaminaValue); }
float PlayerHandler::GetTotalManeuverabilityBoost(float base) const {
    return TotalBoost(*this, base, &PlayerAttributes::ManeuverabilityValue);
}

// Safe to repeat for the speeds, since each update starts from the saved level and not from the
// current value. It also refills stamina, so changing an outfit restores the bar.
void PlayerHandler::InitValues() {
    MoveSpeedUpdate();
    StaminaUpdate();
    ManeuverabilityUpdate();
    ApplyOutfitVisuals();
}

void PlayerHandler::MoveSpeedUpdate() {
    float base = moveSpeedStat ? moveSpeedStat->ValueAt(SaveManager::GetSpeedLevel()) : 0.0f;
    // The stat value is squeezed into a narrower running speed, while the outfit boost is taken
    // from the raw value. With base 6 and a 10 percent shirt: (6 - 2) * 0.375 + 2.5 = 4.0, plus
    // 0.6, gives 4.6. With no stat asset base is 0 and the result is 1.75.
    playerAttributes.SpeedValue = GetTotalSpeedBoost(base) + ((base - 2.0f) * 0.25f * 1.5f + 2.5f);
    if (ThirdPersonController* cc = controller.Get()) {
        cc->freeSpeed.runningSpeed = playerAttributes.SpeedValue;
        // Raised after the new speed is stored, so listeners read the updated value.
        cc->freeSpeed.ValueChange.Invoke();
    }
}

void PlayerHandler::StaminaUpdate() {
    float base = staminaStat ? staminaStat->ValueAt(SaveManager::GetStaminaLevel()) : 0.0f;
    playerAttributes.StaminaValue = base + GetTotalStaminaBoost(base);
    if (ThirdPersonController* cc = controller.Get()) {
        // The maximum must be set first because the current value is copied from it. Clearing
        // StaminaEnd goes with the refill, so the controller is not left marked as exhausted with
        // a full bar.
        cc->maxStamina = playerAttributes.StaminaValue;
        cc->currentStamina = cc->maxStamina;
        cc->StaminaEnd = false;
    }
}

void PlayerHandler::ManeuverabilityUpdate() {
    int level = SaveManager::GetManeuverabilityLevel();
    float base = maneuverabilityStat ? maneuverabilityStat->ValueAt(level) : 0.0f;
    playerAttributes.ManeuverabilityValue = base + GetTotalManeuverabilityBoost(base);
    if (ThirdPersonController* cc = controller.Get()) {
        // GetJumpHeight subtracts 1 from its argument, hence the level + 1: level 0 gives the
        // minimum height of 4. The height depends on the level alone, not on the boosted attribute
        // above.
        cc->jumpHeight = GetJumpHeight(static_cast<float>(level + 1));
        if (CapsuleCollider* cap = cc->Capsule()) cap->SetEnabled(true);
    }
}

void PlayerHandler::ApplyOutfitVisuals() {
    auto matAt = [](const std::vector<Ref<Material>>& list, int i) -> Material* {
        return (i >= 0 && i < static_cast<int>(list.size())) ? list[i].Get() : nullptr;
    };
    // An index outside the list leaves the renderers with the material they already have.
    if (Material* m = matAt(shirtJeans, SaveManager::GetShirtJeansIndex()))
        for (auto& r : shirtJeansItems)
            if (r) r->SetMaterial(m);
    if (Material* m = matAt(gloves, SaveManager::GetGlovesIndex()))
        if (gloveItems) gloveItems->SetMaterial(m);
    if (Material* m = matAt(shoes, SaveManager::GetShoesIndex()))
        if (shoesItems) shoesItems->SetMaterial(m);
    // Everything is hidden before the chosen set is shown, so pieces of the previous outfit cannot
    // remain. The order matters because the same object may be in both lists. If the shirt index
    // is out of range, all of them stay hidden.
    for (auto& o : outfitObjectsAll)
        if (o) o->SetActive(false);
    int shirt = SaveManager::GetShirtJeansIndex();
    if (shirt >= 0 && shirt < static_cast<int>(playerOutfits.size()))
        for (auto& o : playerOutfits[shirt].outfitItems)
            if (o) o->SetActive(true);
}

// ---------------------------------------------------------------- effects

void PlayerHandler::CheckpointEffect() {
    if (!checkPointParticle) return;
    checkPointParticle->SetActive(true);
    Invoke(&PlayerHandler::DisableCheckpointEffect, 1.5f);
}

void PlayerHandler::DisableCheckpointEffect() {
    if (checkPointParticle) checkPointParticle->SetActive(false);
}

void PlayerHandler::EndPowerUpParticle() {
    if (PowerupEndParticle) PowerupEndParticle->SetActive(false);
}

void PlayerHandler::SetShadow(GameObject* parent) {
    if (!shadowObject || !parent) return;
    shadowObject->transform->SetParent(parent->transform, false);
    shadowObject->transform->SetLocalPosition({0, 0, 0});
    // The shadow now lives under the gameplay light; it keeps following this body.
    if (auto* blob = shadowObject->GetComponent<BlobShadow>()) blob->target = transform;
}

void PlayerHandler::EnableDisableFullBodyIK(bool val) {
    if (fullBodyBipedIK) fullBodyBipedIK->SetEnabled(val);
}

// ---------------------------------------------------------------- falls and ragdoll

void PlayerHandler::ActivateRagdoll() {
    // Only one watch may run at a time; without the IsRunning test, repeated calls during one fall
    // would start several timers and several ragdolls.
    if (!controller || controller->isGrounded() || ragdollWatch.IsRunning()) return;
    ragdollWatch = StartRoutine(FallWatch());
}

// Measures unbroken time in the air, one frame per pass. Landing, losing the controller or
// clearing CanControl ends the loop with no ragdoll. At 0.02 seconds a frame, the limit of 1.5 is
// reached after about 75 frames.
Routine PlayerHandler::FallWatch() {
    float timer = 0;
    const float totalTime = 1.5f;
    // The controller is tested again after each wait because it may have been destroyed in
    // between.
    while (controller && !controller->isGrounded() && CanControl) {
        timer += Time::DeltaTime();
        if (timer < totalTime) {
            co_await NextFrame();
            continue;
        }
        // During a jetpack or pogo ride a long time in the air is expected, so the watch simply
        // ends without a ragdoll.
        if (playerState != PlayerState::Jetpack && playerState != PlayerState::PogoStick) {
            IsRagdolled = true;
            EnableDisableFullBodyIK(false);
            // Lifts the block a pogo ride may have set, so this fall can cause damage.
            controller->blockApplyFallDamage = false;
            if (GameController* gc = GameController::Instance()) gc->SetPreviousHeight();
            // A character already dead skips the sound and the button lock, but the ragdoll below
            // is still requested.
            if (!controller->isDead()) {
                controller->isJumping = false;
                if (PowerUpController* pc = PowerUpController::Instance()) pc->SetButtonsInteractable(false);
                if (SoundManager* sm = SoundManager::Instance())
                    if (sm->Sounds) sm->PlayEffect(sm->Sounds->FallSound.Get());
            }
            if (playerRagdoll) playerRagdoll->ActivateRagdollWithDelay();
        }
        break;
    }
    // Drops the finished handle on every way out of the loop, so ActivateRagdoll can start a new
    // watch for the next fall.
    ragdollWatch = {};
}

void PlayerHandler::CancelRagdoll() {
    if (playerRagdoll) playerRagdoll->CancelRagdoll();
}

void PlayerHandler::OnRagdollExit() {
    // FallWatch switched the IK off. It comes back only from level 4 up; at level 3 or below it
    // stays off.
    if (SaveManager::GetManeuverabilityLevel() > 3) EnableDisableFullBodyIK(true);
}

// ---------------------------------------------------------------- ladders

void PlayerHandler::SetLadderLayer(const char* layerName) {
    GameController* gc = GameController::Instance();
    if (!gc) return;
    int layer = LayerMask::NameToLayer(layerName);
    // An unknown layer name gives a negative number, which must not be assigned to the objects.
    if (layer < 0) return;
    for (auto& c : gc->CollidersToDisable)
        if (c) c->gameObject->SetLayer(layer);
}

void PlayerHandler::OnLadderEnter() {
    IsClimbing = true;
    SetLadderLayer("IgnoreLayer");
    EnableDisableFullBodyIK(false);
}

void PlayerHandler::OnLadderExit() { SetLadderLayer("Ladder"); }

// ---------------------------------------------------------------- back flip, jetpack, pogo

void PlayerHandler::DoBackflip() {
    // Calls during a flip are ignored. Otherwise a half-turned pose would be captured as the
    // rotation to return to.
    if (isFlipping || !playerMesh) return;
    isFlipping = true;
    Quaternion original = playerMesh->transform->Rotation();
    // With the default axis (1, 0, 0) and angles (0, 90, 0), the target is (360, 90, 0). A full
    // turn ends in the pose it began with, so Beyond360 is needed to make the tween travel the
    // whole way.
    Vector3 to = playerMesh->transform->EulerAngles() + flipAxis * 360.0f;
    Ref<GameObject> mesh = playerMesh;
    flipTween_ = Tweens::Rotate(playerMesh->transform, to, flipDuration, RotateMode::Beyond360)
                     .SetEase(Ease::OutQuad)
                     .OnComplete([this, mesh, original] {
                         // Puts back the exact starting rotation, so no rounding error builds up
                         // over repeated flips. The captured Ref lets the callback notice a mesh
                         // that was destroyed meanwhile.
                         if (mesh) mesh->transform->SetRotation(original);
                         isFlipping = false;
                     });
}

void PlayerHandler::JetpackAction() {
    ThirdPersonController* cc = controller.Get();
    if (!cc) return;
    cc->StopCharacterQuick();
    cc->JumpJetpack(true);
    CanApplyDamage = false;
    if (controllerInput) controllerInput->SetLockAllInput(true);
    // A kinematic body is not moved by gravity or forces, so the rise below is driven by the tween
    // alone.
    if (Rigidbody* rb = cc->GetRigidbody()) rb->SetIsKinematic(true);
    // The ground check stays off during the 0.5 second lift of 1.5 units, so the controller does
    // not find the floor it is just leaving. The callback turns it back on, while the input lock,
    // the kinematic body and the damage block outlast the lift.
    cc->CanCheckGround = false;
    Ref<ThirdPersonController> ccRef(cc);
    Tweens::MoveY(transform, transform->Position().y + 1.5f, 0.5f).OnComplete([this, ccRef] {
        if (ccRef) ccRef->CanCheckGround = true;
        if (powerupParticle) powerupParticle->SetActive(false);
    });
}

void PlayerHandler::PogostickAction() {
    ThirdPersonController* cc = controller.Get();
    if (playerMesh)
        Tweens::LocalMoveY(playerMesh->transform, 0.5f, 0.5f).OnComplete([this] {
            if (pogoStick) pogoStick->SetActive(true);
            if (powerupParticle) powerupParticle->SetActive(false);
        });
    Animator* an = cc ? cc->GetAnimator() : nullptr;
    if (an) an->SetBool("IsUp", true);
    UIController* ui = UIController::Instance();
    if (ui) ui->SetPowerupFill(1.0f);
    CanApplyDamage = false;
    // Must be set well before FallWatch reaches its 1.5 second limit, or a high bounce would be
    // treated as a fall.
    playerState = PlayerState::PogoStick;
    if (an) an->SetBool("InPogoStick", true);
    if (cc) {
        cc->blockApplyFallDamage = true;
        cc->Jump(false);
    }
    auto end = [this] { PogoStickEnd(); };
    // The power-up bar doubles as the timer: its fill runs evenly from 1 to 0 over 5 seconds, so
    // it reads 0.5 after 2.5 seconds, and its completion ends the ride. Without a UI, a plain 5
    // second delayed call does the same.
    if (ui) {
        Ref<UIController> uiRef(ui);
        pogoTween_.Kill();  // a new pogo stick runs its full time
        pogoTween_ = Tweens::ToFloat([uiRef] { return uiRef ? uiRef->PowerupFill() : 0.0f; },
                        [uiRef](float v) { if (uiRef) uiRef->SetPowerupFill(v); }, 0.0f, 5.0f)
            .SetEase(Ease::Linear)
            .SetTarget(this)
            .OnComplete(end);
    } else {
        pogoTween_.Kill();
        pogoTween_ = Tweens::DelayedCall(5.0f, end, false).SetTarget(this);
    }
}

// Undoes what PogostickAction changed and recomputes speed and jump height from the saved levels.
// Damage is the exception: it returns one second later through EnableDamage, so a full ride gives
// about 6 seconds without it.
void PlayerHandler::PogoStickEnd() {
    ThirdPersonController* cc = controller.Get();
    if (pogoStick) pogoStick->SetActive(false);
    if (jumpTrail) jumpTrail->SetActive(false);
    if (playerMesh) {
        Tweens::LocalMoveY(playerMesh->transform, 0.0f, 0.2f);
        playerMesh->transform->SetLocalEulerAngles({0, 0, 0});
    }
    if (GameController* gc = GameController::Instance())
        if (gc->thirdPersonInputRef) gc->thirdPersonInputRef->ChangeCameraStateWithLerp("Default");
    playerState = PlayerState::Normal;
    if (cc) {
        if (Animator* an = cc->GetAnimator()) an->SetBool("InPogoStick", false);
        cc->blockApplyFallDamage = false;
        cc->jumpMultiplier = 1;
        // The running speed the stats give now (an upgrade bought during the pogo counts).
        MoveSpeedUpdate();
        // MoveSpeedUpdate sets only the running speed, so the walking speed is restored from the
        // value recorded in OnStart.
        cc->freeSpeed.walkSpeed = OriginalWalkSpeed;
        cc->jumpHeight = GetJumpHeight(static_cast<float>(SaveManager::GetManeuverabilityLevel() + 1));
    }
    if (UIController* ui = UIController::Instance()) ui->HidePowerupBar();
    if (PowerupEndParticle) PowerupEndParticle->SetActive(true);
    Invoke(&PlayerHandler::EndPowerUpParticle, 1.0f);
    Invoke(&PlayerHandler::EnableDamage, 1.0f);
}

// Only sets the animator flag; DisableCrouching must be called to clear it.
void PlayerHandler::HandleCrouching() {
    if (controller)
        if (Animator* an = controller->GetAnimator()) an->SetBool("IsCrouching", true);
}

void PlayerHandler::DisableCrouching() {
    if (controller)
        if (Animator* an = controller->GetAnimator()) an->SetBool("IsCrouching", false);
}

void PlayerHandler::DisableBackFlip() {
    if (controller)
        if (Animator* an = controller->GetAnimator()) an->SetBool("InFlip", false);
}

// Each string is the name under which the registry knows the method. Renaming the C++ function
// does not change it, but changing the string affects callers that look it up by name.
ENGINE_REGISTER_TYPE(PlayerHandler)
    .Method("InitValues", &PlayerHandler::InitValues)
    .Method("ShoesUpdate", &PlayerHandler::ShoesUpdate)
    .Method("CancelRagdoll", &PlayerHandler::CancelRagdoll)
    .Method("OnRagdollExit", &PlayerHandler::OnRagdollExit)
    .Method("HandleCrouching", &PlayerHandler::HandleCrouching)
    .Method("DisableCrouching", &PlayerHandler::DisableCrouching)
    .Method("DisableBackFlip", &PlayerHandler::DisableBackFlip)
    .Method("JetpackAction", &PlayerHandler::JetpackAction)
    .Method("PogostickAction", &PlayerHandler::PogostickAction);

}  // namespace game
