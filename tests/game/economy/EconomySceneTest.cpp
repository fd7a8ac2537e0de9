// The economy in the shipped game scene: its managers and cards wired, the daily rewards
// up at the menu when a claim is open, the menu's and HUD's buttons opening their panels,
// and the menu character in the worn outfit.
#include "support/EngineFixture.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/economy/CustomizationHandler.h"
#include "game/economy/DailyRewardManager.h"
#include "game/economy/ItemsUnlocker.h"
#include "game/economy/PlayerMainMenu.h"
#include "game/economy/ShopHandler.h"
#include "game/economy/UpgradesHandler.h"
#include "game/ui/NotificationCanvas.h"
#include "game/ui/UIController.h"
#include "sdk/clock/SecureClock.h"
#include <functional>

using namespace engine;
using namespace game;

namespace {

// Tests run the shipped build list against a preferences store held in memory. SetUp does not load
// a scene; each test calls Boot() itself, so it can write saved values first and have the scene
// start with them.
class EconomySceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        Screen::SetSize(1280, 720);
        SoundsSO::SynthesiseGameClips();
        // The clock is reached through a process-wide Get(), so it is reset for each test rather
        // than keeping what an earlier one left in it.
        sdk::clock::SecureClock::Get().Reset(sdk::clock::DeviceSources(), "");  // no state file
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        // This is a static setting that outlives the fixture object, so TearDown has to put it
        // back to false for the tests that follow.
        SceneManager::SetWaitForParse(true);
    }
    // The engine goes down before the store is closed, so objects that touch their preferences
    // while being destroyed still find it open.
    void TearDown() override {
        SceneManager::SetWaitForParse(false);
        EngineTest::TearDown();
        Prefs::Close();
    }
    // Scene 0 supplies the NotificationCanvas, and that canvas then moves on to scene 1, where
    // UIController lives. The steps cannot be swapped, because the canvas has no instance until
    // scene 0 has had its frame.
    void Boot() {
        // Written before the first load, so whatever reads the flag at its start already finds it
        // set.
        Prefs::SetInt("FirstTimeCutscene", 1);
        ASSERT_TRUE(SceneManager::LoadScene(0));
        Frame();
        ASSERT_NE(NotificationCanvas::Instance(), nullptr);
        NotificationCanvas::Instance()->ChangeScene(1, LoadingType::Loading, 1.0f, true);
        // The scene change takes an unknown number of frames, so this polls: t grows by a sixtieth
        // up to 10, about 600 frames at most, and the loop ends as soon as the controller exists.
        // The assertion after it reports a timeout.
        for (float t = 0; t < 10 && !UIController::Instance(); t += 1 / 60.0f) Frame();
        ASSERT_NE(UIController::Instance(), nullptr);
        // The extra half second gives the menu time to settle; the daily rewards panel is expected
        // to be up by the time Boot returns.
        Run(0.5f);
    }
    // Takes a slash-separated path below the HUD root and gives null if the root or the path is
    // missing. Click checks for that; tests that call ActiveSelf() straight on the result need the
    // path to exist.
    GameObject* Hud(const std::string& path) {
        GameObject* root = engine->FindObject("HUD");
        Transform* t = root ? root->transform->Find(path) : nullptr;
        return t ? t->gameObject : nullptr;
    }
    // Presses the button component directly, without a pointer event. The hierarchy check stands
    // in for the player's view: a button under a closed panel fails with its path instead of being
    // pressed unseen. The frame afterwards lets the press take effect.
    void Click(const std::string& path) {
        GameObject* go = Hud(path);
        ASSERT_TRUE(go && go->ActiveInHierarchy()) << path;
        go->GetComponent<ui::Button>()->Press();
        Frame();
    }
};

}  // namespace

