// UI controller: scene entry by the persisted flags, readouts, and the progress panels'
// rewards and revives.
#include "game/gameplay/GameplayFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/economy/ResourceManager.h"
#include "game/gameplay/character/ThirdPersonCamera.h"

using namespace engine;
using game::SaveManager;

namespace {

// The saved state a scene entry starts from; BeforeStart writes it to the preferences. The fields
// are filled by position, so their order must match the lists below. For example {0, 1, 1, 0, 1}
// is a restart with play also pending, the cutscene not permitted and already shown.
struct Flags {
    int isHome, isRestart, isGameplay, canShowCutscene, cutsceneShown;
};

// Adds the parts of the screen that the controller writes to, on top of the gameplay fixture:
// panels, texts, clue icons, advert icons and a wallet. The tests press buttons by calling the
// controller's methods, then read the texts, the wallet, the preferences and the sent events.
// Sounds are left out unless a test asks for them.
class UIControllerTest : public GameplayTest {
protected:
    Flags flags{0, 0, 1, 0, 1};  // play pressed on the menu
    game::ResourceManager* wallet = nullptr;
    game::SoundManager* sounds = nullptr;
    GameObject *menu = nullptr, *hud = nullptr, *menuCam = nullptr;
    std::vector<GameObject*> clueIcons;
    std::vector<Ref<AudioClip>> clueVos;
    int spawned = 0;

    ui::Text* AddText(const char* name) { return Make(name)->AddComponent<ui::Text>(); }

    // The flags must be stored before the controller starts, because it chooses its screen from
    // them. A derived fixture therefore sets `flags` before it calls this class's SetUp.
    void BeforeStart() override {
        Prefs::SetInt("IsHome", flags.isHome);
        Prefs::SetInt("IsRestart", flags.isRestart);
        Prefs::SetInt("IsGameplay", flags.isGameplay);
        SaveManager::SetCanShowCutscene(flags.canShowCutscene);
        Prefs::SetInt(SaveManager::firstTimeCutscene, flags.cutsceneShown);
        Prefs::SetInt("IsFirstTime", 1);  // a returning player

        // Listening from before the start makes the spawn of the entry itself part of the count.
        gc->onSpawn.AddListener([this] { ++spawned; });
        wallet = Make("Wallet")->AddComponent<game::ResourceManager>();
        menu = Make("MainMenuPanel");
        hud = Make("GameplayPanel");
        // The play screen starts hidden and the menu visible, so an entry into play has to switch
        // both.
        hud->SetActive(false);
        menuCam = Make("MenuCamera");
        ui->MainMenuPanel = menu;
        ui->GameplayPanel = hud;
        ui->CamMainMenu = menuCam;
        ui->CoinsText = AddText("Coins");
        ui->SkipItText = AddText("SkipIts");
        ui->CurrentHeight = AddText("Current");
        ui->MaximumHeight = AddText("Max");
        ui->PreviousHeight = AddText("Prev");
        ui->milestoneCoinsText = AddText("MilestoneCoins");
        ui->milestoneTimetakenText = AddText("Time");
        ui->milestoneRewardText = AddText("Reward");
        ui->completeCoinsText = AddText("CompleteCoins");
        ui->levelfailStepsText = AddText("Steps");
        ui->clueText = AddText("ClueName");
        ui->cluePercentText = AddText("CluePercent");
        ui->fovText = AddText("Fov");
        ui->clueProgress = Make("ClueBar")->AddComponent<ui::Image>();
        // Five icons go with five names, which makes each clue worth 20 percent of the bar.
        for (int i = 0; i < 5; ++i) {
            clueIcons.push_back(Make("Clue" + std::to_string(i)));
            ui->clueIcons.emplace_back(clueIcons.back());
        }
        ui->clueNames = {"Compass", "Map", "Key", "Lantern", "Crown"};
        for (int i = 0; i < 2; ++i) ui->allAdDependentImages.emplace_back(Make("AdIcon")->AddComponent<ui::Image>());
        // The two built-in sprites differ in name, so a test can tell which icon is shown: White
        // while a skip-it is held, Circle when there is none.
        ui->SkipIt_Image = "White";
        ui->Ad_Image = "Circle";
    }

