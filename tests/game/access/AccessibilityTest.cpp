// Accessibility: the interface scale on every canvas, the subtitles' switch and size, the
// colour-blind look of hazard materials, and remapping on the controls screen.
#include "support/EngineFixture.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/environment/Subtitles.h"
#include "game/ui/Accessibility.h"
#include "game/ui/ControlsScreen.h"
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace engine;
using namespace game;

namespace {

// Exercises the accessibility settings and the controls screen through their static calls, then
// looks at the canvas, panel, material or bindings that should follow. Preferences and the
// interface scale are shared static state, so the fixture opens an in-memory store and sets the
// scale to 1 before a test, and puts the scale back after it. A scale change is checked straight
// after the setter, while effects carried by a component, such as subtitle size, stripes and panel
// fitting, are checked after Frame().
class AccessTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        ui::Canvas::SetInterfaceScale(1.0f);
    }
    // The store closes last, so preferences can still be read while the base teardown runs.
    void TearDown() override {
        ui::Canvas::SetInterfaceScale(1.0f);
        EngineTest::TearDown();
        Prefs::Close();
    }
};

}  // namespace

TEST_F(AccessTest, InterfaceScaleIsStoredClampedAndScalesEveryCanvas) {
    GameObject* go = Make("HUD");
    go->AddComponent<ui::RectTransform>();
    ui::Canvas* canvas = go->AddComponent<ui::Canvas>();
    const Vector2 screen(1920, 1080);
    EXPECT_FLOAT_EQ(canvas->ScaleFactorFor(screen), 1.0f);
    struct Case {
        float asked, stored;
    };
    // The stored range is 0.75 to 1.5: 0.5 is raised to 0.75 and 3.0 lowered to 1.5. NaN compares
    // false with everything, so it needs its own answer, 1.0. The last case sits exactly on the
    // lower bound and must pass unchanged.
    for (Case c : {Case{1.25f, 1.25f}, Case{0.5f, 0.75f}, Case{3.0f, 1.5f}, Case{NAN, 1.0f}, Case{0.75f, 0.75f}}) {
        Accessibility::SetUIScale(c.asked);
        EXPECT_FLOAT_EQ(Accessibility::UIScale(), c.stored) << c.asked;
        EXPECT_FLOAT_EQ(canvas->ScaleFactorFor(screen), c.stored) << c.asked;
        // Both sides of this screen are two thirds of 1920x1080, so matching by width or by height
        // gives the same factor: 1.25 becomes 1.25 * 2/3 = 0.833.
        EXPECT_FLOAT_EQ(canvas->ScaleFactorFor(Vector2(1280, 720)), c.stored * 1280.0f / 1920.0f) << c.asked;
    }
    // A scale written by hand out of range reads clamped; a new scene applies the stored one.
    Prefs::SetFloat(Accessibility::UIScaleKey, 9.0f);
    // The live scale goes back to 1 so that the 1.5 read below can only come from the component
    // clamping the stored 9. No frame runs in between, so adding the component must be enough.
    ui::Canvas::SetInterfaceScale(1.0f);
    Make("Settings")->AddComponent<AccessibilitySettings>();
    EXPECT_FLOAT_EQ(ui::Canvas::InterfaceScale(), 1.5f);
    canvas->scaleMode = ui::CanvasScaleMode::ConstantPixelSize;
    // The canvas's own factor and the interface scale multiply: 2.0 * 1.5 = 3.0.
    canvas->scaleFactor = 2.0f;
    EXPECT_FLOAT_EQ(canvas->ScaleFactorFor(screen), 3.0f) << "constant-size canvases grow too";
}

