#pragma once
// UIController: the game scene's interface — menu and HUD switching, the action buttons
// the character binds (lever, zipline), the power-up bar and the end-of-level panels.
// This holds what play needs now; the panels and their flows grow with the interface.
#include "engine/core/Ref.h"
#include "game/core/GenericSingleton.h"

namespace engine::ui {
class Button;
class Image;
}  // namespace engine::ui

namespace game {

class UIController : public GenericSingleton<UIController> {
    ENGINE_COMPONENT(UIController)

public:
    bool IsMainMenu = true;
    engine::Ref<engine::ui::Button> leverBtn, ziplineBtn;
    engine::Ref<engine::GameObject> ziplineButtonObject;
    engine::Ref<engine::ui::Image> powerupFill;
    engine::Ref<engine::GameObject> powerupBar;

    void VisitFields(engine::FieldVisitor& v) override;

    void ZipLineActivation(bool show);
    void LevelCompleteVisualization() {}
    void LevelFailVisualization();
    void SetPowerupFill(float value);
    float PowerupFill() const;
    void HidePowerupBar();
    // Opens the milestone, clue or game-complete panel with the reward in coins.
    void OpenMilestonePanel(int reward);
    void OpenCluePanel(int reward);
    void OpenCompletePanel(int reward);
    int lastPanelReward = 0;
    int panelsOpened = 0;
};

}  // namespace game