    // A sound manager with a table of three clue voice-overs.
    void AddSounds() {
        // The clips have to exist first, because the loop below looks them up among the loaded
        // assets. A clip that is not found would go into the table as a null entry.
        game::SoundsSO::SynthesiseGameClips();
        auto table = std::make_unique<game::SoundsSO>();
        auto& db = AssetDatabase::Get();
        // Three voice-overs stand against five clues, so an index that is too large is cut to a
        // different last entry in each list.
        for (const char* n : {"Quote0", "Quote1", "Quote2"})
            table->clueVoiceOvers.emplace_back(dynamic_cast<AudioClip*>(db.FindLoaded(n)));
        clueVos = table->clueVoiceOvers;
        // The plain pointer is taken before the table is moved into the asset database; after the
        // move the unique pointer is empty.
        auto* t = table.get();
        db.Add("UiTestSounds", std::move(table));
        GameObject* go = Make("Sounds");
        // As with the other hand-built components, the object stays inactive until its sound table
        // and its three sources are set.
        go->SetActive(false);
        sounds = go->AddComponent<game::SoundManager>();
        sounds->Sounds = Ref<game::SoundsSO>(t);
        for (auto* src : {&sounds->_BGAudioSource, &sounds->_FGAudioSource, &sounds->_VOAudioSource}) {
            auto* s = Make("Source")->AddComponent<AudioSource>();
            s->playOnAwake = false;
            *src = Ref<AudioSource>(s);
        }
        go->SetActive(true);
    }

    // An empty reference reads as an empty string, so a text that is not wired fails a comparison
    // instead of crashing the test.
    std::string TextOf(const Ref<ui::Text>& t) const { return t ? t->text : ""; }
};

// Each entry's flags as the test's BeforeStart sees them.
class SceneEntryTest : public UIControllerTest, public ::testing::WithParamInterface<Flags> {
protected:
    void SetUp() override {
        flags = GetParam();
        UIControllerTest::SetUp();
    }
};

}  // namespace

TEST_P(SceneEntryTest, FlagsPickTheScreen) {
    // Compared with the entry's own values and not with the preferences, since the entry changes
    // those.
    const Flags f = GetParam();
    Run(0.2f);
    // Home beats the other two flags: {1, 0, 1, 1, 0} gives the menu although play is set. Without
    // home, either restart or play is enough.
    const bool play = f.isHome == 0 && (f.isRestart == 1 || f.isGameplay == 1);
    EXPECT_EQ(hud->ActiveSelf(), play);
    EXPECT_EQ(menu->ActiveSelf(), !play);
    EXPECT_EQ(ui->IsMainMenu, !play);
    EXPECT_EQ(spawned, play ? 1 : 0);  // a restart with play set enters play once
    // The home request holds for one entry only and is cleared whichever screen is chosen.
    EXPECT_EQ(Prefs::GetInt("IsHome"), 0);
    if (play) { EXPECT_EQ(Prefs::GetInt("IsGameplay"), 0); }  // the game start clears it
    if (play) { EXPECT_EQ(TextOf(ui->CurrentHeight), std::to_string(gc->GetCurrentHeight()) + " Meters"); }
    // The label is compared letter for letter, so it has to be spelled here as the controller
    // writes it.
    if (play) { EXPECT_EQ(TextOf(ui->MaximumHeight), "Maximun Height: " + std::to_string(gc->GetMaxHeight())); }
    // A plain start with the cutscene forbidden marks it as shown for good.
    if (f.isHome == 0 && !play && f.canShowCutscene == 0) { EXPECT_FALSE(SaveManager::CheckIfCutSceneNotShown()); }
}