TEST_F(AccessTest, SubtitlesAreOnByDefaultAndFollowTheSwitchAndSize) {
    // Nothing has been stored yet, so these two reads give the defaults.
    EXPECT_TRUE(Accessibility::SubtitlesOn());
    EXPECT_FLOAT_EQ(Accessibility::SubtitleSize(), 1.0f);
    GameObject* subsGo = Make("Subtitles");
    Subtitles* subs = subsGo->AddComponent<Subtitles>();
    GameObject* panel = Make("SubtitlePanel");
    panel->AddComponent<ui::RectTransform>();
    subs->panel = panel;
    subs->quoteLines = {"Keep climbing!"};
    Make("Settings")->AddComponent<AccessibilitySettings>();
    Frame();
    subs->ShowQuote(0, 2.0f);
    Frame();
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(panel->transform->LocalScale(), Vector3(1, 1, 1));

    Accessibility::SetSubtitleSize(1.6f);
    Frame();
    // Only x and y grow; z stays at 1.
    EXPECT_EQ(panel->transform->LocalScale(), Vector3(1.6f, 1.6f, 1));
    Accessibility::SetSubtitleSize(5.0f);
    // The clamp shows in the getter at once, with no frame needed.
    EXPECT_FLOAT_EQ(Accessibility::SubtitleSize(), Accessibility::MaxSubtitleSize);

    Accessibility::SetSubtitlesOn(false);
    // The quote is asked for again after the switch goes off, so the check covers a new request as
    // well as the panel already open.
    subs->ShowQuote(0, 2.0f);
    Frame();
    EXPECT_FALSE(panel->ActiveSelf()) << "no subtitle shows while they are off";
    EXPECT_EQ(Prefs::GetInt(Accessibility::SubtitlesKey), 0);
}

TEST_F(AccessTest, ColourBlindLookStripesTheShippedHazardMaterialsAndTakesItBack) {
    auto* settings = Make("Settings")->AddComponent<AccessibilitySettings>();
    Ref<Material> hammer = AssetDatabase::Get().Load<Material>("HammerRed");
    ASSERT_TRUE(hammer);
    const Color red = hammer->color();
    // This may be null, so the restoring check at the end compares with the remembered pointer and
    // not with null.
    Texture* before = hammer->mainTexture();
    Frame();
    EXPECT_EQ(hammer->mainTexture(), before) << "off by default";

    Accessibility::SetColourBlindLook(true);
    Frame();
    Texture* stripes = hammer->mainTexture();
    ASSERT_NE(stripes, nullptr);
    EXPECT_NE(stripes, before);
    // Loading the texture by the name the component holds must give the very object on the
    // material, which ties the stripes to that setting and not just to some changed texture.
    EXPECT_EQ(AssetDatabase::Get().Load<Texture>(settings->stripeTexture).Get(), stripes);
    EXPECT_EQ(hammer->color(), red) << "the hazard keeps its colour: pattern as well as colour";
    for (const std::string& name : settings->hazardMaterials)
        EXPECT_EQ(AssetDatabase::Get().Load<Material>(name)->mainTexture(), stripes) << name;

    Accessibility::SetColourBlindLook(false);
    Frame();
    EXPECT_EQ(hammer->mainTexture(), before);
}

