/*
 * Runs the game's screens: it picks the first screen when the scene starts, answers button clicks,
 * fills the text readouts and pays out the reward panels. Flags in Prefs carry the player's choice
 * across a scene reload: a button writes one and asks NotificationCanvas for the load, then
 * OnStart reads the flags to enter the menu, the cutscene or gameplay. The milestone, clue,
 * game-complete and level-fail panels share one stored reward and one "outcome taken" flag, which
 * an opening panel resets and a button claims. Other managers are fetched where needed and
 * null-checked, so a scene without one skips that step.
 */
#include "game/ui/UIController.h"
#include "engine/application/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/serialize/Instantiate.h"
#include "engine/serialize/Resources.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/prefs/Prefs.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/economy/ResourceManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/mechanics/PowerUpController.h"
#include "game/services/AdsManager.h"
#include "game/services/EventManager.h"
#include "game/services/MonetizationController.h"
#include "game/ui/NotificationCanvas.h"
#include "game/ui/UIPanelAnimation.h"
#include "game/core/BuildSettings.h"
#include "game/economy/DailyRewardManager.h"
#include <cmath>
#include <fmt/format.h>

using namespace engine;

namespace game {

namespace {
// Flags that tell the reloaded game scene which screen to open.
const std::string kIsHome = "IsHome", kIsRestart = "IsRestart", kIsGameplay = "IsGameplay";
const std::string kRateUsShown = "RateUsShown";
// Seconds until CutsceneEnd is invoked. Nothing here listens for the timeline's own end, so a
// timeline of another length needs this value changed with it.
constexpr float kCutsceneLength = 40.5f;

// Returns null both when there is no manager and when its Sounds set is missing, so callers can
// use sm->Sounds after a single check.
SoundManager* Sounds() {
    SoundManager* sm = SoundManager::Instance();
    return sm && sm->Sounds ? sm : nullptr;
}

// Accepts a null text, which lets callers pass an unassigned reference straight from a field.
void SetText(ui::Text* t, const std::string& s) {
    if (t) t->SetText(s);
}

void Show(GameObject* go, bool on) {
    if (go) go->SetActive(on);
}
}  // namespace

// The base class's fields go first. Runtime state such as the listener tokens, the tweens,
// MilestoneReward and panelOutcomeTaken_ is not handed to the visitor, so a new field that the
// scene should set has to be added here as well.
void UIController::VisitFields(FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("fovText", fovText);
    v("CoinsText", CoinsText);
    v("SkipItText", SkipItText);
    v("MilestonePanel", MilestonePanel);
    v("LevelFailPanel", LevelFailPanel);
    v("StaminaPanel", StaminaPanel);
    v("GameCompletePanel", GameCompletePanel);
    v("CluePanel", CluePanel);
    v("RateusPanel", RateusPanel);
    v("Shop", Shop);
    v("CurrentHeight", CurrentHeight);
    v("MaximumHeight", MaximumHeight);
    v("PreviousHeight", PreviousHeight);
    v("powerUpBtn", powerUpBtn);
    v("powerUpBtnFill", powerUpBtnFill);
    v("powerupBar", powerupBar);
    v("powerupFill", powerupFill);
    v("OnLiftBtnClick", OnLiftBtnClick);
    v("btnText", btnText);
    v("jetpackIcon", jetpackIcon);
    v("pogostickIcon", pogostickIcon);
    v("MainMenuPanel", MainMenuPanel);
    v("GameplayPanel", GameplayPanel);
    v("VersionText", VersionText);
    v("milestoneCoinsText", milestoneCoinsText);
    v("milestoneTimetakenText", milestoneTimetakenText);
    v("milestoneRewardText", milestoneRewardText);
    v("completeCoinsText", completeCoinsText);
    v("levelfailStepsText", levelfailStepsText);
    v("JumpBtn", JumpBtn);
    v("CamMainMenu", CamMainMenu);
    v("UpgradeBtn", UpgradeBtn);
    v("upgradeCostumeParent", upgradeCostumeParent);
    v("MainMenuProps", MainMenuProps);
    v("upgradeDummyBtn", upgradeDummyBtn);
    v("upgradesDummyPos", upgradesDummyPos);
    v("MainMenuItems", MainMenuItems);
    v("clueText", clueText);
    v("clueIcons", clueIcons);
    v("clueNames", clueNames);
    v("clueProgress", clueProgress);
    v("cluePercentText", cluePercentText);
    v("leverBtn", leverBtn);
    v("ziplineBtn", ziplineBtn);
    v("allAdDependentImages", allAdDependentImages);
    v("Ad_Image", Ad_Image);
    v("SkipIt_Image", SkipIt_Image);
}

// ---------------------------------------------------------------- helpers

void UIController::SendDesign(const std::string& name) const {
    if (EventManager* em = EventManager::Instance()) em->SendDesignEvent("Gameplay:", name);
}

void UIController::PlayClick() const {
    if (SoundManager* sm = Sounds()) sm->PlayEffect(sm->Sounds->ClickSound.Get());
}

void UIController::HideBanner() {
    if (AdsManager* ads = AdsManager::Instance()) ads->HideBanner();
}

void UIController::ShowBanner() {
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowBanner();
}

// Applies the weather that GameController already holds and does not choose a new one; whoever
// changes currentWeather must do so before this call.
void UIController::ApplyReachedWeather() const {
    if (GameController* gc = GameController::Instance()) gc->UpdateWeather(gc->currentWeather);
}

// Panels close through their pop-out; a panel without one just hides.
void UIController::PopOut(GameObject* panel) const {
    if (!panel) return;
    if (auto* anim = panel->GetComponent<UIPanelAnimation>()) anim->ShowDisableAnimation();
    else panel->SetActive(false);
}

// Claims the open panel's single outcome: the first caller gets true, later ones false until a
// panel opens and clears the flag. With a reward of 50, a double tap on Next pays 50 once, because
// the second tap stops here before the payment. A new panel that pays or revives must clear
// panelOutcomeTaken_ when it opens.
bool UIController::TakeOutcome() {
    if (panelOutcomeTaken_) return false;
    panelOutcomeTaken_ = true;
    return true;
}

// Without a NotificationCanvas no load takes place. Callers also write a Prefs flag, and it must
// be stored by the time the new scene's OnStart runs, or that scene opens the wrong screen.
void UIController::LoadGameScene() {
    if (NotificationCanvas* nc = NotificationCanvas::Instance())
        nc->ChangeScene(1, LoadingType::Loading, 3.0f, true);
}

// ---------------------------------------------------------------- scene entry

void UIController::OnStart() {
    if (ResourceManager* rm = ResourceManager::Instance()) {
        Ref<UIController> self(this);
        // The tokens are kept so that OnDisable can remove these listeners. The callbacks test a
        // Ref to the controller before they use it, so a late call does nothing once the
        // controller is gone.
        coinsToken_ = rm->OnUpdateCoins.AddListener([self] { if (self) self->UpdateCoinsText(); }, this);
        skipItsToken_ = rm->OnUpdateSkipIts.AddListener([self] { if (self) self->UpdateSkipItText(); }, this);
    }
    if (SaveManager::CanShowBanner())
        if (AdsManager* ads = AdsManager::Instance()) ads->CreateBanner();
    SetText(VersionText.Get(), Application::Version());
    // The listeners cover later changes; these two calls fill in the totals as they stand now.
    UpdateCoinsText();
    UpdateSkipItText();
    if (SoundManager* sm = Sounds()) sm->PlayBackgroundMusic(sm->Sounds->BG_MainMenu.Get());
    Show(upgradeCostumeParent.Get(), true);

    NotificationCanvas* nc = NotificationCanvas::Instance();
    // IsHome is tested before the other flags because HomeBtnFailed sets IsRestart too and must
    // still land on the menu. It is cleared at once, so it counts for one load.
    if (Prefs::GetInt(kIsHome) == 1) {
        Prefs::SetInt(kIsHome, 0);
        MainMenuEntry();
        if (nc) nc->DisableLoadingScreen(nullptr, 0.2f);
        return;
    }
    // With no flag set this is a plain launch, which opens the menu and may go on to the cutscene.
    // MainMenuEntry comes before SetFirstTimeCutScene so that its own cutscene check still sees
    // the state from before this launch.
    if (Prefs::GetInt(kIsRestart) == 0 && Prefs::GetInt(kIsGameplay) == 0) {
        MainMenuEntry();
        if (nc) nc->DisableLoadingScreen(nullptr, 0.2f);
        // When cutscenes are not allowed, SetFirstTimeCutScene is still called and the player
        // stays on the menu.
        if (!SaveManager::CanShowCutscene()) {
            SaveManager::SetFirstTimeCutScene();
            return;
        }
        if (!SaveManager::CheckIfCutSceneNotShown()) return;
        // MainMenuEntry has just hidden the banner, so the cutscene has to ask for it again.
        ShowBanner();
        SaveManager::SetFirstTimeCutScene();
        SendDesign("Cutscene:Started");
        if (SoundManager* sm = Sounds()) {
            sm->StopBackgroundMusic(sm->Sounds->BG_MainMenu.Get());
            sm->PlayBackgroundMusic(sm->Sounds->BG_Sound.Get());
        }
        GameObject* templ = Resources::Load("TimeLine");
        // With no timeline to play, the end step runs immediately instead of leaving the player to
        // wait out kCutsceneLength. AfterCutsceneFade copes with the empty cutsceneObject.
        if (!templ) {
            CutsceneEnd();
            return;
        }
        cutsceneObject = Instantiate(templ);
        Show(cutsceneObject.Get(), true);
        Show(MainMenuPanel.Get(), false);
        Show(CamMainMenu.Get(), false);
        // These items and the costume parent are hidden just for the cutscene; AfterCutsceneFade
        // turns them back on, so anything added to this list of hidden objects needs its
        // counterpart there.
        for (auto& item : MainMenuItems) Show(item.Get(), false);
        Show(upgradeCostumeParent.Get(), false);
        Invoke(&UIController::CutsceneEnd, kCutsceneLength);
        return;
    }
    ShowBanner();
    // A restart passes true and so also plays the upgrade button effect; coming from the Play
    // button does not.
    if (Prefs::GetInt(kIsRestart) == 1) GameplayEntry(true);
    if (Prefs::GetInt(kIsGameplay) == 1) GameplayEntry(false);
}

void UIController::OnDisable() {
    if (ResourceManager* rm = ResourceManager::Instance()) {
        rm->OnUpdateCoins.RemoveListener(coinsToken_);
        rm->OnUpdateSkipIts.RemoveListener(skipItsToken_);
    }
    // Zeroed so that a second OnDisable does not hand the old tokens to RemoveListener again.
    coinsToken_ = skipItsToken_ = 0;
}

// Puts the time scale back to 1 in case the game was left paused, since PauseBtnClick sets it to
// 0.
void UIController::MainMenuEntry() {
    IsMainMenu = true;
    HideBanner();
    Time::SetTimeScale(1.0f);
    // The daily-reward check joins here once the daily rewards exist; it is skipped
    // until the opening cutscene has been shown.
    if (SaveManager::CheckIfCutSceneNotShown()) return;
    DailyRewardManager::MainMenuCheck();  // refresh; open the panel when a claim is available
}

// Any earlier repeat is cancelled first, so entering gameplay twice still leaves one timer. The
// current height then refreshes every 0.1 seconds, while the maximum and previous heights are
// written once per call.
void UIController::StartHeightReadout() {
    UpdatePreviousHeight();
    CancelInvoke(&UIController::UpdateCurrentHeight);
    InvokeRepeating(&UIController::UpdateCurrentHeight, 0.0f, 0.1f);
}

// Swaps the menu for gameplay after a reload. The height texts are filled before StartGame runs,
// so they show what GameController reports at that point. AfterCutsceneFade repeats most of these
// steps for the cutscene route, and a change to one usually belongs in both.
void UIController::GameplayEntry(bool withUpgradeEffect) {
    Show(MainMenuPanel.Get(), false);
    Show(CamMainMenu.Get(), false);
    Show(GameplayPanel.Get(), true);
    if (withUpgradeEffect) StartRoutine(UpgradeEffect());
    StartHeightReadout();
    if (GameController* gc = GameController::Instance()) gc->StartGame();
    if (SoundManager* sm = Sounds()) {
        sm->StopBackgroundMusic(sm->Sounds->BG_MainMenu.Get());
        sm->PlayBackgroundMusic(sm->Sounds->BG_Sound.Get());
    }
    for (auto& prop : MainMenuProps) Show(prop.Get(), false);
}

// The swap to gameplay is passed to the fade as its callback, or done directly when there is no
// NotificationCanvas. FadeOut is timed from this call: 2 seconds against a fade-in of 1 second,
// which leaves about a second for the swap. Lengthening the fade means moving this delay too.
void UIController::CutsceneEnd() {
    SendDesign("Cutscene:Completed");
    Ref<UIController> self(this);
    if (NotificationCanvas* nc = NotificationCanvas::Instance())
        nc->FadeInImage([self] { if (self) self->AfterCutsceneFade(); }, 1.0f);
    else
        AfterCutsceneFade();
    Invoke(&UIController::FadeOut, 2.0f);
}

void UIController::FadeOut() {
    if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->FadeOutImage(nullptr, 1.0f);
}

// Brings back what OnStart hid for the cutscene, except the menu panel and menu camera, because
// the player goes straight into gameplay. It also runs when no cutscene object was ever created,
// hence the check.
void UIController::AfterCutsceneFade() {
    for (auto& item : MainMenuItems) Show(item.Get(), true);
    if (cutsceneObject) {
        cutsceneObject->SetActive(false);
        Object::Destroy(cutsceneObject.Get());
        cutsceneObject = {};
    }
    Show(MainMenuPanel.Get(), false);
    Show(CamMainMenu.Get(), false);
    Show(GameplayPanel.Get(), true);
    Show(upgradeCostumeParent.Get(), true);
    StartHeightReadout();
    if (GameController* gc = GameController::Instance()) gc->StartGame();
    for (auto& prop : MainMenuProps) Show(prop.Get(), false);
}

// ---------------------------------------------------------------- readouts

void UIController::UpdateCoinsText() {
    if (ResourceManager* rm = ResourceManager::Instance()) SetText(CoinsText.Get(), std::to_string(rm->totalCoins));
}

// Shows the skip-it count and switches the icon on the ad-dependent images: the skip-it sprite
// while the player has one to spend, the ad sprite otherwise. The icons thus match what the
// double-reward and revive buttons will do when pressed.
void UIController::UpdateSkipItText() {
    ResourceManager* rm = ResourceManager::Instance();
    if (!rm) return;
    SetText(SkipItText.Get(), std::to_string(rm->totalSkipIts));
    auto sprite = ui::SpriteLibrary::Find(rm->HaveSkipIt() ? SkipIt_Image : Ad_Image);
    for (auto& img : allAdDependentImages) {
        if (!img) continue;
        img->SetSprite(sprite);
        // The two sprites may differ in size, so the image is resized to the new one; with no
        // sprite found there is no size to take.
        if (sprite) img->SetNativeSize();
    }
}

void UIController::UpdateCurrentHeight() {
    GameController* gc = GameController::Instance();
    SetText(CurrentHeight.Get(), fmt::format("{0} Meters", gc ? gc->GetCurrentHeight() : 0));
}

// Also refreshes the current height, so one call updates all three height texts. Without a
// GameController they read 0.
void UIController::UpdatePreviousHeight() {
    GameController* gc = GameController::Instance();
    SetText(MaximumHeight.Get(), fmt::format("Maximun Height: {0}", gc ? gc->GetMaxHeight() : 0));
    SetText(PreviousHeight.Get(), fmt::format("Previous Height: {0}", gc ? gc->GetPreviousHeight() : 0));
    UpdateCurrentHeight();
}

namespace {
// "General" number format: integers without decimals, others as the shortest round trip.
std::string GeneralNumber(float f) {
    // Gives "65" for 65.0 and "62.5" for 62.5. The 1e7 bound keeps the integer cast in range;
    // larger values, infinity and NaN go to the general format below.
    if (std::floor(f) == f && std::fabs(f) < 1e7f) return fmt::format("{}", static_cast<long long>(f));
    return fmt::format("{}", f);
}
}  // namespace

// Changes the camera's live state and prints the value read back from it, so 60 becomes "FOV: 65".
// DecreaseFOV is the same step downwards.
void UIController::IncreaseFOV() {
    GameController* gc = GameController::Instance();
    if (!gc || !gc->PlayerCamera) return;
    gc->PlayerCamera->currentState.fov += 5.0f;
    SetText(fovText.Get(), "FOV: " + GeneralNumber(gc->PlayerCamera->currentState.fov));
}

void UIController::DecreaseFOV() {
    GameController* gc = GameController::Instance();
    if (!gc || !gc->PlayerCamera) return;
    gc->PlayerCamera->currentState.fov -= 5.0f;
    SetText(fovText.Get(), "FOV: " + GeneralNumber(gc->PlayerCamera->currentState.fov));
}

// ---------------------------------------------------------------- navigation

void UIController::PlayBtnClick() {
    SendDesign("MainMenu:PlayBtn");
    PlayClick();
    Time::SetTimeScale(1.0f);
    LoadGameScene();
    // Makes the reloaded scene enter gameplay without the upgrade effect; with no flag set,
    // OnStart would open the menu again.
    Prefs::SetInt(kIsGameplay, 1);
}

void UIController::PauseBtnClick() { Time::SetTimeScale(0.0f); }
void UIController::ResumeBtnClick() { Time::SetTimeScale(1.0f); }

// Shared last step of the Home buttons on the panels. The fail sound is stopped here since the
// level-fail panel may have started it, and time is set running again because the pause panel
// leaves the scale at 0.
void UIController::HomeBtnClick() {
    Prefs::SetInt(kIsHome, 1);
    if (SoundManager* sm = Sounds()) sm->StopEffect(sm->Sounds->LevelFailSound.Get());
    PlayClick();
    Time::SetTimeScale(1.0f);
    if (NotificationCanvas::Instance()) {
        HideBanner();
        LoadGameScene();
    }
}

namespace {
// The Home buttons ask for the ad before HomeBtnClick starts the scene load. The false argument is
// the same for every placement used here.
void Interstitial(const std::string& placement) {
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowInterstitialAd(placement, false);
}
}  // namespace

void UIController::HomeBtnPause() {
    SendDesign("UI:PausePanel:HomeBtn");
    Interstitial("PauseHomeBtn");
    HomeBtnClick();
}

void UIController::HomeBtnFailed() {
    SendDesign("UI:LevelFailedPanel:HomeBtn");
    Interstitial("LevelFailHomeBtn");
    // OnStart returns on IsHome before it looks at this flag, so IsRestart stays at 1 through the
    // menu visit. It is cleared later by taking a milestone reward or by a revive.
    Prefs::SetInt(kIsRestart, 1);
    HomeBtnClick();
}

void UIController::HomeBtnMilestoneComplete() {
    SendDesign("UI:MilestoneCompletePanel:HomeBtn");
    Interstitial("MilestoneCompleteHomeBtn");
    HomeBtnClick();
}

void UIController::HomeBtnClue() {
    SendDesign("UI:CluePanel:HomeBtn");
    Interstitial("ClueHomeBtn");
    HomeBtnClick();
}

// Differs from the other Home buttons in paying the reward on the way out. TakeOutcome guards the
// payment alone, so the trip home still goes ahead when the reward has been claimed.
void UIController::HomeBtnGameComplete() {
    SendDesign("UI:GameCompletePanel:HomeBtn");
    Interstitial("GameCompleteHomeBtn");
    // The game-complete reward is paid by the first of the panel's buttons.
    if (TakeOutcome())
        if (ResourceManager* rm = ResourceManager::Instance()) rm->AddCoins(MilestoneReward);
    HomeBtnClick();
}

// Reloads the scene with IsRestart set, which sends OnStart into GameplayEntry with the upgrade
// effect.
void UIController::RestartBtn() {
    PlayClick();
    HideBanner();
    Time::SetTimeScale(1.0f);
    LoadGameScene();
    Prefs::SetInt(kIsRestart, 1);
}

void UIController::RetryBtnClick() {
    if (SoundManager* sm = Sounds()) sm->StopEffect(sm->Sounds->LevelFailSound.Get());
    SendDesign(fmt::format("Milestone{0}:Restart", SaveManager::GetMilestone()));
    RestartBtn();
}

// The event name is built from the scene object's name: a panel called "Shop" reports
// "UI:Shop:Open", so renaming the object changes the event. A null panel skips the event but still
// plays the click.
void UIController::OpenPanel(GameObject* panel) {
    if (panel) {
        panel->SetActive(true);
        SendDesign("UI:" + panel->name + ":Open");
    }
    PlayClick();
}

void UIController::OnPanelClose() { PlayClick(); }

void UIController::OpenShop() {
    HideBanner();
    OpenPanel(Shop.Get());
}

void UIController::OpenRateUs() { OpenPanel(RateusPanel.Get()); }

// Records that the prompt was shown whether or not the store link was used, then lets the
// character move again.
void UIController::CloseRateUs() {
    Prefs::SetInt(kRateUsShown, 1);
    PopOut(RateusPanel.Get());
    PlayClick();
    if (GameController* gc = GameController::Instance()) gc->MoveAgain();
}

void UIController::RateUseLink() { Application::OpenURL(BuildSettings::Get().storeListingUrl); }

void UIController::ShowStaminaPanel() {
    Show(StaminaPanel.Get(), true);
    if (GameController* gc = GameController::Instance()) gc->StopCharacter();
}

void UIController::LiftBtnClick() { OnLiftBtnClick.Invoke(); }

void UIController::ZipLineActivation(bool show) {
    if (ziplineBtn) ziplineBtn->gameObject->SetActive(show);
}

void UIController::EnableDisableUpgradeCostumeParent(bool show) { Show(upgradeCostumeParent.Get(), show); }

// ---------------------------------------------------------------- progress panels

std::string UIController::GetFormattedTime(float seconds) {
    // Negative, infinite and NaN times become 0, as casting the last two to an integer is
    // undefined. For 3725.9 the floor is 3725, giving 1 hour, 2 minutes and 5 seconds: "01:02:05".
    // Hours are not wrapped at 24, so 360000 seconds reads "100:00:00".
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const long long t = static_cast<long long>(std::floor(seconds));
    const long long h = t / 3600, m = (t % 3600) / 60, s = t % 60;
    return fmt::format("{:02}:{:02}:{:02}", h, m, s);
}

// Counts the label up from 0 to the target at an even rate; for 100 coins over 1.5 seconds it
// reads about 50 halfway. This is display only, and the coins are paid when a panel button is
// pressed.
void UIController::VisualizationCoins(int target, ui::Text* text, float duration) {
    SetText(text, "0 Coins");
    if (SoundManager* sm = Sounds()) sm->PlayEffect(sm->Sounds->CoinCollectSound.Get());
    Ref<ui::Text> ref(text);
    // The counter is shared by the getter and setter lambdas, which run after this function has
    // returned, so a plain local would be gone by then.
    auto value = std::make_shared<int>(0);
    Tweens::ToInt([value] { return *value; },
                  [value, ref](int v) {
                      *value = v;
                      if (ref) ref->SetText(fmt::format("{0} Coins", v));
                  },
                  target, duration)
        .SetEase(Ease::Linear)
        .SetTarget(this);
}

namespace {
float MilestoneTime() {
    GameController* gc = GameController::Instance();
    return gc ? gc->milestoneTime : 0.0f;
}

// Adds the coin particle effect to the payment. The game-complete buttons call AddCoins directly
// and go without it.
void PayCoins(int amount) {
    if (ResourceManager* rm = ResourceManager::Instance()) {
        rm->AddCoins(amount);
        rm->CoinParticle();
    }
}

void NextMilestone() {
    if (GameController* gc = GameController::Instance()) {
        gc->StartMilestone();
        gc->MoveAgain();
    }
}
}  // namespace

// Pays the panel's coins and sends the player on into the next milestone.
void UIController::LeaveProgressPanel(GameObject* panel, int coins) {
    // Callers must have won TakeOutcome first, since nothing here stops a second payment. The
    // weather is applied before NextMilestone, so it is the one held before StartMilestone runs.
    PayCoins(coins);
    ApplyReachedWeather();
    PopOut(panel);
    PlayClick();
    NextMilestone();
    Show(upgradeCostumeParent.Get(), true);
}

void UIController::OpenMilestonePanel(int reward) {
    Log::Info("KX >> Milestone panel, reward {}", reward);
    HideBanner();
    OpenPanel(MilestonePanel.Get());
    // Opens the panel for a new outcome; without this reset the buttons would stay dead after the
    // previous panel's claim.
    panelOutcomeTaken_ = false;
    MilestoneReward = reward;
    SetText(milestoneTimetakenText.Get(), GetFormattedTime(MilestoneTime()));
    VisualizationCoins(reward, milestoneCoinsText.Get(), 1.5f);
    // The label previews the doubled payout: with a reward of 50 the counter runs to 50 and this
    // shows 100, matching MilestoneEndDoubleReward.
    SetText(milestoneRewardText.Get(), fmt::format("{0}", reward * 2));
}

void UIController::NextBtnClick() {
    if (!TakeOutcome()) return;
    ShowBanner();
    SendDesign("UI:MilestoneReachPanel:NextBtn");
    // The milestone is passed, so a restart flag left by an earlier failure must not steer the
    // next scene load.
    Prefs::SetInt(kIsRestart, 0);
    LeaveProgressPanel(MilestonePanel.Get(), MilestoneReward);
}

void UIController::MilestoneReachDoubleCoin() {
    // The outcome is checked but not claimed. On the ad route nothing has been earned yet, so Next
    // stays usable until MilestoneEndDoubleReward claims it.
    if (panelOutcomeTaken_) return;
    ResourceManager* rm = ResourceManager::Instance();
    if (rm && rm->HaveSkipIt()) {
        ShowBanner();
        SendDesign("UI:MilestoneReachPanel:2xRewardBtnSkipIts");
        // Claims the outcome and pays in the same call; the skip-it is deducted right after, and
        // the check at the top ensures that this payout goes through.
        MilestoneEndDoubleReward();
        rm->DeductSkipITs();
        return;
    }
    ShowBanner();
    SendDesign("UI:MilestoneReachPanel:2xRewardBtnAD");
    if (MonetizationController* mc = MonetizationController::Instance()) mc->ShowCoinRewardAd();
}

void UIController::MilestoneEndDoubleReward() {
    if (!TakeOutcome()) return;
    Prefs::SetInt(kIsRestart, 0);
    LeaveProgressPanel(MilestonePanel.Get(), MilestoneReward * 2);
}

void UIController::OpenCluePanel(int reward) {
    Log::Info("KX >> Clue panel, reward {}", reward);
    HideBanner();
    OpenPanel(CluePanel.Get());
    panelOutcomeTaken_ = false;
    MilestoneReward = reward;
    SetText(milestoneTimetakenText.Get(), GetFormattedTime(MilestoneTime()));
    const int icons = static_cast<int>(clueIcons.size());
    // Keeps the saved index inside the icon list: with five icons, a saved 7 becomes 4. The inner
    // max keeps the upper bound from dropping to -1 on an empty list, which std::clamp does not
    // allow; the size check below then shows no icon.
    const int i = std::clamp(SaveManager::GetClueIndex(), 0, std::max(icons - 1, 0));
    for (auto& icon : clueIcons) Show(icon.Get(), false);
    if (i < icons) Show(clueIcons[i].Get(), true);
    if (clueProgress) {
        // The bar starts at the share reached before this clue and grows to the share including
        // it. For the third clue i is 2, so it runs from 0.4 to 0.6 in 1.5 seconds. The 5 is fixed
        // and does not follow the number of icons.
        clueProgress->SetFillAmount(i / 5.0f);
        Ref<ui::Image> bar = clueProgress;
        Tweens::ToFloat([bar] { return bar ? bar->fillAmount : 0.0f; },
                        [bar](float f) { if (bar) bar->SetFillAmount(f); }, (i + 1) / 5.0f, 1.5f)
            .SetTarget(this);
    }
    // Whole percents: (i + 1) / 5 * 100 in floats is 60.000004 for the third clue.
    SetText(cluePercentText.Get(), fmt::format("{0:.0f} %", (i + 1) / 5.0f * 100.0f));
    // The names are a separate list that may be shorter than the icons, so the index is checked
    // again.
    if (i < static_cast<int>(clueNames.size())) SetText(clueText.Get(), clueNames[i]);
}

void UIController::NextClueBtnClick() {
    if (!TakeOutcome()) return;
    ShowBanner();
    SendDesign("UI:CluePanel:NextBtn");
    // Starts the next milestone while the saved clue index still points at the clue just shown;
    // the index moves on below.
    LeaveProgressPanel(CluePanel.Get(), MilestoneReward);
    if (SoundManager* sm = Sounds()) {
        const auto& vos = sm->Sounds->clueVoiceOvers;
        // Picks the voice-over by the saved index, held within the list. With five clips and an
        // index of 2 the third clip plays and 3 is saved; from 5 on, the last clip plays and 5 is
        // saved again.
        const int c = std::clamp(SaveManager::GetClueIndex(), 0, std::max(static_cast<int>(vos.size()) - 1, 0));
        if (c < static_cast<int>(vos.size())) sm->PlayClueVO(vos[c].Get());
        SaveManager::SetClueIndex(c + 1);
    } else {
        SaveManager::SetClueIndex(std::max(SaveManager::GetClueIndex(), 0) + 1);
    }
}

void UIController::OpenCompletePanel(int reward) {
    Log::Info("KX >> Game complete panel, reward {}", reward);
    HideBanner();
    OpenPanel(GameCompletePanel.Get());
    panelOutcomeTaken_ = false;
    MilestoneReward = reward;
    // Progress goes back to the start as soon as the panel opens, whichever button the player then
    // presses.
    SaveManager::SetMilestone(0);
    VisualizationCoins(reward, completeCoinsText.Get(), 1.5f);
}

// Pays the reward and returns the player to the world without StartMilestone, unlike
// LeaveProgressPanel. The weather is set to sunny both in the stored field and on screen, so that
// a later ApplyReachedWeather keeps it.
void UIController::FreeRoamClick() {
    if (!TakeOutcome()) return;
    if (ResourceManager* rm = ResourceManager::Instance()) rm->AddCoins(MilestoneReward);
    ShowBanner();
    if (GameController* gc = GameController::Instance()) {
        gc->currentWeather = WeatherType::Sunny;
        gc->UpdateWeather(WeatherType::Sunny);
    }
    PopOut(GameCompletePanel.Get());
    PlayClick();
    if (GameController* gc = GameController::Instance()) gc->MoveAgain();
    Show(upgradeCostumeParent.Get(), true);
}

void UIController::LevelFailVisualization() {
    Log::Info("KX >> Level failed panel");
    HideBanner();
    if (SoundManager* sm = Sounds()) sm->PlayEffect(sm->Sounds->LevelFailSound.Get());
    GameController* gc = GameController::Instance();
    SetText(levelfailStepsText.Get(), std::to_string(gc ? gc->StepCount : 0));
    // Shown directly and not through OpenPanel, which would add a click sound and an open event on
    // top of the fail sound.
    Show(LevelFailPanel.Get(), true);
    panelOutcomeTaken_ = false;
    HidePowerupBar();
    const int m = SaveManager::GetMilestone();
    SendDesign(fmt::format("Milestone{0}:Failed", m));
    if (EventManager* em = EventManager::Instance())
        em->SendProgressionEvent(ProgressionStatus::Fail, fmt::format("Milestone{0}", m));
}

void UIController::ReviveBtnClick() {
    // Checked without claiming, as for the double reward: on the ad route the revive comes later,
    // and Retry or Home must still work if it never does.
    if (panelOutcomeTaken_) return;
    if (PowerUpController* pc = PowerUpController::Instance()) pc->PowerUpInteractable(true);
    PlayClick();
    ResourceManager* rm = ResourceManager::Instance();
    if (rm && rm->HaveSkipIt()) {
        SendDesign("UI:RevivePanel:ReviveBtnSkipIts");
        ReviveOnLastPoint();
        rm->DeductSkipITs();
        return;
    }
    SendDesign("UI:RevivePanel:ReviveBtnAD");
    if (MonetizationController* mc = MonetizationController::Instance()) mc->ShowReviveAd();
}

// The revive paid for with a skip-it. It passes true to PlayerRevive where ReviveReward passes
// false, and the two report different events, so keep them apart even though the rest is much
// alike.
void UIController::ReviveOnLastPoint() {
    if (!TakeOutcome()) return;
    if (SoundManager* sm = Sounds()) sm->StopEffect(sm->Sounds->LevelFailSound.Get());
    Show(LevelFailPanel.Get(), false);
    if (GameController* gc = GameController::Instance()) gc->PlayerRevive(true);
    Show(upgradeCostumeParent.Get(), true);
    StartRoutine(UpgradeEffect());
    SendDesign(fmt::format("Milestone{0}:PlayerRevivedLastCheckPoint", SaveManager::GetMilestone()));
    Prefs::SetInt(kIsRestart, 0);
}

// Besides reviving, this resets the jetpack index and enables the power-ups itself, so it does not
// depend on ReviveBtnClick having run first.
void UIController::ReviveReward() {
    if (!TakeOutcome()) return;
    if (PowerUpController* pc = PowerUpController::Instance()) {
        pc->PowerUpInteractable(true);
        pc->ResetJetpackIndex();
    }
    if (SoundManager* sm = Sounds()) sm->StopEffect(sm->Sounds->LevelFailSound.Get());
    Show(LevelFailPanel.Get(), false);
    if (GameController* gc = GameController::Instance()) gc->PlayerRevive(false);
    Show(upgradeCostumeParent.Get(), true);
    StartRoutine(UpgradeEffect());
    SendDesign(fmt::format("Milestone{0}:PlayerRevived", SaveManager::GetMilestone()));
    Prefs::SetInt(kIsRestart, 0);
}

// ---------------------------------------------------------------- power-up widgets

void UIController::SetPowerupFill(float value) {
    Show(powerupBar.Get(), true);
    if (powerupFill) powerupFill->SetFillAmount(value);
}

float UIController::PowerupFill() const { return powerupFill ? powerupFill->fillAmount : 0.0f; }

void UIController::HidePowerupBar() { Show(powerupBar.Get(), false); }

// Offers a power-up for five seconds, with the fill image rising from 0 to 1 as the countdown. Old
// click handlers are removed here, so a handler for the new offer has to be added after this call.
void UIController::OfferPowerUpButton(const std::string& label, bool jetpack) {
    if (powerUpBtnFill) powerUpBtnFill->SetFillAmount(0.0f);
    if (powerUpBtn) powerUpBtn->gameObject->SetActive(true);
    SetText(btnText.Get(), label);
    Show(jetpackIcon.Get(), jetpack);
    Show(pogostickIcon.Get(), !jetpack);
    if (powerUpBtn) powerUpBtn->onClick.RemoveAllListeners();
    // Stops the countdown of an earlier offer. If a second offer came 3 seconds into the first,
    // the old one would otherwise hide the button after 2 more seconds and drop its handlers.
    powerUpBtnTween_.Kill();
    // The countdown drives the fill image, so without one there is no timer and the button is not
    // hidden from here.
    if (!powerUpBtnFill) return;
    Ref<ui::Image> fill = powerUpBtnFill;
    Ref<ui::Button> btn = powerUpBtn;
    powerUpBtnTween_ = Tweens::ToFloat([fill] { return fill ? fill->fillAmount : 0.0f; },
                                       [fill](float f) { if (fill) fill->SetFillAmount(f); }, 1.0f, 5.0f)
                           .SetEase(Ease::Linear)
                           .SetTarget(this)
                           .OnComplete([btn] {
                               if (!btn) return;
                               btn->onClick.RemoveAllListeners();
                               btn->gameObject->SetActive(false);
                           });
}

void UIController::JetpackBtnActivate() { OfferPowerUpButton("Jetpack", true); }
void UIController::PogoStickBtnActivate() { OfferPowerUpButton("Pogo Stick", false); }

// Flies a copy of the upgrade button to its target for 1.6 seconds, then shows the real button
// pulsing with a sound for 4 seconds. It does nothing once stamina, speed and maneuverability are
// all at 9 or more; a single one still at 8 is enough to play it.
Routine UIController::UpgradeEffect() {
    if (SaveManager::GetStaminaLevel() > 8 && SaveManager::GetSpeedLevel() > 8 &&
        SaveManager::GetManeuverabilityLevel() > 8)
        co_return;
    // A newer run takes over the button: this one stops the pulse and flight it finds and
    // the older run ends at its next wake-up.
    const int run = ++upgradeEffectRun_;
    StopUpgradeAnimation();
    dummyTween_.Kill();
    auto* dummyRect = upgradeDummyBtn ? upgradeDummyBtn->GetComponent<ui::RectTransform>() : nullptr;
    auto* targetRect = upgradesDummyPos ? upgradesDummyPos->GetComponent<ui::RectTransform>() : nullptr;
    if (dummyRect) {
        // Each flight sets off from the copy's place in the scene, not where the last one ended.
        if (!dummyHomeKnown_) dummyHome_ = dummyRect->anchoredPosition, dummyHomeKnown_ = true;
        dummyRect->SetAnchoredPosition(dummyHome_);
    }
    Show(upgradeDummyBtn.Get(), true);
    Show(UpgradeBtn.Get(), false);
    if (dummyRect && targetRect) {
        Ref<ui::RectTransform> d(dummyRect);
        const Vector2 to = targetRect->anchoredPosition;
        // The tween works on Vector3 while the position is 2D, so z is carried as 0. Its 1.6
        // seconds must equal the wait below, or the copy vanishes in mid-flight or lingers at the
        // target.
        dummyTween_ = Tweens::ToVector3([d] { return d ? Vector3(d->anchoredPosition.x, d->anchoredPosition.y, 0) : Vector3(0.0f); },
                          [d](const Vector3& p) { if (d) d->SetAnchoredPosition({p.x, p.y}); },
                          Vector3(to.x, to.y, 0), 1.6f)
            .SetTarget(this);
    }
    co_await Seconds(1.6f);
    // If a second run began at 1 second, this one wakes at 1.6, sees a newer number and quits.
    // Otherwise it would hide the copy while the second flight still had a second to go.
    if (run != upgradeEffectRun_) co_return;
    Show(upgradeDummyBtn.Get(), false);
    if (UpgradeBtn) {
        // The real button takes the target's position so that it appears where the copy landed.
        if (auto* btnRect = UpgradeBtn->GetComponent<ui::RectTransform>(); btnRect && targetRect)
            btnRect->SetAnchoredPosition(targetRect->anchoredPosition);
        UpgradeBtn->SetActive(true);
        upgradeAnime.Kill();
        // Swells to 1.2 and back without end, half a second each way, until StopUpgradeAnimation.
        // It ignores the time scale, so it keeps pulsing while the game is paused.
        upgradeAnime = Tweens::Scale(UpgradeBtn->transform, 1.2f, 0.5f)
                           .SetLoops(-1, LoopType::Yoyo)
                           .SetEase(Ease::InOutSine)
                           .SetIgnoreTimeScale(true);
    }
    if (SoundManager* sm = Sounds()) sm->PlayEffect(sm->Sounds->NotifySound.Get(), true);
    co_await Seconds(4.0f);
    // Checked again after the second wait, because a newer run may by now have its own pulse and
    // sound, which this one must not stop.
    if (run != upgradeEffectRun_) co_return;
    if (SoundManager* sm = Sounds()) {
        sm->StopEffect();
        sm->StopLoop();
    }
    StopUpgradeAnimation();
}

void UIController::PlayUpgradeAnimation() { StartRoutine(UpgradeEffect()); }

void UIController::StopUpgradeAnimation() {
    if (upgradeAnime.IsActive()) {
        upgradeAnime.Complete();
        upgradeAnime.Kill();
    }
    // Stopping in mid-pulse can leave the button anywhere between 1 and 1.2, and the next pulse
    // would start from there, so the scale is put back to 1 by hand. This runs even when no pulse
    // is active.
    if (UpgradeBtn) UpgradeBtn->transform->SetLocalScale(Vector3(1.0f));
}

// Pairs each method with a name by hand, so renaming a method in C++ leaves its registered name
// alone. Changing a string breaks whatever looks the method up by that name.
ENGINE_REGISTER_TYPE(UIController)
    .Method("UpdatePreviousHeight", &UIController::UpdatePreviousHeight)
    .Method("IncreaseFOV", &UIController::IncreaseFOV)
    .Method("DecreaseFOV", &UIController::DecreaseFOV)
    .Method("PlayBtnClick", &UIController::PlayBtnClick)
    .Method("PauseBtnClick", &UIController::PauseBtnClick)
    .Method("ResumeBtnClick", &UIController::ResumeBtnClick)
    .Method("HomeBtnClick", &UIController::HomeBtnClick)
    .Method("HomeBtnPause", &UIController::HomeBtnPause)
    .Method("HomeBtnFailed", &UIController::HomeBtnFailed)
    .Method("HomeBtnMilestoneComplete", &UIController::HomeBtnMilestoneComplete)
    .Method("HomeBtnClue", &UIController::HomeBtnClue)
    .Method("HomeBtnGameComplete", &UIController::HomeBtnGameComplete)
    .Method("RestartBtn", &UIController::RestartBtn)
    .Method("RetryBtnClick", &UIController::RetryBtnClick)
    .Method("OnPanelClose", &UIController::OnPanelClose)
    .Method("OpenShop", &UIController::OpenShop)
    .Method("OpenRateUs", &UIController::OpenRateUs)
    .Method("CloseRateUs", &UIController::CloseRateUs)
    .Method("RateUseLink", &UIController::RateUseLink)
    .Method("ShowStaminaPanel", &UIController::ShowStaminaPanel)
    .Method("LiftBtnClick", &UIController::LiftBtnClick)
    .Method("HideBanner", &UIController::HideBanner)
    .Method("NextBtnClick", &UIController::NextBtnClick)
    .Method("MilestoneReachDoubleCoin", &UIController::MilestoneReachDoubleCoin)
    .Method("NextClueBtnClick", &UIController::NextClueBtnClick)
    .Method("FreeRoamClick", &UIController::FreeRoamClick)
    .Method("ReviveBtnClick", &UIController::ReviveBtnClick)
    .Method("ReviveReward", &UIController::ReviveReward)
    .Method("JetpackBtnActivate", &UIController::JetpackBtnActivate)
    .Method("PogoStickBtnActivate", &UIController::PogoStickBtnActivate)
    .Method("PlayUpgradeAnimation", &UIController::PlayUpgradeAnimation)
    .Method("PogostickClick", &UIController::PogostickClick)
    .Method("SpeedBooster", &UIController::SpeedBooster)
    .Method("ShieldBooster", &UIController::ShieldBooster)
    .Method("EndTimedPowerUps", &UIController::EndTimedPowerUps)
    .Method("EnableDisableUpgradeCostumeParent", &UIController::EnableDisableUpgradeCostumeParent)
    .Method("ZipLineActivation", &UIController::ZipLineActivation);

}  // namespace game