// One plain start is not in this list: with the cutscene permitted and not yet shown, neither
// screen comes up at once. FirstStartTest covers that case.
INSTANTIATE_TEST_SUITE_P(Entries, SceneEntryTest,
                         ::testing::Values(Flags{1, 0, 1, 1, 0},   // home wins over everything
                                           Flags{0, 0, 0, 0, 0},   // plain start, cutscene not permitted
                                           Flags{0, 0, 0, 1, 1},   // plain start, cutscene shown before
                                           Flags{0, 1, 0, 0, 1},   // restart
                                           Flags{0, 1, 1, 0, 1},   // restart with play: one entry only
                                           Flags{0, 0, 1, 0, 1}));  // play pressed on the menu

namespace {
// The one entry that plays the cutscene. The flags are set ahead of the base SetUp, which starts
// the controller, so the cutscene is already running when the test body begins.
class FirstStartTest : public UIControllerTest {
protected:
    void SetUp() override {
        flags = Flags{0, 0, 0, 1, 0};  // plain start, cutscene permitted and never shown
        UIControllerTest::SetUp();
    }
};
}  // namespace

TEST_F(FirstStartTest, CutscenePlaysThenPlayBeginsWithoutPressingPlay) {
    GameObject* item = Make("MenuItem");
    // Added after the entry has run, so the test hides the item itself. It must be visible again
    // at the end, when play begins.
    ui->MainMenuItems.emplace_back(item);
    item->SetActive(false);  // hidden by the entry, as the menu items were
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:Cutscene:Started"));
    // The cutscene is marked as seen when it starts and not when it ends, so one that is broken
    // off midway is not played again.
    EXPECT_FALSE(SaveManager::CheckIfCutSceneNotShown());
    ASSERT_TRUE(ui->cutsceneObject) << "the shipped TimeLine template";
    EXPECT_TRUE(ui->cutsceneObject->ActiveSelf());
    EXPECT_FALSE(menu->ActiveSelf());
    EXPECT_FALSE(menuCam->ActiveSelf());
    EXPECT_FALSE(gc->currentPlayer);
    // The end is pinned between 40.3 and 40.6 seconds after this point by checking for the event
    // on both sides.
    Run(40.3f);
    EXPECT_FALSE(analytics->WasSent("design:Gameplay:Cutscene:Completed"));
    Run(0.3f);
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:Cutscene:Completed"));
    Run(1.2f);  // no notification canvas here: the after-fade step runs at once
    EXPECT_TRUE(gc->currentPlayer);
    EXPECT_TRUE(hud->ActiveSelf());
    EXPECT_TRUE(item->ActiveSelf());
    EXPECT_FALSE(ui->cutsceneObject);
}

TEST_F(UIControllerTest, MilestoneRewardCountsUpAndPaysOnceEvenWhenTheAdvertRewardArrivesLate) {
    Run(0.1f);
    // 3725.9 seconds are one hour (3600), two minutes (120) and 5.9 seconds. The fraction is cut
    // off and not rounded, which gives 01:02:05.
    gc->milestoneTime = 3725.9f;
    ui->OpenMilestonePanel(210);
    EXPECT_TRUE(ui->MilestonePanel->ActiveSelf());
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:UI:" + ui->MilestonePanel->name + ":Open"));
    EXPECT_EQ(TextOf(ui->milestoneCoinsText), "0 Coins");
    // The reward text offers the doubled amount, twice 210, while the coin text counts up to the
    // plain 210.
    EXPECT_EQ(TextOf(ui->milestoneRewardText), "420");
    EXPECT_EQ(TextOf(ui->milestoneTimetakenText), "01:02:05");
    // Halfway through the count the exact number is left open; it must just have left zero and not
    // yet reached the end.
    Run(0.75f);
    const std::string half = TextOf(ui->milestoneCoinsText);
    EXPECT_NE(half, "0 Coins");
    EXPECT_NE(half, "210 Coins");
    Run(0.8f);
    EXPECT_EQ(TextOf(ui->milestoneCoinsText), "210 Coins");

    // Set by hand so that the 0 after Next shows the button cleared it. The clue panel's Next
    // leaves the same flag as it is.
    Prefs::SetInt("IsRestart", 1);
    ui->NextBtnClick();
    // The amount has to agree in the wallet, in the saved data and on the screen.
    EXPECT_EQ(wallet->totalCoins, 210);
    EXPECT_EQ(SaveManager::GetCoins(), 210);
    EXPECT_EQ(TextOf(ui->CoinsText), "210");
    EXPECT_EQ(Prefs::GetInt("IsRestart"), 0);
    EXPECT_FALSE(ui->MilestonePanel->ActiveSelf());
    // A rewarded advert's reward that lands after Next pays nothing more.
    ui->MilestoneEndDoubleReward();
    // The opening has already been paid out, so neither the late doubling nor a second Next may
    // add to the 210.
    ui->NextBtnClick();
    EXPECT_EQ(wallet->totalCoins, 210);
}