TEST_F(AccessTest, RemappingMovesAKeyOrButtonToTheActionAndSavesTheFile) {
    // A name ending in + or - stands for one direction of an axis, a plain name for a button. The
    // list is handed to each assignment, which takes the key away from the action that had it.
    const std::vector<std::string> actions = {"Vertical+", "Vertical-", "Horizontal-", "Horizontal+", "Jump", "Sprint"};
    InputBindings b = InputBindings::Defaults();
    EXPECT_EQ(ControlsScreen::KeyOf(b, "Jump"), "Space");
    EXPECT_EQ(ControlsScreen::KeyOf(b, "Vertical+"), "W");
    EXPECT_EQ(ControlsScreen::PadOf(b, "Horizontal-"), "DPadLeft");
    // An unknown action reads as "None", the same text an action without a key shows on the screen
    // in the next test.
    EXPECT_EQ(ControlsScreen::KeyOf(b, "NoSuchAction"), "None");

    // W for Jump: Jump's first key becomes W and W leaves Move forward, whose arrow stays.
    ASSERT_TRUE(ControlsScreen::AssignKey(b, "Jump", KeyCode::W, actions));
    EXPECT_EQ(b.FindButton("Jump")->keys, (std::vector<KeyCode>{KeyCode::W}));
    EXPECT_EQ(b.FindAxis("Vertical")->positiveKeys, (std::vector<KeyCode>{KeyCode::UpArrow}));
    // A direction of an axis: the other direction is left alone.
    ASSERT_TRUE(ControlsScreen::AssignKey(b, "Horizontal-", KeyCode::J, actions));
    EXPECT_EQ(b.FindAxis("Horizontal")->negativeKeys.front(), KeyCode::J);
    EXPECT_EQ(b.FindAxis("Horizontal")->positiveKeys.front(), KeyCode::D);
    ASSERT_TRUE(ControlsScreen::AssignPad(b, "Sprint", GamepadButton::A, actions));
    EXPECT_EQ(b.FindButton("Sprint")->gamepadButtons.front(), GamepadButton::A);
    // A was Jump's only pad button, so its list ends up empty; an action without a button is a
    // valid state.
    EXPECT_TRUE(b.FindButton("Jump")->gamepadButtons.empty()) << "A left Jump";
    EXPECT_FALSE(ControlsScreen::AssignKey(b, "NoSuchAction", KeyCode::K, actions));

    // The file written is read back to the same bindings, and the game answers the new key.
    std::string text = b.ToText(), error;
    InputBindings back;
    // Defaults are passed in as the base, yet Jump's emptied pad list must not be filled from them
    // again, or the two texts would differ.
    ASSERT_TRUE(InputBindings::Parse(text, "test", InputBindings::Defaults(), back, error)) << error;
    EXPECT_EQ(back.ToText(), text);
    const std::string path = (std::filesystem::temp_directory_path() / "skyclimb-controls-test.json").string();
    ControlsScreen::SetBindingsFile(path);
    // SaveBindings takes no bindings, it writes the live ones, so b has to be installed first.
    Input::SetBindings(b);
    ASSERT_TRUE(ControlsScreen::SaveBindings());
    ControlsScreen::SetBindingsFile("");
    // Live bindings are reset before the load, so W answering as Jump can only come from the file.
    Input::ResetBindings();
    ASSERT_TRUE(Input::LoadBindings(path));
    Input::InjectKey(KeyCode::W, true);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);
    std::filesystem::remove(path);
}

TEST_F(AccessTest, ControlsScreenListensForTheNextKeyAndEscapeKeepsTheOld) {
    const std::string path = (std::filesystem::temp_directory_path() / "skyclimb-controls-screen.json").string();
    // A file left by an interrupted run would break the check below that cancelling writes
    // nothing.
    std::filesystem::remove(path);
    ControlsScreen::SetBindingsFile(path);
    GameObject* go = Make("Controls");
    auto* screen = go->AddComponent<ControlsScreen>();
    // The same index serves actions, keyTexts and ListenKey: 0 is Jump and 1 is Sprint.
    screen->actions = {"Jump", "Sprint"};
    for (int i = 0; i < 2; ++i) {
        GameObject* t = Make("Key" + std::to_string(i));
        t->AddComponent<ui::RectTransform>();
        screen->keyTexts.emplace_back(t->AddComponent<ui::Text>());
    }
    // The component was added to an active object while its lists were still empty. Switching the
    // object off and on enables it again with both lists filled.
    go->SetActive(false);
    go->SetActive(true);
    Frame();
    EXPECT_EQ(screen->keyTexts[0]->text, "Space");

    screen->ListenKey(0);
    EXPECT_EQ(screen->keyTexts[0]->text, "...");
    Input::InjectKey(KeyCode::Escape, true);
    Frame();
    EXPECT_FALSE(screen->Listening());
    EXPECT_EQ(screen->keyTexts[0]->text, "Space");
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing changed, nothing written";
    // The release gets a frame of its own, so Escape is no longer down when the second listen
    // begins.
    Input::InjectKey(KeyCode::Escape, false);
    Frame();

    screen->ListenKey(1);
    Input::InjectKey(KeyCode::Space, true);
    Frame();
    EXPECT_EQ(screen->keyTexts[1]->text, "Space");
    EXPECT_EQ(screen->keyTexts[0]->text, "None") << "Space left Jump for Sprint";
    EXPECT_TRUE(std::filesystem::exists(path));
    screen->ResetDefaults();
    EXPECT_EQ(screen->keyTexts[0]->text, "Space");
    ControlsScreen::SetBindingsFile("");
    std::filesystem::remove(path);
}

