// Panel pop-in and pop-out, the star cycle and the toggle widget, on real time.
#include "WidgetsFixture.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/serialize/Json.h"
#include "engine/serialize/ObjectReader.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "engine/application/Application.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "game/ui/GrayscaleEffect.h"
#include "game/ui/GrayscaleToggle.h"
#include "game/ui/RateUsHandler.h"
#include "game/ui/MainMenuHandler.h"
#include "game/ui/SettingsPanelHandler.h"
#include "game/ui/StarsAnimate.h"
#include "game/ui/ToggleSelect.h"
#include "game/ui/UIPanelAnimation.h"

using namespace engine;
using game::UIPanelAnimation;

namespace {
// Drives panels, stars and toggles through timed runs and checks scale, visibility and events at
// chosen moments. The panel tests share one inactive panel whose content grows when it is
// activated and shrinks on ShowDisableAnimation, after which the panel hides itself. Game time is
// often set to zero first, so an animation that still moves must be running on real time. Later
// tests bind the same widgets from scene text and run them with nothing wired at all. The run
// lengths are chosen to land inside or just past an animation, so changing a duration means
// changing them too.
class PanelTest : public WidgetTest {
protected:
    GameObject *panel = nullptr, *content = nullptr, *bg = nullptr;
    UIPanelAnimation* anim = nullptr;
    int enableActions = 0, disableActions = 0;
    // Starts at -1, a value no check expects, so an action that did not run cannot pass for one
    // that saw a running or paused game.
    float timeScaleAtDisableActions = -1;
    void SetUp() override {
        WidgetTest::SetUp();
        panel = Make("Panel");
        // Closed until a test opens it, so the target, backdrop and listeners are in place before
        // the pop-in starts.
        panel->SetActive(false);
        anim = panel->AddComponent<UIPanelAnimation>();
        content = Make("Content");
        content->transform->SetParent(panel->transform, false);
        bg = Make("Backdrop");
        bg->SetActive(false);
        anim->BG = bg;
        anim->animatableObject = ui::RectTransform::Of(content);
        // Linear easing makes the scale proportional to elapsed time, so the halfway value can be
        // worked out by hand.
        anim->animEase = Ease::Linear;
        anim->OnEnableActions.AddListener([this] { ++enableActions; });
        anim->OnDisableActions.AddListener([this] {
            ++disableActions;
            // Recorded inside the action, because by the time the close call returns nobody could
            // tell whether the game resumed before or after the actions ran.
            timeScaleAtDisableActions = Time::TimeScale();
        });
    }
    // Reads one axis only; the pop-in test compares the full vector once to show that the scale is
    // uniform.
    float Scale() const { return content->transform->LocalScale().x; }
};
}  // namespace

TEST_F(PanelTest, PopInRunsOnRealTimeWhileThePauseHoldsGameTime) {
    anim->endVal = 0.8f;
    Time::SetTimeScale(0.0f);
    panel->SetActive(true);
    // The fixture leaves this reference unset, so the component must have filled in its own
    // object.
    EXPECT_EQ(anim->objectToDisable.Get(), panel);
    EXPECT_TRUE(bg->ActiveSelf());
    EXPECT_EQ(enableActions, 1);
    // Zero straight after activation, before any frame has run, so the content does not flash at
    // full size.
    EXPECT_FLOAT_EQ(Scale(), 0.0f);
    Run(0.3f);
    // 0.3 s gives 0.4, half of the end value 0.8, so the whole pop-in takes about 0.6 s. The next
    // run brings the total to 0.65 s, just past the end.
    EXPECT_NEAR(Scale(), 0.4f, 0.03f);  // halfway, linear
    Run(0.35f);
    EXPECT_FLOAT_EQ(Scale(), 0.8f);
    EXPECT_EQ(content->transform->LocalScale(), Vector3(0.8f));
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.0f) << "opening a panel does not resume the game";
}

