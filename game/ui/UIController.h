#pragma once
// UIController: the game scene's screen — scene entry (menu, restart or straight into
// play, the opening cutscene), the HUD readouts, navigation, the milestone, clue,
// game-complete and level-failed panels, the power-up widgets and the upgrade-button
// attention effect.
#include "engine/core/Event.h"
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
class Text;
class RectTransform;
struct Sprite;
}  // namespace engine::ui

namespace game {

class UIController : public GenericSingleton<UIController> {
    ENGINE_COMPONENT(UIController)

public:
    using GO = engine::Ref<engine::GameObject>;
    using TextRef = engine::Ref<engine::ui::Text>;
    using ImageRef = engine::Ref<engine::ui::Image>;

    TextRef fovText, CoinsText, SkipItText;
    GO MilestonePanel, LevelFailPanel, StaminaPanel, GameCompletePanel, CluePanel, RateusPanel, Shop;
    TextRef CurrentHeight, MaximumHeight, PreviousHeight;
    engine::Ref<engine::ui::Button> powerUpBtn;
    ImageRef powerUpBtnFill;
    GO powerupBar;
    ImageRef powerupFill;
    engine::Event<> OnLiftBtnClick;
    TextRef btnText;
    GO jetpackIcon, pogostickIcon;
    GO MainMenuPanel, GameplayPanel;
    TextRef VersionText;
    TextRef milestoneCoinsText, milestoneTimetakenText, milestoneRewardText, completeCoinsText, levelfailStepsText;
    int MilestoneReward = 0;
    GO JumpBtn;
    GO CamMainMenu;
    GO UpgradeBtn;
    bool IsMainMenu = false;
    GO upgradeCostumeParent;
    std::vector<GO> MainMenuProps;
    GO upgradeDummyBtn;
    engine::Ref<engine::Transform> upgradesDummyPos;
    std::vector<GO> MainMenuItems;
    TextRef clueText;
    std::vector<GO> clueIcons;
    std::vector<std::string> clueNames;
    ImageRef clueProgress;
    TextRef cluePercentText;
    engine::Ref<engine::ui::Button> leverBtn, ziplineBtn;
    std::vector<ImageRef> allAdDependentImages;
    std::string Ad_Image = "IconAd", SkipIt_Image = "IconSkipIt";  // sprite names
    GO cutsceneObject;
    engine::Tween upgradeAnime;
    int startValue = 3;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnDisable() override;

    // ---- readouts ----
    void UpdateCoinsText();
    void UpdateSkipItText();
    void UpdateCurrentHeight();
    void UpdatePreviousHeight();
    void IncreaseFOV();
    void DecreaseFOV();

    // ---- navigation ----
    void PlayBtnClick();
    void PauseBtnClick();
    void ResumeBtnClick();
    void HomeBtnClick();
    void HomeBtnPause();
    void HomeBtnFailed();
    void HomeBtnMilestoneComplete();
    void HomeBtnClue();
    void HomeBtnGameComplete();
    void RestartBtn();
    void RetryBtnClick();
    void OpenPanel(engine::GameObject* panel);
    void OnPanelClose();
    void OpenShop();
    void OpenRateUs();
    void CloseRateUs();
    void RateUseLink();
    void ShowStaminaPanel();
    void LiftBtnClick();
    void ZipLineActivation(bool show);
    void EnableDisableUpgradeCostumeParent(bool show);
    void HideBanner();
    void ShowBanner();
    void LevelCompleteVisualization() {}
    void CutsceneEnd();
    void FadeOut();

    // ---- progress panels ----
    void OpenMilestonePanel(int reward);
    void NextBtnClick();
    void MilestoneReachDoubleCoin();
    void MilestoneEndDoubleReward();
    void OpenCluePanel(int reward);
    void NextClueBtnClick();
    void OpenCompletePanel(int reward);
    void FreeRoamClick();
    void LevelFailVisualization();
    void ReviveBtnClick();
    void ReviveOnLastPoint();
    void ReviveReward();
    void VisualizationCoins(int target, engine::ui::Text* text, float duration);
    static std::string GetFormattedTime(float seconds);

    // ---- power-up widgets and the upgrade attention effect ----
    void SetPowerupFill(float value);
    float PowerupFill() const;
    void HidePowerupBar();
    void JetpackBtnActivate();
    void PogoStickBtnActivate();
    engine::Routine UpgradeEffect();
    void PlayUpgradeAnimation();
    void StopUpgradeAnimation();
    // Power-up starters, paid for by the power-up controller or a pick-up; each does
    // nothing without a player.
    void JetpackBtnClick(engine::Transform* target);
    void PogostickClick();
    void SpeedBooster();
    void ShieldBooster();
    // A speed boost or shield is running on the bar.
    bool TimedPowerUpRunning() const;
    // Ends a running speed boost and shield now, with their end steps.
    void EndTimedPowerUps();

    // Whether the panel opened last has paid out (each opening pays once).
    bool PanelOutcomeTaken() const { return panelOutcomeTaken_; }

private:
    void MainMenuEntry();
    void GameplayEntry(bool withUpgradeEffect);
    void AfterCutsceneFade();
    void StartHeightReadout();
    void LoadGameScene();
    void SendDesign(const std::string& name) const;
    void PlayClick() const;
    void ApplyReachedWeather() const;
    void PopOut(engine::GameObject* panel) const;
    void LeaveProgressPanel(engine::GameObject* panel, int coins);
    // Claims the one outcome of the open panel; false when it was taken already.
    bool TakeOutcome();
    void OfferPowerUpButton(const std::string& label, bool jetpack);

    bool panelOutcomeTaken_ = true;
    uint64_t coinsToken_ = 0, skipItsToken_ = 0;
    engine::Tween powerUpBtnTween_;
    // The timed power-ups: one bar tween each; the bar shows the one started last.
    enum class BarOwner { None, Speed, Shield, Pogo };
    void EndSpeedBoost();
    void EndShield();
    engine::Tween StartBar(BarOwner owner, std::function<void()> end);
    engine::Tween speedBarTween_, shieldBarTween_, dummyTween_;
    BarOwner barOwner_ = BarOwner::None;
    int upgradeEffectRun_ = 0;  // the attention effect started last
    engine::Vector2 dummyHome_{0.0f, 0.0f};  // where the flying copy sets off from
    bool dummyHomeKnown_ = false;
};

}  // namespace game