TEST_F(UIControllerTest, DoubleRewardWithASkipItPaysFirstThenSpendsAndSwitchesTheAdvertIcons) {
    Run(0.1f);
    // Two skip-its let the test see both sides of the switch: one is left after the doubled
    // reward, and the icons stay; the second is then taken away, and they change.
    wallet->AddSkipITs(2);
    for (auto& img : ui->allAdDependentImages) EXPECT_EQ(img->sprite->name, "White");
    ui->OpenMilestonePanel(210);
    // Starts at -1 so that a listener that was never called cannot be mistaken for an empty
    // wallet.
    int coinsWhenSpent = -1;
    wallet->OnUpdateSkipIts.AddListener([&] { coinsWhenSpent = wallet->totalCoins; });
    ui->MilestoneReachDoubleCoin();
    EXPECT_EQ(wallet->totalCoins, 420);
    // The listener runs at the moment the skip-it is spent. The full 420 was in the wallet by
    // then, so the payment came first; the other order would give 0.
    EXPECT_EQ(coinsWhenSpent, 420);
    EXPECT_EQ(wallet->totalSkipIts, 1);
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:UI:MilestoneReachPanel:2xRewardBtnSkipIts"));
    EXPECT_EQ(TextOf(ui->SkipItText), "1");
    for (auto& img : ui->allAdDependentImages) EXPECT_EQ(img->sprite->name, "White");
    wallet->DeductSkipITs();
    for (auto& img : ui->allAdDependentImages) EXPECT_EQ(img->sprite->name, "Circle");

    // Without a skip-it and without an advert the panel stays open and pays nothing.
    ui->OpenMilestonePanel(100);
    ui->MilestoneReachDoubleCoin();
    // The player can still choose the plain reward, so a doubling that could not be had must not
    // use up the panel. The press is reported all the same.
    EXPECT_TRUE(ui->MilestonePanel->ActiveSelf());
    EXPECT_EQ(wallet->totalCoins, 420);
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:UI:MilestoneReachPanel:2xRewardBtnAD"));
}

TEST(UIControllerTime, FormattedTime) {
    struct Case {
        float seconds;
        const char* text;
    };
    // The seconds are cut and not rounded, so 59.99 stays at 59. Hours are not limited to two
    // digits: 360000 seconds are 100 hours. Negative input gives zero.
    for (Case c : {Case{0, "00:00:00"}, Case{59.99f, "00:00:59"}, Case{3725.9f, "01:02:05"}, Case{360000, "100:00:00"},
                   Case{-3, "00:00:00"}})
        EXPECT_EQ(game::UIController::GetFormattedTime(c.seconds), c.text) << c.seconds;
}