TEST_F(PanelTest, ClosingWhilePausedResumesFirstThenShrinksAndHidesAfterAFifthOfASecond) {
    // The pass with the overlay comes first; the second destroys it, so that resuming has to work
    // without its help.
    for (bool withCanvas : {true, false}) {
        SCOPED_TRACE(withCanvas ? "through the overlay" : "no overlay");
        if (withCanvas) MakeCanvas();
        else if (nc) Object::DestroyImmediate(nc->gameObject);
        panel->SetActive(true);
        // Longer than the pop-in, so the shrink starts from full size.
        Run(0.7f);
        Time::SetTimeScale(0.0f);
        // The counter carries over from the first pass, so it is cleared to count this close
        // alone.
        disableActions = 0;
        anim->ShowDisableAnimation();
        EXPECT_EQ(disableActions, 1);
        EXPECT_FLOAT_EQ(timeScaleAtDisableActions, 1.0f);
        Run(0.1f);
        EXPECT_TRUE(panel->ActiveSelf());
        EXPECT_GT(Scale(), 0.0f);
        EXPECT_LT(Scale(), 1.0f);
        // 0.1 + 0.12 = 0.22 s since the close, just past the 0.2 s pop-out.
        Run(0.12f);
        EXPECT_FALSE(panel->ActiveSelf());
        EXPECT_FLOAT_EQ(Scale(), 0.0f);
    }
}

// The second close comes 0.1 s after the first. After another 0.15 s the first would be at 0.25 s
// and finished, but the restarted one is only at 0.15 of its 0.2 s. The last 0.1 s takes it past
// the end.
TEST_F(PanelTest, ASecondCloseRestartsThePopOutInsteadOfStacking) {
    panel->SetActive(true);
    Run(0.7f);
    anim->ShowDisableAnimation();
    Run(0.1f);
    anim->ShowDisableAnimation();
    Run(0.15f);  // the first pop-out would have hidden the panel by now
    EXPECT_TRUE(panel->ActiveSelf());
    Run(0.1f);
    EXPECT_FALSE(panel->ActiveSelf());

    // Shown again at once: the pop-in starts over from nothing.
    panel->SetActive(true);
    EXPECT_FLOAT_EQ(Scale(), 0.0f);
    // Also long enough to show that no leftover pop-out hides the reopened panel.
    Run(0.65f);
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
    EXPECT_TRUE(panel->ActiveSelf());
}

TEST_F(WidgetTest, StarsLightInTurnEveryHalfSecondOfRealTime) {
    GameObject* row = Make("Stars");
    row->SetActive(false);
    auto* stars = row->AddComponent<game::StarsAnimate>();
    std::vector<GameObject*> s;
    for (int i = 0; i < 3; ++i) {
        s.push_back(Make("Star" + std::to_string(i)));
        s.back()->SetActive(false);  // as the scene has them
        stars->stars.emplace_back(s.back());
    }
    // Gives the index of the lit star only when exactly one is active. None or several give -1, so
    // an overlap between two stars fails the check as well.
    auto lit = [&] {
        int which = -1, count = 0;
        for (int i = 0; i < 3; ++i)
            if (s[i]->ActiveSelf()) which = i, ++count;
        return count == 1 ? which : -1;
    };
    Time::SetTimeScale(0.0f);
    row->SetActive(true);
    const int expected[] = {0, 1, 2, 0};
    // Samples are taken 0.15 s after each star lights up. Every pass of the loop runs 0.2 + 0.3 =
    // 0.5 s, one full step, which keeps that offset the same.
    Run(0.15f);
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        const int now = expected[step];
        EXPECT_EQ(lit(), now);
        const float grown = s[now]->transform->LocalScale().x;
        EXPECT_GT(grown, 0.2f);
        EXPECT_LT(grown, 0.95f);  // 0.15 s into its 0.3 s growth
        // (now + 2) % 3 is the star before this one, wrapping from 0 to 2. On the first step that
        // star has not been lit yet, so its scale must have been cleared at the start.
        EXPECT_FLOAT_EQ(s[(now + 2) % 3]->transform->LocalScale().x, 0.0f);
        Run(0.2f);
        EXPECT_FLOAT_EQ(s[now]->transform->LocalScale().x, 1.0f);
        Run(0.3f);
    }
    // Switched off, the cycle stops where it is and later goes on from the next star.
    row->SetActive(false);  // at 2.15 s: star 1 lit at 2 s
    // The index already points at the star to light next, so it is 2 while star 1 is showing.
    EXPECT_EQ(stars->starIndex, 2);
    // Two full steps' worth of time, during which a cycle that kept running would have moved on.
    Run(1.0f);
    EXPECT_EQ(lit(), 1);
    row->SetActive(true);
    // Lit during activation itself, with no frame in between; the index then wraps from 2 to 0.
    EXPECT_EQ(lit(), 2);
    EXPECT_EQ(stars->starIndex, 0);
}

