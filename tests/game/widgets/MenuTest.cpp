// Settings panel, main-menu buttons, rate-us trigger and the build settings.
#include "WidgetsFixture.h"
#include "game/gameplay/GameplayFixture.h"
#include "engine/application/Application.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "game/core/BuildSettings.h"
#include "game/core/SaveManager.h"
#include "game/ui/MainMenuHandler.h"
#include "game/ui/RateUsHandler.h"
#include "game/ui/SettingsPanelHandler.h"
#include <filesystem>
#include <fstream>

using namespace engine;
using game::SaveManager;
using game::SettingsPanelHandler;

namespace {
// Checks the settings panel, the main menu, the rate-us trigger and the build settings by calling
// their handlers directly and reading back widgets, stored preferences, the click count and the
// log. In the settings tests values travel both ways: stored volumes go to the sliders when the
// panel opens, and slider changes go back to the store and the sound manager while it stays open.
// Preferences, scenes and assets are reached through static calls, so that state has to be in
// place before the handler under test runs. Clicks are compared as differences, because earlier
// steps may have added some.
class SettingsTest : public WidgetTest {
protected:
    GameObject* panel = nullptr;
    SettingsPanelHandler* settings = nullptr;
    ui::Slider *music = nullptr, *sfx = nullptr;
    ui::Toggle* haptic = nullptr;
    void SetUp() override {
        WidgetTest::SetUp();
        panel = Make("Settings");
        // Inactive while it is wired, so the handler has all its references by the time a test
        // opens the panel.
        panel->SetActive(false);
        settings = panel->AddComponent<SettingsPanelHandler>();
        music = Make("MusicSlider")->AddComponent<ui::Slider>();
        sfx = Make("SFXSlider")->AddComponent<ui::Slider>();
        haptic = Make("Haptic")->AddComponent<ui::Toggle>();
        settings->MusicSlider = music;
        settings->SFXSlider = sfx;
        settings->MusicText = Make("MusicText")->AddComponent<ui::Text>();
        settings->SFXText = Make("SFXText")->AddComponent<ui::Text>();
        settings->VersionText = Make("Version")->AddComponent<ui::Text>();
        settings->hapticToggle = haptic;
    }
    void TearDown() override {
        // The URL opener is set through a static call and would otherwise outlive the test that
        // replaced it.
        Application::ResetSettings();
        WidgetTest::TearDown();
    }
    // Switches off first, so that the panel really goes from closed to open even when it was
    // already showing.
    void Reopen() {
        panel->SetActive(false);
        panel->SetActive(true);
    }
};
}  // namespace

// Full slider travel stands for a stored 0.3 for music and 0.6 for effects. A stored music volume
// of 0.15 is therefore 0.15 / 0.3 = 0.5, shown as 50%, while 0.999 gives 99.9 and is cut to 99%.
TEST_F(SettingsTest, OpeningShowsStoredVolumesAsSliderPositionsAndTruncatedPercents) {
    struct Case {
        float music, sfx;          // stored volumes
        float musicSlider, sfxSlider;
        const char *musicText, *sfxText;
    } cases[] = {
        {0.15f, 0.6f, 0.5f, 1.0f, "50%", "100%"},
        {0.3f * 0.999f, 0.0f, 0.999f, 0.0f, "99%", "0%"},  // truncated, never rounded up
        // What a slider at 0.7 stores reads back a hair below 0.7: still 70.
        {0.3f * 0.7f, 0.6f * 0.7f, 0.7f, 0.7f, "70%", "70%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.musicText);
        SaveManager::SetMusicVolume(c.music);
        SaveManager::SetSFXVolume(c.sfx);
        Reopen();
        EXPECT_NEAR(music->Value(), c.musicSlider, 1e-5);
        EXPECT_NEAR(sfx->Value(), c.sfxSlider, 1e-5);
        EXPECT_EQ(settings->MusicText->text, c.musicText);
        EXPECT_EQ(settings->SFXText->text, c.sfxText);
        // Opening only reads: the stored values stay as they were.
        EXPECT_FLOAT_EQ(SaveManager::GetMusicVolume(), c.music);
    }
    EXPECT_EQ(settings->VersionText->text, Application::Version());
    // A slider with another maximum shows its share of it.
    music->maxValue = 2.0f;
    // The text follows value over maximum: 1.0 / 2.0 = 50%.
    music->SetValue(1.0f);
    EXPECT_EQ(settings->MusicText->text, "50%");
}

// The panel opens three times before anything changes. If each opening added listeners without
// closing removing them, one slider move would reach the sound manager three times and the event
// count would be 6 instead of 2.
TEST_F(SettingsTest, SliderAndToggleChangesApplyOnceHoweverOftenThePanelOpened) {
    int volumeEvents = 0;
    sm->OnUpdateVolume.AddListener([&](float) { ++volumeEvents; });
    SaveManager::SetSFXVolume(0.3f);  // the effects slider opens at 0.5
    panel->SetActive(true);
    Reopen();
    Reopen();

    // Moves from 0.5 to 1.0, a real change, and stores 1.0 * 0.6 = 0.6. The music slider below
    // stores 0.5 * 0.3 = 0.15.
    sfx->SetValue(1.0f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("SFXVal"), 0.6f);
    EXPECT_FLOAT_EQ(effects->volume, 0.6f);
    EXPECT_EQ(settings->SFXText->text, "100%");
    music->SetValue(0.5f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("MusicVal"), 0.15f);
    EXPECT_FLOAT_EQ(sm->_BGAudioSource->volume, 0.15f);
    EXPECT_EQ(settings->MusicText->text, "50%");
    EXPECT_EQ(volumeEvents, 2) << "one sound-manager call per change";

    haptic->SetIsOn(false);
    // The default of -1 tells a stored 0 apart from a key that was not written at all.
    EXPECT_EQ(Prefs::GetInt("HapticPrefEnabled", -1), 0);
    haptic->SetIsOn(true);
    EXPECT_EQ(Prefs::GetInt("HapticPrefEnabled", -1), 1);

    // A closed panel no longer listens.
    panel->SetActive(false);
    // The checks below expect the values from before the panel closed: 0.6 for effects, haptics
    // on, and still two events.
    sfx->SetValue(0.25f);
    haptic->SetIsOn(false);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("SFXVal"), 0.6f);
    EXPECT_EQ(Prefs::GetInt("HapticPrefEnabled", -1), 1);
    EXPECT_EQ(volumeEvents, 2);
}