TEST_F(UIControllerTest, CluePanelClampsToItsListsAndAdvancesTheClueNumber) {
    AddSounds();
    Run(0.1f);
    // Index 7 lies past both lists. The panel falls back to the fifth clue (index 4), and the
    // voice-over to the third (index 2).
    SaveManager::SetClueIndex(7);
    ui->OpenCluePanel(140);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(clueIcons[i]->ActiveSelf()) << i;
    EXPECT_TRUE(clueIcons[4]->ActiveSelf());
    // The bar opens at the share of the clues before this one, 4 of 5, and then fills up to its
    // own share. The percentage text shows the final value from the start.
    EXPECT_FLOAT_EQ(ui->clueProgress->fillAmount, 0.8f);
    EXPECT_EQ(TextOf(ui->cluePercentText), "100 %");
    EXPECT_EQ(TextOf(ui->clueText), "Crown");
    Run(1.6f);
    EXPECT_FLOAT_EQ(ui->clueProgress->fillAmount, 1.0f);
    // The flag is set here to show the opposite of the milestone panel: it must still be 1 after
    // the button.
    Prefs::SetInt("IsRestart", 1);
    ui->NextClueBtnClick();
    EXPECT_EQ(wallet->totalCoins, 140);
    EXPECT_EQ(SaveManager::GetClueIndex(), 3);  // the last of three voice-overs, plus one
    EXPECT_EQ(sounds->_VOAudioSource->PlayingOneShots(), 1);
    EXPECT_EQ(Prefs::GetInt("IsRestart"), 1);  // this path leaves it alone

    SaveManager::SetClueIndex(1);
    ui->OpenCluePanel(10);
    EXPECT_TRUE(clueIcons[1]->ActiveSelf());
    // For clue 1 the bar starts at 1 of 5, while the text already says 2 of 5, or 40 percent.
    EXPECT_FLOAT_EQ(ui->clueProgress->fillAmount, 0.2f);
    EXPECT_EQ(TextOf(ui->cluePercentText), "40 %");
    EXPECT_EQ(TextOf(ui->clueText), "Map");

    // Every clue's percentage is a whole number (in floats the third is 60.000004).
    const char* const percents[] = {"20 %", "40 %", "60 %", "80 %", "100 %"};
    // Clue i must read (i + 1) times 20 percent, with no digits after the point.
    for (int clue = 0; clue < 5; ++clue) {
        SaveManager::SetClueIndex(clue);
        ui->OpenCluePanel(10);
        EXPECT_EQ(TextOf(ui->cluePercentText), percents[clue]) << clue;
    }
}

TEST_F(UIControllerTest, GameCompleteResetsTheMilestoneAndPaysItsRewardOnce) {
    Run(0.1f);
    // A milestone other than zero is stored first, so the 0 below shows that opening the panel
    // resets it, before any button is pressed.
    SaveManager::SetMilestone(2);
    ui->OpenCompletePanel(210);
    EXPECT_EQ(SaveManager::GetMilestone(), 0);
    Run(1.6f);
    EXPECT_EQ(TextOf(ui->completeCoinsText), "210 Coins");
    // Snow is set by hand so that the change back to sunny weather can be seen.
    gc->currentWeather = game::WeatherType::Snow;
    ui->FreeRoamClick();
    EXPECT_EQ(gc->currentWeather, game::WeatherType::Sunny);
    EXPECT_EQ(wallet->totalCoins, 210);
    ui->HomeBtnGameComplete();  // the second button of the same opening pays nothing
    EXPECT_EQ(wallet->totalCoins, 210);
    EXPECT_EQ(Prefs::GetInt("IsHome"), 1);
}

TEST_F(UIControllerTest, LevelFailedPanelOffersOneWayBack) {
    Run(0.1f);
    gc->StepCount = 17;
    KillPlayer();
    // The panel does not open in the frame of the death; the test gives it 0.7 seconds.
    Run(0.7f);
    EXPECT_TRUE(ui->LevelFailPanel->ActiveSelf());
    EXPECT_EQ(TextOf(ui->levelfailStepsText), "17");
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:Milestone0:Failed"));
    EXPECT_TRUE(analytics->WasSent("progression:fail:Milestone0"));

    // This count hides the fixture's member of the same name. It leaves out the spawn of the scene
    // entry and starts from zero at the failed panel.
    int spawned = 0;
    gc->onSpawn.AddListener([&] { ++spawned; });
    ui->ReviveReward();
    EXPECT_FALSE(ui->LevelFailPanel->ActiveSelf());
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:Milestone0:PlayerRevived"));
    // A paid revive pressed on the same opening (or its advert reward landing) spawns nothing more.
    wallet->AddSkipITs(1);
    ui->ReviveBtnClick();
    ui->ReviveOnLastPoint();
    // The spawn comes some time after the revive. The wait is long enough for a second, unwanted
    // one to be counted too.
    Run(4.5f);
    EXPECT_EQ(spawned, 1);
    EXPECT_EQ(wallet->totalSkipIts, 1);

    // The next death opens the panel again; a skip-it pays for the revive at the last point.
    KillPlayer();
    Run(0.7f);
    ui->ReviveBtnClick();
    // This is the skip-it that was left over from the first opening. The count of two spawns below
    // is one for each death.
    EXPECT_EQ(wallet->totalSkipIts, 0);
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:UI:RevivePanel:ReviveBtnSkipIts"));
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:Milestone0:PlayerRevivedLastCheckPoint"));
    Run(4.5f);
    EXPECT_EQ(spawned, 2);
}

