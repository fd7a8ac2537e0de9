/*
 * Keeps a character's stats, outfit pieces, effect objects and action flags together, so that the
 * controller, the animation and the power-ups can work from one component. Stat updates flow one
 * way, from saved levels and outfits into playerAttributes and then into the controller. Actions
 * such as the pogo stick change the flags and later set them back through tween callbacks and
 * delayed calls.
 */
#pragma once
// PlayerHandler: the game's component on the player character. Turns upgrade levels and
// worn outfits into the controller's speed, stamina and jump height, dresses the figure,
// watches falls that end in a ragdoll, and carries the flags the controller reads.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"
#include "game/gameplay/GameState.h"
#include "game/gameplay/PlayerAttributes.h"
#include <vector>

namespace engine {
class Material;
class Renderer;
class Collider;
}  // namespace engine

namespace game {

class PlayerStatSO;
class OutfitBoostSO;
class ThirdPersonController;
class ThirdPersonInput;
class CharacterRagdoll;
class ZiplineAction;

struct PlayerOutfit {
    // One outfit's objects. PlayerHandler picks the entry by the saved shirt index, so an outfit's
    // place in playerOutfits matters.
    std::vector<engine::Ref<engine::GameObject>> outfitItems;
    void VisitFields(engine::FieldVisitor& v) { v("outfitItems", outfitItems); }
};

class PlayerHandler : public engine::Behaviour {
    ENGINE_COMPONENT(PlayerHandler)

public:
    engine::Ref<PlayerStatSO> staminaStat, maneuverabilityStat, moveSpeedStat;
    // Holds final values with outfit boosts included, unlike the PlayerAttributes in an
    // OutfitBoostSO, which are percentages.
    PlayerAttributes playerAttributes;
    // Shirts, shirtJeans and playerOutfits are read with the same saved index, so entry 2 of each
    // must belong to the same shirt. Gloves pairs with gloves, and Shoes with shoes, in the same
    // way.
    std::vector<engine::Ref<OutfitBoostSO>> Shirts, Gloves, Shoes;
    std::vector<engine::Ref<engine::Material>> shirtJeans, gloves, shoes;
    std::vector<engine::Ref<engine::Renderer>> shirtJeansItems;
    engine::Ref<engine::Renderer> gloveItems, shoesItems;
    std::vector<engine::Ref<engine::GameObject>> outfitObjectsAll;
    std::vector<PlayerOutfit> playerOutfits;
    engine::Ref<ThirdPersonController> controller;
    engine::Ref<ThirdPersonInput> controllerInput;
    engine::Ref<CharacterRagdoll> playerRagdoll;
    engine::Ref<ZiplineAction> zipLine;
    engine::Ref<engine::GameObject> playerMesh;
    engine::Ref<engine::GameObject> pogoStick, jumpTrail, powerupParticle, PowerupEndParticle, checkPointParticle, shadowObject;
    engine::Ref<engine::Behaviour> fullBodyBipedIK;
    PlayerState playerState = PlayerState::Normal;
    // Clearing this also stops a running fall watch before it can ragdoll the player.
    bool CanControl = true;
    bool IsMoving = false;
    bool IsClimbing = false;
    bool IsLadderMoving = false;
    bool CanApplyDamage = true;
    bool IsRagdolled = false;
    // Empty when no fall is being timed; ActivateRagdoll tests it to avoid a second watch.
    engine::RoutineHandle ragdollWatch;
    float OriginalWalkSpeed = 0, OriginalRunSpeed = 0;
    bool isFlipping = false;
    float flipDuration = 1;
    engine::Vector3 flipAxis{1, 0, 0};

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

    void InitValues();
    // The three outfit handlers redo the full set of stats, because one item can boost all three
    // attributes.
    void GlovesUpdate() { InitValues(); }
    void ShirtJeansUpdate() { InitValues(); }
    void ShoesUpdate() { InitValues(); }
    void MoveSpeedUpdate();
    void StaminaUpdate();
    void ManeuverabilityUpdate();
    // Linear in the level plus 1: each step adds about 0.22, so 1 gives 4.0 and 10 gives 6.0.
    float GetJumpHeight(float maneuverability) const { return (maneuverability - 1.0f) * 0.22222222f + 4.0f; }
    float GetTotalSpeedBoost(float base) const;
    float GetTotalStaminaBoost(float base) const;
    float GetTotalManeuverabilityBoost(float base) const;
    void CheckpointEffect();
    void DisableCheckpointEffect();
    void ActivateRagdoll();
    void CancelRagdoll();
    void OnRagdollExit();
    void EnableDisableFullBodyIK(bool val);
    void OnLadderEnter();
    void OnLadderExit();
    void DoBackflip();
    void JetpackAction();
    void PogostickAction();
    void PogoStickEnd();
    void HandleCrouching();
    void DisableCrouching();
    void DisableBackFlip();
    void EnableDisableBackFlip(bool) {}
    // Has its own method so that PogoStickEnd can call it after a delay.
    void EnableDamage() { CanApplyDamage = true; }
    void EndPowerUpParticle();
    void SetShadow(engine::GameObject* parent);

private:
    void RegisterEvents();
    void UnregisterEvents();
    void ApplyOutfitVisuals();
    void SetLadderLayer(const char* layerName);
    engine::Routine FallWatch();
    engine::Tween flipTween_;
    // Kept so that a second pogo stick can stop the first one's countdown before it ends the new
    // ride early.
    engine::Tween pogoTween_;
};

}  // namespace game