TEST_F(SettingsTest, PrivacyButtonClicksAndOpensTheShippedAddressWithdrawOnlyClicks) {
    // This program exits successfully without doing anything, so no browser starts, yet the log
    // still shows which address was handed over.
    Application::SetURLOpener({"/bin/true"});
    panel->SetActive(true);
    LogCapture log;
    int before = Clicks();
    settings->PrivacyPolicyBtnClick();
    EXPECT_EQ(Clicks() - before, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Application: opening https://skyclimb.example/privacy with /bin/true"));
    before = Clicks();
    // Otherwise the line logged for the privacy button would still be there and break the check
    // that withdrawing opens nothing.
    log.Clear();
    settings->WithdrawnBtnClick();
    EXPECT_EQ(Clicks() - before, 1);
    EXPECT_FALSE(log.Contains("Application: opening", true));
}

TEST_F(WidgetTest, BuildSettingsComeFromTheShippedAssetAndFallBackToDefaults) {
    const game::BuildSettings& shipped = game::BuildSettings::Get();
    EXPECT_TRUE(Application::IsOpenableURL(shipped.privacyPolicyUrl)) << shipped.privacyPolicyUrl;
    EXPECT_TRUE(Application::IsOpenableURL(shipped.storeListingUrl)) << shipped.storeListingUrl;
    EXPECT_NE(shipped.privacyPolicyUrl, shipped.storeListingUrl);
    // Compares addresses: the settings in use are the very object the asset database holds, not a
    // copy.
    EXPECT_EQ(AssetDatabase::Get().FindLoaded("BuildSettings"), &shipped);

    // A folder searched first that has no usable file: the built-in defaults.
    namespace fs = std::filesystem;
    // Two ways for the lookup to fail: a single file whose content is a Material, and two files
    // with the same name in different folders, where the name alone cannot pick one.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        LogLevel level;
        const char* line;
    } cases[] = {
        {"of another type", {"BuildSettings.asset.json"}, LogLevel::Error, "KX >> BuildSettings asset unusable: it is a Material"},
        {"none to tell apart", {"a/BuildSettings.asset.json", "b/BuildSettings.asset.json"}, LogLevel::Warning,
         "KX >> No BuildSettings asset (the name 'BuildSettings' fits several files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/buildsettingsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        for (const std::string& f : c.files) {
            fs::path p = fs::path(tmpl) / f;
            fs::create_directories(p.parent_path());
            // The temporary stream closes at the end of this statement, so the content is written
            // out before the lookup reads it.
            std::ofstream(p) << R"({ "type": "Material", "shader": "Standard" })";
        }
        // Assigning alone would build the new engine while the old one still exists; the reset
        // keeps the two from overlapping.
        engine.reset();
        engine = std::make_unique<Engine>();
        AssetDatabase::Get().AddFolder(tmpl);
        LogCapture log;
        // Both the extra folder and the log capture must be in place by now, because this call
        // does the lookup and reports its failure.
        const game::BuildSettings& fallback = game::BuildSettings::Get();
        EXPECT_EQ(&fallback, &game::BuildSettings::Defaults());
        EXPECT_EQ(fallback.privacyPolicyUrl, game::BuildSettings::DefaultPrivacyPolicyUrl);
        EXPECT_TRUE(log.Contains(c.level, c.line, true));
        fs::remove_all(tmpl);
    }
}

// ---------------------------------------------------------------- main menu

