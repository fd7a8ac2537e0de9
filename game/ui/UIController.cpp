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
    v("RateusPanel", RateusPanel);
    v("powerupFill", powerupFill);
    v("powerupBar", powerupBar);
}

void UIController::ZipLineActivation(bool show) {
    if (ziplineBtn) ziplineBtn->gameObject->SetActive(show);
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
    if (LevelFailPanel) LevelFailPanel->SetActive(true);
}

void UIController::OpenMilestonePanel(int reward) {
    MilestoneReward = reward;
    engine::Log::Info("KX >> Milestone panel, reward {}", reward);
    OpenPanel(MilestonePanel.Get());
}

void UIController::OpenCluePanel(int reward) {
    MilestoneReward = reward;
    engine::Log::Info("KX >> Clue panel, reward {}", reward);
    OpenPanel(CluePanel.Get());
}

void UIController::OpenCompletePanel(int reward) {
    MilestoneReward = reward;
    engine::Log::Info("KX >> Game complete panel, reward {}", reward);
    OpenPanel(GameCompletePanel.Get());
}

void UIController::OpenPanel(engine::GameObject* panel) {
    if (panel) panel->SetActive(true);
}

void UIController::OnStart() {}
void UIController::OnDisable() {}

ENGINE_REGISTER_TYPE(UIController);

}  // namespace game
