// The shipped scenes played through their screens by pointer input only: the menu, play,
// pause, a death with the level-failed panel and a respawn, a milestone panel paying its
// coins, home and back into play.
#include "support/EngineFixture.h"
#include "engine/application/Application.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Screen.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Graphic.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/economy/ResourceManager.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/services/EventManager.h"
#include "game/ui/NotificationCanvas.h"
#include "game/ui/UIController.h"
#include "sdk/ads/AdOverlay.h"
#include <functional>

using namespace engine;
using namespace game;

namespace {

class ScreensFlowTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        Screen::SetSize(1280, 720);
        SoundsSO::SynthesiseGameClips();
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        SceneManager::SetWaitForParse(true);  // loads land at the same game time under any load
    }
    void TearDown() override {
        SceneManager::SetWaitForParse(false);
        Input::ClearInjected();
        EngineTest::TearDown();
        Prefs::Close();
    }

    // Start-up scene, then the game scene behind the loading screen, as a run begins.
    void Boot() {
        ASSERT_TRUE(SceneManager::LoadScene(0));
        Frame();
        NotificationCanvas* nc = NotificationCanvas::Instance();
        ASSERT_NE(nc, nullptr);
        nc->ChangeScene(1, LoadingType::Loading, 1.0f, true);
        ASSERT_TRUE(RunUntil([] { return UIController::Instance() != nullptr; }, 10.0f));
        Run(0.5f);
    }

    bool RunUntil(const std::function<bool()>& done, float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    GameObject* Find(const std::string& path) {
        GameObject* root = engine->FindObject("HUD");
        if (!root) return nullptr;
        Transform* t = root->transform->Find(path);
        return t ? t->gameObject : nullptr;
    }

    // A press and release at the middle of the object, by mouse or by a finger.
    void Press(const std::string& path, bool touch = false) {
        GameObject* go = Find(path);
        ASSERT_NE(go, nullptr) << path;
        ASSERT_TRUE(go->ActiveInHierarchy()) << path << " is not on screen";
        auto* rt = go->GetComponent<ui::RectTransform>();
        ASSERT_NE(rt, nullptr);
        Vector2 at = rt->ScreenCenter();
        // The press must land on the button, not on something drawn over it.
        ui::Graphic* hit = ui::UiSystem::Get()->Raycast(at);
        bool onIt = false;
        for (Transform* t = hit ? hit->transform : nullptr; t && !onIt; t = t->Parent()) onIt = t == go->transform;
        ASSERT_TRUE(onIt) << path << " is covered by " << (hit ? hit->gameObject->name : std::string("nothing"));
        if (touch) {
            Input::InjectTouch(3, TouchPhase::Began, at);
            Frame();
            Input::InjectTouch(3, TouchPhase::Ended, at);
            Frame();
        } else {
            Input::InjectMousePosition(at);
            Input::InjectMouseButton(0, true);
            Frame();
            Input::InjectMouseButton(0, false);
            Frame();
        }
    }

    bool Shown(const std::string& path) {
        GameObject* go = Find(path);
        return go && go->ActiveInHierarchy();
    }

    std::string TextAt(const std::string& path) {
        GameObject* go = Find(path);
        auto* t = go ? go->GetComponent<ui::Text>() : nullptr;
        return t ? t->text : "<none>";
    }

    bool Reloaded(UIController* before) {
        return RunUntil([before] { return UIController::Instance() && UIController::Instance() != before; }, 10.0f);
    }
};

}  // namespace

TEST_F(ScreensFlowTest, EveryScreenReferenceIsWiredAndTheQuotedTextsStand) {
    Boot();
    UIController* ui = UIController::Instance();
    for (auto* r : {&ui->MilestonePanel, &ui->LevelFailPanel, &ui->StaminaPanel, &ui->GameCompletePanel,
                    &ui->CluePanel, &ui->RateusPanel, &ui->MainMenuPanel, &ui->GameplayPanel, &ui->CamMainMenu,
                    &ui->UpgradeBtn, &ui->upgradeCostumeParent, &ui->upgradeDummyBtn, &ui->JumpBtn,
                    &ui->jetpackIcon, &ui->pogostickIcon, &ui->powerupBar})
        EXPECT_TRUE(*r);
    for (auto* t : {&ui->CoinsText, &ui->SkipItText, &ui->CurrentHeight, &ui->MaximumHeight, &ui->PreviousHeight,
                    &ui->VersionText, &ui->milestoneCoinsText, &ui->milestoneTimetakenText, &ui->milestoneRewardText,
                    &ui->completeCoinsText, &ui->levelfailStepsText, &ui->clueText, &ui->cluePercentText, &ui->btnText})
        EXPECT_TRUE(*t);
    EXPECT_EQ(ui->clueIcons.size(), 5u);
    EXPECT_EQ(ui->allAdDependentImages.size(), 2u);
    for (auto& img : ui->allAdDependentImages) {
        ASSERT_TRUE(img);
        ASSERT_TRUE(img->sprite);
        EXPECT_EQ(img->sprite->name, "IconAd");  // no skip-it yet
    }
    EXPECT_TRUE(ui->powerUpBtn && ui->powerUpBtnFill && ui->powerupFill && ui->clueProgress);
    EXPECT_TRUE(ui->leverBtn && ui->ziplineBtn && ui->upgradesDummyPos);
    EXPECT_EQ(ui->VersionText->text, Application::Version());
    EXPECT_EQ(TextAt("GameplayPanel/Heights/Maximum"), "Maximun Height: 0");
    EXPECT_EQ(TextAt("GameplayPanel/Heights/Previous"), "Previous Height: 0");

    // Every button of every screen does something when pressed.
    for (ui::Button* b : Engine::Current().FindObjectsOfType<ui::Button>(true)) {
        if (b == ui->powerUpBtn.Get() || b == ui->leverBtn.Get() || b == ui->ziplineBtn.Get()) continue;  // bound at run time
        EXPECT_TRUE(b->onClick.HasSubscribers()) << b->gameObject->name;
    }
}

