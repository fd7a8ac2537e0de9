/*
 * Declares the singleton component that ties the panel's widgets, stat assets and events to its
 * button handlers. The public side spells out a field or function for each of the three stats,
 * while the private functions take a Stat value instead. The payment choice is held per stat as a
 * strategy, so the three buttons can offer different ways to pay at the same moment.
 */
#pragma once
// UpgradesHandler: the upgrades panel. Three stats (speed, stamina, manoeuvrability) of
// ten levels, stored 0..9 and shown "Level 1".."Level 10". Each buy button pays with
// coins when the balance covers the next level's price, else with one skip-it, else with
// a rewarded advert; the character follows the three stat events.
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "game/core/GenericSingleton.h"
#include "game/economy/PlayerStatSO.h"
#include <vector>

namespace engine::ui {
class Text;
class Button;
}  // namespace engine::ui

namespace game {

// The numbers must agree with the name table in EnumNames at the end of the file. They are not the
// payment order: SkipIt is tried before Ad although its value is higher.
enum class UpgradeStratgy { Coin = 0, Ad = 1, SkipIt = 2 };

class UpgradesHandler : public GenericSingleton<UpgradesHandler> {
    ENGINE_COMPONENT(UpgradesHandler)

public:
    using GO = engine::Ref<engine::GameObject>;
    using TextRef = engine::Ref<engine::ui::Text>;
    using ButtonRef = engine::Ref<engine::ui::Button>;

    GO UpgradesPanel;
    GO dotIndicator;
    std::vector<GO> speedLevels, staminaLevels, maneuverabilityLevels;
    TextRef speedLevelText, staminaLevelText, maneuverabilityLevelText;
    TextRef speedCost, staminaCost, maneuverabilityCost;
    ButtonRef speedBtn, staminaBtn, maneuverabilityBtn;
    GO staminaAd, speedAd, maneuverabilityAd;
    GO staminaCoin, speedCoin, maneuverabilityCoin;
    GO stamina_SkipIt, speed_SkipIt, maneuverability_SkipIt;
    engine::Ref<PlayerStatSO> staminaData, maneuverabilityData, speedData;
    // The events carry no arguments, so a listener knows the stat only from which event fired and
    // has to read the new level elsewhere.
    engine::Event<> OnUpgradeStamina, OnUpgradeManeuverability, OnUpgradeSpeed;
    // Each stat starts on the last resort, Ad, rather than on the enum's zero value, Coin.
    UpgradeStratgy StaminaStrategy = UpgradeStratgy::Ad, SpeedStrategy = UpgradeStratgy::Ad,
                   maneuverabilityStrategy = UpgradeStratgy::Ad;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnDisable() override;

    void UpgradesPanelOpen();
    void UpgradesPanelClose();
    void ShowBannerIfGamePlay();

    void StaminaUpgradeClick();
    void SpeedUpgradeClick();
    void ManeuverabilityUpgradeClick();
    void StaminaUpgrade(bool deductCoins);
    void SpeedUpgrade(bool deductCoins);
    void ManeuverabilityUpgrade(bool deductCoins);
    void SkipItStaminaUpgrade();
    void SkipItSpeedUpgrade();
    void SkipItManeuverabilityUpgrade();
    void Stamina2xRewardClick();

    int GetStaminaCost();
    int GetSpeedCost();
    int GetManeuverabilityCost();
    void InitStamina();
    void InitSpeed();
    void InitManeuverability();
    void UpdateStamina();
    void UpdateSpeed();
    void UpdateManeuverability();
    void OnCheckCoins();
    void ActivationDotIndicator(bool show);

    // The stored levels run 0..MaxLevel.
    static constexpr int MaxLevel = 9;

    enum class Stat { Speed, Stamina, Maneuverability };

private:
    // Only declared here, so its fields can change without touching this header. RowOf returns it
    // by value, so the full definition must be visible wherever RowOf is defined or called.
    struct Row;
    Row RowOf(Stat s);
    void Init(Stat s);
    void Click(Stat s);
    void Upgrade(Stat s, bool deductCoins);
    void SkipItUpgrade(Stat s);
    void Check(Stat s);
    int Cost(Stat s);
    int subscriptions_ = 0;
};

}  // namespace game

// Stands outside namespace game because a specialisation of an engine template must be declared in
// a namespace that encloses that template.
template <>
struct engine::EnumNames<game::UpgradeStratgy> {
    static const EnumInfo* Get() {
        static const EnumInfo info{{{"Coin", 0}, {"Ad", 1}, {"SkipIt", 2}}};
        return &info;
    }
};