TEST_F(EconomySceneTest, ManagersAndCardsAreWired) {
    Boot();
    UpgradesHandler* up = UpgradesHandler::Instance();
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(up->UpgradesPanel && up->dotIndicator && up->speedData && up->staminaData && up->maneuverabilityData);
    // The size is asserted before the pips are looked at, so a wrong count stops the test with a
    // clear message. Ten pips match the ten levels of a stat.
    for (auto* pips : {&up->speedLevels, &up->staminaLevels, &up->maneuverabilityLevels}) {
        ASSERT_EQ(pips->size(), 10u);
        for (auto& pip : *pips) EXPECT_TRUE(pip);
    }
    // The references have different types, so each is turned into a bool to fit in one list. This
    // is a sample across the three rows, not the full set of fields.
    for (bool wired : {bool(up->speedBtn), bool(up->staminaBtn), bool(up->maneuverabilityBtn), bool(up->speedCost),
                       bool(up->staminaCost), bool(up->maneuverabilityCost), bool(up->speedLevelText),
                       bool(up->staminaAd), bool(up->speedCoin), bool(up->maneuverability_SkipIt)})
        EXPECT_TRUE(wired);

    CustomizationHandler* c = CustomizationHandler::Instance();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->CustomizationPanel && c->CustomizationPanelInside && c->playerObject);
    // The two arrays run in parallel: position k names a category and the card list that must hold
    // it. With k = 1 the glove cards are checked against Glove, so a card placed in the wrong list
    // fails.
    const CostumeCategory cats[] = {CostumeCategory::ShirtJeans, CostumeCategory::Glove, CostumeCategory::Shoes};
    const std::vector<Ref<CostumeUI>>* lists[] = {&c->shirtJeans, &c->gloves, &c->shoes};
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(lists[k]->size(), 5u);
        for (int i = 0; i < 5; ++i) {
            CostumeUI* card = (*lists[k])[i].Get();
            ASSERT_TRUE(card && card->outfitDetails);
            // The index must equal the card's place in its list, because wearing a card saves this
            // index and the menu character uses the saved number to pick its material.
            EXPECT_EQ(card->OutfitIndex, i);
            EXPECT_EQ(card->outfitDetails->costumeCategory, cats[k]);
            EXPECT_TRUE(card->Selected && card->Hover && card->Use && card->AdBtn && card->BuyBtn && card->LockedIcon &&
                        card->outfitCost && card->adCount);
        }
    }
    // The store holds no unlock when the scene starts, so this flag has to come from the outfit
    // being unlocked by default.
    EXPECT_TRUE(c->shirtJeans[0]->outfitDetails->IsUnlocked) << "loaded at the handler's start";

    DailyRewardManager* d = DailyRewardManager::Instance();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->dailyRewards.size(), 7u);
    // Days count from 0, so index 6 is the seventh day and the one that must give a costume; days
    // 0 to 5 must not.
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(d->dailyRewards[i]);
        EXPECT_EQ(d->dailyRewards[i]->DayIndex, i);
        EXPECT_EQ(d->dailyRewards[i]->IsCostumeReward, i == 6);
    }
    EXPECT_TRUE(d->ResetAfter7Days);
    ASSERT_NE(ShopHandler::Instance(), nullptr);
    EXPECT_EQ(ShopHandler::Instance()->shopSubPanels.size(), 2u);
    auto* unlocker = engine->FindObjectOfType<ItemsUnlocker>();
    ASSERT_NE(unlocker, nullptr);
    // The unlocker has to have taken the code from its settings asset by now, which shows that the
    // asset is wired in the scene.
    EXPECT_EQ(unlocker->nextMilestone, "929");
    EXPECT_TRUE(unlocker->levelPanel);
    EXPECT_TRUE(UIController::Instance()->Shop);
}

TEST_F(EconomySceneTest, TheMenuOpensEachPanelAndTheCharacterWearsTheWornOutfit) {
    // Saved before Boot so that the menu character finds outfit 3 at its start; a default of 0
    // could not be told from an index that was never read.
    SaveManager::SetShirtJeansIndex(3);
    Boot();
    // A claim is open: the daily rewards came up by themselves.
    DailyRewardManager* d = DailyRewardManager::Instance();
    EXPECT_TRUE(Hud("DailyRewardPanel")->ActiveSelf());
    EXPECT_TRUE(d->isClaim);
    Click("DailyRewardPanel/Window/Close");
    // Closing gets a second to finish. The check is on the end state, not on the moment of the
    // click.
    Run(1.0f);
    EXPECT_FALSE(Hud("DailyRewardPanel")->ActiveSelf());

    auto* menu = engine->FindObjectOfType<PlayerMainMenu>();
    ASSERT_NE(menu, nullptr);
    // Size and element are tested together, so the indexing on the next line cannot run past the
    // list or through an empty reference.
    ASSERT_TRUE(menu->shirtJeansItems.size() == 1 && menu->shirtJeansItems[0]);
    // Compares pointers: the renderer must hold the very material from slot 3, not one that merely
    // looks the same.
    EXPECT_EQ(menu->shirtJeansItems[0]->GetMaterial(), menu->shirtJeans[3].Get());

    // Each row gives the button that opens a panel, the panel itself and the button that closes
    // it, as paths below the HUD root.
    struct Case {
        const char* button;
        const char* panel;
        const char* close;
    } cases[] = {
        {"MainMenuPanel/ShopButton", "ShopPanel", "ShopPanel/Window/Close"},
        {"MainMenuPanel/DailyButton", "DailyRewardPanel", "DailyRewardPanel/Window/Close"},
        {"UpgradeCostume/UpgradeBtn", "UpgradesPanel", "UpgradesPanel/Window/Close"},
        {"UpgradeCostume/OutfitBtn", "CustomizationPanel", "CustomizationPanel/Window/Close"},
    };
    // The passes depend on each other. Click demands a visible button, so a pass that left its
    // panel open or the main menu hidden would also show up in the next one. The button or close
    // path is printed to tell which pass failed.
    for (const Case& k : cases) {
        Click(k.button);
        Run(0.7f);
        EXPECT_TRUE(Hud(k.panel)->ActiveSelf()) << k.button;
        Click(k.close);
        Run(1.0f);
        EXPECT_FALSE(Hud(k.panel)->ActiveSelf()) << k.close;
        EXPECT_TRUE(Hud("MainMenuPanel")->ActiveSelf()) << k.close;
    }
}