TEST_F(WidgetTest, ToggleWidgetStartsSilentAndClicksOnlyWhenSwitchedOn) {
    GameObject* go = Make("Toggle");
    go->SetActive(false);
    auto* toggle = go->AddComponent<ui::Toggle>();
    // Sets the starting state without raising the change event, so any click counted later comes
    // from the widget.
    toggle->SetIsOnWithoutNotify(false);
    auto* animator = go->AddComponent<Animator>();
    AnimatorController controller;
    controller.AddBool("Selected", true);  // starts true: the widget must clear it
    controller.AddState("Idle", 1.0f, true);
    animator->SetController(controller);
    auto* widget = go->AddComponent<game::ToggleSelect>();
    widget->showAnimation = true;
    GameObject* tick = Make("Tick");
    widget->objectToEnable = tick;
    go->SetActive(true);
    // Counted across the first frame, because bringing the widget in line with a toggle that
    // starts off must not sound like a press.
    int before = Clicks();
    Frame();  // start
    EXPECT_EQ(Clicks() - before, 0);
    EXPECT_FALSE(tick->ActiveSelf());
    EXPECT_FALSE(animator->GetBool("Selected"));

    before = Clicks();
    toggle->SetIsOn(true);
    EXPECT_EQ(Clicks() - before, 1);
    EXPECT_TRUE(tick->ActiveSelf());
    EXPECT_TRUE(animator->GetBool("Selected"));

    before = Clicks();
    toggle->SetIsOn(false);
    EXPECT_EQ(Clicks() - before, 0);
    EXPECT_FALSE(tick->ActiveSelf());
    EXPECT_FALSE(animator->GetBool("Selected"));

    // Without the animation flag the animator is left alone.
    widget->showAnimation = false;
    toggle->SetIsOn(true);
    EXPECT_TRUE(tick->ActiveSelf());
    // The toggle is on now, so a write to the animator would have made this true; it keeps the
    // false from the step before.
    EXPECT_FALSE(animator->GetBool("Selected"));
}

// Buttons and panel events wired in a scene file reach the operations by name.
TEST_F(WidgetTest, SceneFilesBindButtonsAndPanelEventsToTheWidgets) {
    // Several entries name objects that come later in the text, such as "Stars" pointing to "Star"
    // and "Others" to "Toggle", so references must resolve regardless of order. Each binding gives
    // a target, a component, a method and, where needed, an argument.
    const char* text = R"({ "objects": [
      { "id": "Menu", "components": [ { "type": "MainMenuHandler" } ] },
      { "id": "Camera", "components": [ { "type": "GrayscaleEffect", "grayscaleMaterial": "@Grayscale" } ] },
      { "id": "Stars", "active": false, "components": [ { "type": "StarsAnimate", "stars": ["Star"] } ] },
      { "id": "Star", "active": false },
      { "id": "Canvas", "children": [
        { "id": "Settings", "active": false, "components": [
          { "type": "SettingsPanelHandler" },
          { "type": "UIPanelAnimation", "animatableObject": "Settings/Content", "duration": 0.3,
            "OnEnableActions": [ { "target": "Camera", "component": "GrayscaleEffect", "method": "EnableGrayscale", "arg": true } ],
            "OnDisableActions": [ { "target": "Stars", "component": "StarsAnimate", "method": "StarsAnimation" } ] } ],
          "children": [ { "name": "Content", "components": [ { "type": "RectTransform" } ] } ] },
        { "id": "Open", "components": [ { "type": "Button", "onClick": [
          { "target": "Menu", "component": "MainMenuHandler", "method": "OpenPanelAt", "arg": "Canvas/Settings" } ] } ] },
        { "id": "Close", "components": [ { "type": "Button", "onClick": [
          { "target": "Settings", "component": "UIPanelAnimation", "method": "ShowDisableAnimation" } ] } ] },
        { "id": "Others", "components": [ { "type": "Button", "onClick": [
          { "target": "Settings", "component": "SettingsPanelHandler", "method": "WithdrawnBtnClick" },
          { "target": "Settings", "component": "SettingsPanelHandler", "method": "UpdateHaptic" },
          { "target": "Settings", "component": "UIPanelAnimation", "method": "ShowEnableAnimation" },
          { "target": "Toggle", "component": "ToggleSelect", "method": "ToggleValueChanged" },
          { "target": "Camera", "component": "GrayscaleEffect", "method": "EnableGrayscale", "arg": false } ] } ] },
        { "id": "Toggle", "components": [ { "type": "Toggle" }, { "type": "ToggleSelect" } ] } ] } ] })";
    ReadResult r = ReadObjects(ParseJson(text, "menu.scene.json"), "menu.scene.json", engine->ActiveScene());
    ASSERT_TRUE(r.Ok()) << r.error;
    // Awakened only once everything has been read, when objects can already refer to each other.
    for (GameObject* root : r.roots) engine->Awaken(root);
    Frame();
    // Looks among the roots first and then under root 4, which is Canvas (Menu 0, Camera 1, Stars
    // 2, Star 3). Adding a root before Canvas shifts that index.
    auto find = [&](const std::string& id) {
        for (GameObject* g : r.roots)
            if (g->name == id) return g;
        return r.roots[4]->transform->Find(id)->gameObject;
    };
    GameObject* settings = find("Settings");
    auto* effect = find("Camera")->GetComponent<game::GrayscaleEffect>();
    ASSERT_TRUE(effect->grayscaleMaterial);
    EXPECT_EQ(effect->grayscaleMaterial->shader, "Hidden/Grayscale");

    find("Open")->GetComponent<ui::Button>()->onClick.Invoke();
    EXPECT_TRUE(settings->ActiveSelf());
    EXPECT_TRUE(effect->isEnabled) << "OnEnableActions ran";
    // Just past the 0.3 s duration set in the scene text.
    Run(0.35f);
    find("Close")->GetComponent<ui::Button>()->onClick.Invoke();
    // Stars itself is inactive, so this star was lit by the bound call and not by a running cycle.
    EXPECT_TRUE(find("Star")->ActiveSelf()) << "OnDisableActions ran";
    Run(0.25f);
    EXPECT_FALSE(settings->ActiveSelf());
    // Five bindings hang on this button, and switching the effect off is the last, so the check
    // below also shows that the earlier ones did not stop the chain. The panel is closed by now,
    // so its methods are called on an inactive object.
    find("Others")->GetComponent<ui::Button>()->onClick.Invoke();
    EXPECT_FALSE(effect->isEnabled);
}