TEST_F(ScreensFlowTest, MenuPlayPauseDeathRespawnMilestoneAndHome) {
    Boot();
    UIController* ui = UIController::Instance();
    GameController* gc = GameController::Instance();
    ASSERT_TRUE(ui && gc);
    // A plain start opens the menu; the loading screen goes.
    EXPECT_TRUE(Shown("MainMenuPanel"));
    EXPECT_FALSE(Shown("GameplayPanel"));
    EXPECT_TRUE(ui->IsMainMenu);
    EXPECT_FALSE(gc->currentPlayer);
    EXPECT_FALSE(NotificationCanvas::Instance()->splashImage->ActiveSelf());

    Press("MainMenuPanel/PlayButton");
    EXPECT_EQ(Prefs::GetInt("IsGameplay"), 1);
    ASSERT_NE(EventManager::Instance(), nullptr) << "the start-up scene's analytics facade";
    EXPECT_TRUE(EventManager::Instance()->WasSent("design:Gameplay:MainMenu:PlayBtn"));
    ASSERT_TRUE(Reloaded(ui));
    ui = UIController::Instance();
    gc = GameController::Instance();
    Run(1.0f);  // the loading screen goes half a second after play starts
    EXPECT_TRUE(Shown("GameplayPanel"));
    EXPECT_FALSE(Shown("MainMenuPanel"));
    ASSERT_TRUE(gc->currentPlayer);
    EXPECT_EQ(Prefs::GetInt("IsGameplay"), 0);
    EXPECT_EQ(TextAt("GameplayPanel/Heights/Pill/Current"), std::to_string(gc->GetCurrentHeight()) + " Meters");

    // Pause by touch, resume by mouse.
    Press("GameplayPanel/PauseButton", true);
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    Run(0.7f);  // the panel pops in on real time
    EXPECT_TRUE(Shown("PausePanel"));
    Press("PausePanel/Window/Resume");
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    Run(0.4f);
    EXPECT_FALSE(Shown("PausePanel"));

    // A death opens the level-failed panel; the free respawn brings a new character.
    GameObject* body = gc->currentPlayer.Get();
    gc->currentController->ChangeHealth(0);
    Run(0.7f);
    EXPECT_TRUE(Shown("LevelFailPanel"));
    Run(0.7f);
    Press("LevelFailPanel/Window/Respawn");
    EXPECT_FALSE(Shown("LevelFailPanel"));
    ASSERT_TRUE(RunUntil([&] { return gc->currentPlayer && gc->currentPlayer.Get() != body; }, 6.0f));

    // The first milestone's checkpoint: the panel counts up its reward and Next pays it.
    Run(0.5f);
    CheckPoint* cp = nullptr;
    for (CheckPoint* c : Engine::Current().FindObjectsOfType<CheckPoint>(true))
        if (c->IsMilestone && c->MilestoneCount == 1) cp = c;
    ASSERT_NE(cp, nullptr);
    gc->milestones[1]->gameObject->SetActive(true);
    cp->OnTriggerEnter(gc->currentPlayer->GetComponent<Collider>());
    Run(1.1f);
    ASSERT_TRUE(Shown("MilestonePanel"));
    const int reward = cp->CoinsFactor * 1;
    Run(1.6f);
    EXPECT_EQ(TextAt("MilestonePanel/Window/Coins/Value"), std::to_string(reward) + " Coins");
    EXPECT_EQ(TextAt("MilestonePanel/Window/Double/Value"), std::to_string(reward * 2));
    Press("MilestonePanel/Window/Next", true);
    EXPECT_EQ(ResourceManager::Instance()->totalCoins, reward);
    EXPECT_EQ(SaveManager::GetCoins(), reward);
    EXPECT_EQ(TextAt("TopBar/Coins/Value"), std::to_string(reward));
    Run(0.4f);
    EXPECT_FALSE(Shown("MilestonePanel"));
    EXPECT_TRUE(gc->player->CanControl);

    // Home through the pause panel, then play again from the menu.
    Press("GameplayPanel/PauseButton");
    Run(0.7f);
    Press("PausePanel/Window/Home");
    EXPECT_EQ(Prefs::GetInt("IsHome"), 1);
    ASSERT_TRUE(Reloaded(ui));
    ui = UIController::Instance();
    Run(0.5f);
    EXPECT_TRUE(Shown("MainMenuPanel"));
    EXPECT_EQ(Prefs::GetInt("IsHome"), 0);
    EXPECT_EQ(TextAt("TopBar/Coins/Value"), std::to_string(reward));
    // The home button's interstitial, when the network had one, covers the menu until closed.
    if (sdk::ads::AdOverlay::Current()) {
        ASSERT_TRUE(RunUntil([] { return sdk::ads::AdOverlay::Current()->Closable(); }, 10.0f));
        sdk::ads::AdOverlay::Current()->Close();
        Run(0.2f);
    }
    Press("MainMenuPanel/PlayButton", true);
    ASSERT_TRUE(Reloaded(ui));
    Run(0.5f);
    EXPECT_TRUE(Shown("GameplayPanel"));
    EXPECT_EQ(SaveManager::GetMilestone(), 1);
}