TEST_F(AccessTest, PopUpsTooLargeForTheScaledScreenShrinkToFitWithTheirBackdropFull) {
    // At scale 1 this screen has a factor of 2/3, which makes the canvas 1920x1080 units.
    Input::SetScreenSize(1280, 720);
    GameObject* hud = Make("HUD");
    hud->AddComponent<ui::RectTransform>();
    hud->AddComponent<ui::Canvas>();
    auto* settings = hud->AddComponent<AccessibilitySettings>();
    auto child = [](GameObject* parent, const std::string& name, Vector2 size, Vector2 pos = Vector2(0.0f),
                    Vector2 anchor = Vector2(0.5f)) {
        GameObject* go = GameObject::Create(name);
        go->transform->SetParent(parent->transform, false);
        auto* r = go->AddComponent<ui::RectTransform>();
        r->sizeDelta = size;
        r->anchoredPosition = pos;
        // With both anchors on one point, sizeDelta is the whole size. The backdrop spreads its
        // anchors instead and so fills its parent with a size of zero.
        r->anchorMin = r->anchorMax = anchor;
        return go;
    };
    GameObject* panel = child(hud, "DailyPanel", Vector2(0.0f));
    GameObject* backdrop = child(panel, "Backdrop", Vector2(0.0f));
    auto* backdropRect = backdrop->GetComponent<ui::RectTransform>();
    backdropRect->anchorMin = Vector2(0.0f);  // over the whole screen, as the panels' backdrops are
    backdropRect->anchorMax = Vector2(1.0f);
    GameObject* window = child(panel, "Window", Vector2(1300, 900), Vector2(0, -20));
    // The 71 is half the header's height, 65, plus its offset of 6 above the window's top edge.
    child(window, "Header", Vector2(760, 130), Vector2(0, 6), Vector2(0.5f, 1.0f));  // sticks out 71 above
    Frame();
    // Half the canvas height less the margin is 540 - 8 = 532, more than the 501 the header
    // reaches, so nothing shrinks.
    EXPECT_FLOAT_EQ(settings->FitPanel(panel), 1.0f) << "at 100 % the 1080-high canvas holds it";

    Accessibility::SetUIScale(1.5f);  // the canvas is 1280 x 720 units now
    Frame();  // laid out at the new scale
    // Fitting needs the rectangles of the new layout, so its result is read one frame later.
    Frame();
    const float fit = panel->transform->LocalScale().x;
    // Top of the header: -20 + 450 + 71 = 501 from the centre; 360 - 8 of room.
    EXPECT_NEAR(fit, 352.0f / 501.0f, 1e-3f);
    // The backdrop is a child of the shrunken panel, so it takes the inverse scale, about 1.42
    // against 0.70, and the product stays 1.
    EXPECT_NEAR(backdrop->transform->LocalScale().x * fit, 1.0f, 1e-5f) << "the backdrop still covers the screen";
    // A backdrop over part of the screen (the daily panel's leaves the play button free)
    // shrinks with its window instead of growing over what it leaves free.
    backdropRect->anchorMin = Vector2(0.0f, 0.27f);
    Frame();
    EXPECT_FLOAT_EQ(backdrop->transform->LocalScale().x, 1.0f);
    backdropRect->anchorMin = Vector2(0.0f);
    Accessibility::SetUIScale(1.0f);
    Frame();
    Frame();
    // The panel grows back to full size, so a shrink from an earlier frame must not limit the next
    // fit.
    EXPECT_FLOAT_EQ(panel->transform->LocalScale().x, 1.0f);
}
