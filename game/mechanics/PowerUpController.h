#pragma once
// PowerUpController: the in-game power-up panel. A slide-out strip (the drag line) holds the
// jetpack, shield and speed-booster buttons; a press is paid with one skip-it when the
// player has any, otherwise with a rewarded advert, and then grants the power-up, shows its
// icon on the panel's main button and locks the buttons until the power-up ends. It also
// keeps the jetpack's next destination within the current milestone and switches the
// level's contact damage off and on for the shield.
//
// Nothing is charged for a grant that cannot happen: without a player, or for the jetpack
// without a destination in the current milestone, a press does nothing (and the jetpack
// button shows as unavailable).
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"
#include "game/core/GenericSingleton.h"
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Transform;
}
namespace engine::ui {
class Button;
class Image;
class HorizontalLayoutGroup;
}  // namespace engine::ui

namespace game {

class ObjectDamage;

// The jetpack destinations of one milestone, in the order the player meets them.
struct JetPackPowerUpHandler {
    int milestoneIndex = 0;
    std::vector<engine::Ref<engine::Transform>> checkPoints;
    void VisitFields(engine::FieldVisitor& v) {
        v("milestoneIndex", milestoneIndex);
        v("checkPoints", checkPoints);
    }
};

class PowerUpController : public GenericSingleton<PowerUpController> {
    ENGINE_COMPONENT(PowerUpController)

public:
    std::vector<JetPackPowerUpHandler> jetPackPowerUps;
    int jetpackIndex = 0;  // runtime
    std::vector<engine::Ref<ObjectDamage>> allDamageAmongEnviornments;
    engine::Ref<engine::ui::HorizontalLayoutGroup> dragLine;
    // Sprite names shown on the main button for the granted power-up.
    std::string jetPackIcon = "IconJetpack", speedIcon = "IconBooster", shieldIcon = "IconShield";
    float closeDragLineThreshold = 0;
    float duration = 0;
    engine::Ease easeDraging = engine::Ease::OutQuad;
    std::vector<engine::Ref<engine::ui::Button>> powerUpBtns;
    engine::Ref<engine::ui::Image> powerUpBtnImage;
    // The jetpack's button among powerUpBtns: unavailable while there is no destination.
    engine::Ref<engine::ui::Button> jetpackBtn;
    // The price badges of the buttons: the skip-it icon while the player owns one, else the advert's.
    std::vector<engine::Ref<engine::ui::Image>> priceBadges;
    std::string skipItSprite = "IconSkipIt", adSprite = "IconAd";

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;
    void OnDisable() override;

    // ---- buttons ----
    void OpenClosePowerUpPanel();
    void JetPackBoosterOnButton();
    void ShieldBoosterOnButton();
    void SpeedBoosterOnButton();

    // ---- grants (also the rewards of the panel's adverts and of jetpack pick-ups) ----
    void RewardJetPack() { GrantJetPack(); }
    void RewardShield() { GrantShield(); }
    void RewardSpeed() { GrantSpeed(); }
    // The same, saying whether anything was granted.
    bool GrantJetPack();
    bool GrantShield();
    bool GrantSpeed();

    void PowerUpInteractable(bool val);
    void SetButtonsInteractable(bool on) { PowerUpInteractable(on); }
    void EnableDisableAllDamagesInEnvir(bool val);

    // ---- jetpack destinations ----
    // The current milestone number when jetPackPowerUps has an entry for it, else -1.
    int GetCurrentJetpackMilestonePoint() const;
    // Where the next jetpack flight goes, or null when the milestone has none. With
    // `repairIndex` an index past the end is logged and reset to 0.
    engine::Transform* JetpackDestination(bool repairIndex = false);
    bool HasJetpackDestination() const;
    void IncreaseJetpackIndex();
    void ResetJetpackIndex() { jetpackIndex = 0; }

    // ---- strip ----
    void CloseForcefully();
    void DragLineAnimation(float target, std::function<void()> onComplete = {});
    float DragLinePadding() const { return dragValue_; }
    bool StripOpen() const;
    // Locked by a grant (or a ragdoll fall) until a power-up end or a revive unlocks them.
    bool ButtonsLocked() const { return locked_; }

private:
    const JetPackPowerUpHandler* EntryFor(int milestone) const;
    // A player to grant a power-up to, and the HUD that runs it.
    bool CanGrant() const;
    void ApplyButtons(bool on);
    void ShowIcon(const std::string& sprite);
    void SendDesign(const std::string& name) const;
    // Pays for a grant: a skip-it at once (grant then deduct), else an advert of `adType`.
    void Pay(bool (PowerUpController::*grant)(), int adType);
    void OnPlayerRevived();
    void UpdatePriceBadges();

    engine::Tween dragTween_;
    float dragValue_ = 0;
    bool locked_ = false;
    bool closing_ = false;
    bool revivedSubscribed_ = false;
    bool walletSubscribed_ = false;
};

}  // namespace game