namespace {
// No sound manager, no overlay, no UI or game controller, no references set.
class BareWidgetTest : public EngineTest {
protected:
    // An in-memory store starts empty, which the -1 check in the test below depends on.
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
    }
    void TearDown() override {
        Application::ResetSettings();
        EngineTest::TearDown();
        // Closed last, so preferences are still open while the engine shuts down.
        Prefs::Close();
    }
};
}  // namespace

TEST_F(BareWidgetTest, WidgetsWithNothingWiredDoNothingAndNeverFail) {
    Application::SetURLOpener({"/bin/true"});
    GameObject* go = Make("Everything");
    // All the widgets sit on one object without references to each other; sharing the object must
    // not be taken as wiring.
    auto* settings = go->AddComponent<game::SettingsPanelHandler>();
    auto* menu = go->AddComponent<game::MainMenuHandler>();
    auto* anim = go->AddComponent<UIPanelAnimation>();
    auto* stars = go->AddComponent<game::StarsAnimate>();
    auto* widget = go->AddComponent<game::ToggleSelect>();
    auto* effect = go->AddComponent<game::GrayscaleEffect>();
    go->AddComponent<game::GrayscaleToggle>();
    auto* rate = go->AddComponent<game::RateUsHandler>();
    Run(0.1f);
    settings->UpdateHaptic();
    settings->PrivacyPolicyBtnClick();
    settings->WithdrawnBtnClick();
    menu->PlayBtnClick();
    menu->OpenPanel(nullptr);
    menu->ClosePanelAt("");
    anim->ShowEnableAnimation();
    // Called with an empty list first and then with one null entry, so neither wrapping the index
    // nor lighting a star may assume a usable star.
    stars->StarsAnimation();
    stars->stars.emplace_back(nullptr);  // a dangling entry
    stars->StarsAnimation();
    widget->ToggleValueChanged();
    effect->EnableGrayscale(true);
    rate->OnTriggerEnter(nullptr);
    rate->OnTriggerEnter(Make("Crate")->AddComponent<BoxCollider>());
    Input::InjectKey(KeyCode::G, true);
    Run(0.5f);
    // Neither the null collider nor the crate counts as the player, so the offer is still unused.
    EXPECT_FALSE(rate->Once);
    EXPECT_EQ(Prefs::GetInt("HapticPrefEnabled", -1), -1) << "no toggle: nothing stored";

    // Paused by hand, so the 1.0 expected below can only come from the close call.
    Time::SetTimeScale(0.0f);
    anim->ShowDisableAnimation();  // no overlay: the engine's time scale is set directly
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_FALSE(go->ActiveSelf()) << "nothing to shrink: the panel closes at once";
}
