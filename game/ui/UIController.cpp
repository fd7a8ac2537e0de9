#include "game/ui/UIController.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace game {

void UIController::VisitFields(engine::FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("leverBtn", leverBtn);
    v("ziplineBtn", ziplineBtn);
    v("ziplineButtonObject", ziplineButtonObject);
    v("powerupFill", powerupFill);
    v("powerupBar", powerupBar);
}

void UIController::ZipLineActivation(bool show) {
    if (ziplineButtonObject) ziplineButtonObject->SetActive(show);
    else if (ziplineBtn) ziplineBtn->gameObject->SetActive(show);
}

void UIController::SetPowerupFill(float value) {
    if (powerupBar) powerupBar->SetActive(true);
    if (powerupFill) powerupFill->SetFillAmount(value);
}

float UIController::PowerupFill() const { return powerupFill ? powerupFill->fillAmount : 0.0f; }

void UIController::HidePowerupBar() {
    if (powerupBar) powerupBar->SetActive(false);
}

// The end-of-level and milestone panels are drawn by the panel components; until a scene
// wires them, the controller records what was asked so play and automation can go on.
void UIController::LevelFailVisualization() {
    ++panelsOpened;
    engine::Log::Info("KX >> Level failed panel");
}

void UIController::OpenMilestonePanel(int reward) {
    lastPanelReward = reward;
    ++panelsOpened;
    engine::Log::Info("KX >> Milestone panel, reward {}", reward);
}

void UIController::OpenCluePanel(int reward) {
    lastPanelReward = reward;
    ++panelsOpened;
    engine::Log::Info("KX >> Clue panel, reward {}", reward);
}

void UIController::OpenCompletePanel(int reward) {
    lastPanelReward = reward;
    ++panelsOpened;
    engine::Log::Info("KX >> Game complete panel, reward {}", reward);
}

ENGINE_REGISTER_TYPE(UIController);

}  // namespace game