TEST_F(WidgetTest, MainMenuHidesTheLoadingScreenAtOnceAndShowsOrHidesPanels) {
    MakeCanvas();
    Frame();
    ASSERT_TRUE(splash->ActiveSelf());
    auto* menu = Make("Menu")->AddComponent<game::MainMenuHandler>();
    Frame();
    Frame();
    EXPECT_FALSE(splash->ActiveSelf());

    // OpenPanelAt finds its target by path, so these two names and the parent link below must
    // match "Canvas/Shop".
    GameObject* shop = Make("Canvas");
    GameObject* panel = Make("Shop");
    panel->transform->SetParent(shop->transform, false);
    panel->SetActive(false);
    // The steps share one panel and run in order, so "shown" is the state left after each press.
    // The last two expect false because the fourth step closed the panel and a missing target
    // changes nothing.
    struct Step {
        std::function<void()> press;
        bool shown;
    } steps[] = {
        {[&] { menu->OpenPanel(panel); }, true},
        {[&] { menu->ClosePanel(panel); }, false},
        {[&] { menu->OpenPanelAt("Canvas/Shop"); }, true},  // the form a scene file binds
        {[&] { menu->ClosePanelAt("Canvas/Shop"); }, false},
        {[&] { menu->OpenPanel(nullptr); }, false},          // no panel: only the click
        {[&] { menu->OpenPanelAt("Canvas/Nothing"); }, false},
    };
    for (auto& s : steps) {
        int before = Clicks();
        s.press();
        EXPECT_EQ(panel->ActiveSelf(), s.shown);
        EXPECT_EQ(Clicks() - before, 1);
    }
}

TEST_F(WidgetTest, PlayOnAMissingSceneIndexLogsTheEnginesErrorAndLeavesTheMenuUsable) {
    MakeCanvas();
    auto* menu = Make("Menu")->AddComponent<game::MainMenuHandler>();
    Run(0.1f);
    // The expected log text depends on this count: with two scenes the valid indexes are 0 and 1,
    // so index 2 is the first one missing.
    ASSERT_EQ(SceneManager::SceneCountInBuildSettings(), 2);
    Scene* before = SceneManager::GetActiveScene();
    LogCapture log;
    int clicks = Clicks();
    menu->PlayBtnClick();
    EXPECT_EQ(Clicks() - clicks, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Scene with build index 2 is not in the build list (2 scenes)"));
    // The menu has to survive for a while after the failed load, not just on the frame of the
    // press.
    Run(3.5f);
    EXPECT_EQ(SceneManager::GetActiveScene(), before);
    EXPECT_TRUE(game::MainMenuHandler::Instance() == menu);
    EXPECT_FALSE(splash->ActiveSelf()) << "the loading screen must not stay up over the menu";
}

// ---------------------------------------------------------------- rate us

namespace {
// Adds a hidden rate-us panel and its trigger to a running game. The base set-up has to come
// first, since it provides the UI and game controllers used here.
class RateUsTest : public GameplayTest {
protected:
    game::RateUsHandler* rate = nullptr;
    void SetUp() override {
        GameplayTest::SetUp();
        ui->RateusPanel = Make("RateUs");
        ui->RateusPanel->SetActive(false);
        rate = Make("RateUsTrigger")->AddComponent<game::RateUsHandler>();
        gc->StartGame();
        Frame();
    }
    // Calls the trigger's callback directly with the player's collider, so no physics step or
    // movement is needed.
    void Enter() { rate->OnTriggerEnter(gc->currentPlayer->GetComponent<Collider>()); }
    // True only when control is off and the body is fully constrained. A false result can mean
    // that just one of the two was lifted.
    bool Frozen() const {
        return !gc->player->CanControl &&
               gc->currentController->GetRigidbody()->Constraints() == RigidbodyConstraints::FreezeAll;
    }
    // What the panel's close button does.
    void ClosePanel() {
        ui->RateusPanel->SetActive(false);
        gc->MoveAgain();
    }
};
}  // namespace

TEST_F(RateUsTest, OffersThePanelOncePerLoadAndFreezesThePlayer) {
    GameObject* other = Make("Crate");
    // A foreign collider must not use up the one offer either, so Once has to stay false.
    rate->OnTriggerEnter(other->AddComponent<BoxCollider>());  // not the player: ignored
    EXPECT_FALSE(ui->RateusPanel->ActiveSelf());
    EXPECT_FALSE(rate->Once);

    Enter();
    EXPECT_TRUE(ui->RateusPanel->ActiveSelf());
    EXPECT_TRUE(Frozen());

    ClosePanel();  // closed without rating: "RateUsShown" stays unset
    ASSERT_FALSE(Frozen());
    // With the preference still unset, it is the handler's own Once flag that stops a second offer
    // here.
    Enter();
    EXPECT_FALSE(ui->RateusPanel->ActiveSelf());
    EXPECT_FALSE(Frozen());
}

TEST_F(RateUsTest, AfterItWasShownNothingHappensNotEvenAFreeze) {
    Prefs::SetInt("RateUsShown", 1);
    Enter();
    // The flag is set even though no panel was offered, so this entry counts as the one for this
    // load.
    EXPECT_TRUE(rate->Once);
    EXPECT_FALSE(ui->RateusPanel->ActiveSelf());
    EXPECT_FALSE(Frozen());
    // Checked separately because Frozen() is also false when control is off but the body is free.
    EXPECT_TRUE(gc->player->CanControl);
}