TEST_F(UIControllerTest, HomeFromTheFailedPanelKeepsTheRestartFlag) {
    Run(0.1f);
    // Leaves both flags set. The next scene entry then goes to the menu, because home wins over
    // restart.
    ui->HomeBtnFailed();
    EXPECT_EQ(Prefs::GetInt("IsRestart"), 1);
    EXPECT_EQ(Prefs::GetInt("IsHome"), 1);
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:UI:LevelFailedPanel:HomeBtn"));
    ui->RetryBtnClick();
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:Milestone0:Restart"));
}

TEST_F(UIControllerTest, PauseStopsGameTimeAndFovStepsByFive) {
    Run(0.1f);
    ui->PauseBtnClick();
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    ui->ResumeBtnClick();
    EXPECT_EQ(Time::TimeScale(), 1.0f);

    GameObject* camGo = Make("Cam");
    auto* cam = camGo->AddComponent<game::ThirdPersonCamera>();
    // The camera is handed over after the start, so the controller has to look it up when a button
    // is pressed.
    gc->PlayerCamera = cam;
    cam->currentState.fov = 60;
    for (int i = 0; i < 3; ++i) ui->IncreaseFOV();
    // Three steps of five from 60 give 75, and one step back gives 70.
    EXPECT_EQ(cam->currentState.fov, 75);
    EXPECT_EQ(TextOf(ui->fovText), "FOV: 75");
    ui->DecreaseFOV();
    EXPECT_EQ(TextOf(ui->fovText), "FOV: 70");
}

TEST_F(UIControllerTest, UpgradeAttentionFliesThenPulsesUnlessEveryStatIsAtTheTop) {
    Run(0.1f);
    GameObject* parent = Make("Column");
    parent->AddComponent<ui::RectTransform>();
    // Makes a rectangle under one common parent, so that the anchored positions of button, copy
    // and target can be compared directly.
    auto rectAt = [&](const char* name, Vector2 p) {
        GameObject* go = Make(name);
        go->transform->SetParent(parent->transform, false);
        go->AddComponent<ui::RectTransform>()->SetAnchoredPosition(p);
        return go;
    };
    GameObject* btn = rectAt("UpgradeBtn", {0, 0});
    // The copy sets off at (-700, 50) and flies to the target at (0, 110). The real button waits
    // at (0, 0).
    GameObject* dummy = rectAt("Dummy", {-700, 50});
    GameObject* target = rectAt("Target", {0, 110});
    dummy->SetActive(false);
    ui->UpgradeBtn = btn;
    ui->upgradeDummyBtn = dummy;
    ui->upgradesDummyPos = target->transform;

    ui->PlayUpgradeAnimation();
    EXPECT_TRUE(dummy->ActiveSelf());
    // The button is hidden while its copy flies. On arrival the two change places, and the button
    // takes over the target's position.
    EXPECT_FALSE(btn->ActiveSelf());
    Run(1.65f);
    EXPECT_FALSE(dummy->ActiveSelf());
    EXPECT_TRUE(btn->ActiveSelf());
    EXPECT_EQ(btn->GetComponent<ui::RectTransform>()->anchoredPosition, Vector2(0, 110));
    Time::SetTimeScale(0.0f);  // the pulse runs on real time
    Run(0.5f);
    // Half a second into the pulse the button is at 1.2 times its size, although game time stands
    // still.
    EXPECT_NEAR(btn->transform->LocalScale().x, 1.2f, 0.02f);
    Time::SetTimeScale(1.0f);
    Run(4.0f);
    // The pulse must end at exactly scale one, so that repeated effects cannot leave the button a
    // little larger each time.
    EXPECT_EQ(btn->transform->LocalScale(), Vector3(1.0f));
    EXPECT_FALSE(ui->upgradeAnime.IsActive());
    // A second effect sets off from the copy's own place again.
    ui->PlayUpgradeAnimation();
    EXPECT_EQ(dummy->GetComponent<ui::RectTransform>()->anchoredPosition, Vector2(-700, 50));
    // Lets the second effect run out, so that the hidden copy checked below is not a leftover of
    // it.
    Run(6.0f);

    // All three stats are put at the top level, so there is nothing left to upgrade. The copy must
    // stay hidden and the button visible.
    SaveManager::SetSpeedLevel(9);
    SaveManager::SetStaminaLevel(9);
    SaveManager::SetManeuverabilityLevel(9);
    ui->PlayUpgradeAnimation();
    EXPECT_FALSE(dummy->ActiveSelf());
    EXPECT_TRUE(btn->ActiveSelf());
}

// A controller whose scene wires nothing (no panels, texts, wallet, canvas or sounds) skips
// each step that needs what is missing; nothing fails.
TEST_F(EngineTest, UnwiredControllerSkipsWhatIsMissing) {
    // This test uses the bare engine fixture, so it opens the preferences itself, in memory, and
    // closes them at the end.
    engine::Prefs::OpenInMemory();
    auto* bare = Make("UI")->AddComponent<game::UIController>();
    Frame();
    using U = game::UIController;
    // The table holds member functions without arguments, so a single loop can press them all on
    // the unwired controller. A new button method of that form can simply be added here.
    for (void (U::*op)() : {&U::UpdateCoinsText, &U::UpdateSkipItText, &U::UpdateCurrentHeight, &U::UpdatePreviousHeight,
                            &U::IncreaseFOV, &U::DecreaseFOV, &U::PlayBtnClick, &U::PauseBtnClick, &U::ResumeBtnClick,
                            &U::HomeBtnClick, &U::HomeBtnPause, &U::HomeBtnFailed, &U::HomeBtnMilestoneComplete,
                            &U::HomeBtnClue, &U::HomeBtnGameComplete, &U::RestartBtn, &U::RetryBtnClick, &U::OnPanelClose,
                            &U::OpenShop, &U::OpenRateUs, &U::CloseRateUs, &U::ShowStaminaPanel, &U::LiftBtnClick,
                            &U::NextBtnClick, &U::MilestoneReachDoubleCoin, &U::MilestoneEndDoubleReward,
                            &U::NextClueBtnClick, &U::FreeRoamClick, &U::LevelFailVisualization, &U::ReviveBtnClick,
                            &U::ReviveOnLastPoint, &U::ReviveReward, &U::JetpackBtnActivate, &U::PogoStickBtnActivate,
                            &U::PlayUpgradeAnimation, &U::CutsceneEnd, &U::FadeOut})
        (bare->*op)();
    // These take an argument and cannot go into the table. The null panel checks that OpenPanel
    // accepts a missing one.
    bare->OpenMilestonePanel(10);
    bare->OpenCluePanel(10);
    bare->OpenCompletePanel(10);
    bare->ZipLineActivation(true);
    bare->OpenPanel(nullptr);
    // Delayed steps such as count-ups, fades and the upgrade effect get time to run as well, since
    // they too meet missing parts.
    Run(6.0f);
    EXPECT_EQ(bare->MilestoneReward, 10);
    // The buttons pressed above change the shared time scale, so it is put back before the test
    // ends.
    engine::Time::SetTimeScale(1.0f);
    engine::Prefs::Close();
}
