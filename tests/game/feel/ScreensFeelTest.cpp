// The shipped game scene as a desktop and a touch player meet it: Esc pauses and resumes
// through the HUD's buttons, the cursor is captured in play and free in menus and panels,
// the touch controls come with touch and go with the keyboard, a quick click on JUMP
// jumps, the stamina bar follows running, and the look settings are stored.
#include "support/EngineFixture.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Screen.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/ui/TouchControls.h"

using namespace engine;
using namespace game;

namespace {

class ScreensFeelTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        Prefs::SetInt("IsFirstTime", 1);
        Prefs::SetInt("IsFirstTimeLerp", 1);
        Screen::SetSize(1280, 720);
        TouchControls::SetTouchMode(false);
        SoundsSO::SynthesiseGameClips();
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
    }
    // The game scene on its main menu.
    void Menu() {
        ASSERT_TRUE(SceneManager::LoadScene(1));
        Frame();
        Run(0.5f);
    }
    void TearDown() override {
        Input::ClearInjected();
        Time::SetTimeScale(1.0f);
        EngineTest::TearDown();
        Prefs::Close();
    }
    // The game scene again, straight into play (as the menu's play button does).
    void Play() {
        Prefs::SetInt("IsGameplay", 1);
        ASSERT_TRUE(SceneManager::LoadScene(1));
        Frame();
        Run(1.5f);
        gc = GameController::Instance();
        ASSERT_NE(gc, nullptr);
        ASSERT_TRUE(gc->currentController);
    }
    GameObject* Hud(const std::string& path) {
        GameObject* root = engine->FindObject("HUD");
        Transform* t = root ? root->transform->Find(path) : nullptr;
        return t ? t->gameObject : nullptr;
    }
    bool Up(const std::string& path) {
        GameObject* go = Hud(path);
        return go && go->ActiveInHierarchy();
    }
    void Key(KeyCode k) {
        Input::InjectKey(k, true);
        Frame();
        Input::InjectKey(k, false);
        Frame();
    }
    static bool Captured() {
        return Input::GetCursorLockMode() == CursorLockMode::Locked && !Input::CursorVisible();
    }
    GameController* gc = nullptr;
};

}  // namespace

TEST_F(ScreensFeelTest, EscPausesAndResumesAndTheCursorIsCapturedOnlyInPlay) {
    Menu();
    EXPECT_FALSE(Captured()) << "captured over the main menu";
    Play();
    EXPECT_TRUE(Up("GameplayPanel"));
    EXPECT_TRUE(Captured()) << "not captured in play";

    Key(KeyCode::Escape);
    EXPECT_TRUE(Up("PausePanel")) << "Esc does not open the pause panel";
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    EXPECT_FALSE(Captured()) << "captured while paused";

    Key(KeyCode::Escape);
    EXPECT_EQ(Time::TimeScale(), 1.0f) << "Esc does not resume";
    Run(1.0f);
    EXPECT_FALSE(Up("PausePanel"));
    EXPECT_TRUE(Captured());

    // Alt held frees it for the HUD's buttons; let go, play has it again.
    Input::InjectKey(KeyCode::LeftAlt, true);
    Frame();
    EXPECT_FALSE(Captured()) << "Alt does not show the cursor";
    Input::InjectKey(KeyCode::LeftAlt, false);
    Frame();
    EXPECT_TRUE(Captured());

    // Over another panel Esc does nothing, and the cursor is free for it.
    Hud("SettingsPanel")->SetActive(true);
    Frame();
    EXPECT_FALSE(Captured());
    Key(KeyCode::Escape);
    EXPECT_FALSE(Up("PausePanel"));
    EXPECT_EQ(Time::TimeScale(), 1.0f);
}

TEST_F(ScreensFeelTest, TouchControlsComeWithTouchAndGoWithTheKeyboardAndAQuickClickJumps) {
    Play();
    EXPECT_FALSE(Up("GameplayPanel/Joystick"));
    EXPECT_FALSE(Up("GameplayPanel/JumpButton"));

    const Vector2 corner(5, 5);  // a touch on no control
    Input::InjectTouch(4, TouchPhase::Began, corner);
    Frame();
    Input::InjectTouch(4, TouchPhase::Ended, corner);
    Frame();
    EXPECT_TRUE(Up("GameplayPanel/Joystick"));
    EXPECT_TRUE(Up("GameplayPanel/JumpButton"));
    EXPECT_FALSE(Captured()) << "the cursor is taken from a touch player";

    // A mouse click on JUMP, pressed and let go within one frame, is a jump.
    ThirdPersonController* cc = gc->currentController.Get();
    const Vector2 at = Hud("GameplayPanel/JumpButton")->GetComponent<ui::RectTransform>()->ScreenCenter();
    Input::InjectMousePosition(at);
    Frame();
    Input::InjectMouseButton(0, true);
    Input::InjectMouseButton(0, false);
    Frame();
    EXPECT_TRUE(cc->isStartingJump || cc->isJumping) << "the click on JUMP did not jump";
    EXPECT_TRUE(Up("GameplayPanel/JumpButton")) << "a click on the controls hid them";
    Run(1.5f);

    Key(KeyCode::W);
    EXPECT_FALSE(Up("GameplayPanel/Joystick")) << "the keyboard leaves the touch controls up";
    EXPECT_FALSE(Up("GameplayPanel/JumpButton"));
    EXPECT_TRUE(Captured());
}

TEST_F(ScreensFeelTest, TheStaminaBarEmptiesWhileRunningAndSaysWhenRunningHasStopped) {
    Play();
    ThirdPersonController* cc = gc->currentController.Get();
    cc->currentStamina = cc->maxStamina * 0.5f;
    Frame();
    GameObject* fillObj = Hud("GameplayPanel/Stamina/Track/Fill");
    ASSERT_NE(fillObj, nullptr);
    auto* fill = fillObj->GetComponent<ui::Image>();
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(Up("GameplayPanel/Stamina"));
    EXPECT_NEAR(fill->fillAmount, 0.5f, 0.05f);
    EXPECT_FALSE(Up("GameplayPanel/Stamina/Label"));
    cc->ReduceStamina(cc->maxStamina);  // out of breath: walking until full
    Frame();
    EXPECT_TRUE(cc->StaminaEnd);
    EXPECT_NEAR(fill->fillAmount, 0.0f, 0.01f);
    EXPECT_TRUE(Up("GameplayPanel/Stamina/Label"));
    Run(8.0f);  // full again, and left alone
    EXPECT_FALSE(cc->StaminaEnd);
    EXPECT_FALSE(Up("GameplayPanel/Stamina"));
}

TEST_F(ScreensFeelTest, LookSettingsAreStoredAndTurnTheCamera) {
    Menu();
    Hud("SettingsPanel")->SetActive(true);
    Frame();
    auto* slider = Hud("SettingsPanel/Window/Look/Slider")->GetComponent<ui::Slider>();
    auto* invert = Hud("SettingsPanel/Window/InvertLook/Toggle")->GetComponent<ui::Toggle>();
    ASSERT_TRUE(slider && invert);
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f);
    EXPECT_FALSE(invert->IsOn());
    slider->SetValue(2.0f);
    invert->SetIsOn(true);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("LookSensitivity"), 2.0f);
    EXPECT_EQ(Prefs::GetInt("InvertLook"), 1);
    Hud("SettingsPanel")->SetActive(false);

    // The stick turns the orbit twice as fast, and up looks down.
    Play();
    ThirdPersonCamera* cam = ThirdPersonCamera::instance.Get();
    ASSERT_NE(cam, nullptr);
    auto turn = [&](const char* axis, float& angle) {
        const float before = angle;
        Input::InjectAxis(axis, 0.5f);
        Frame(1.0f / 60.0f);
        Input::InjectAxis(axis, 0.0f);
        return angle - before;
    };
    const float fast = turn("LookX", cam->mouseX);
    Prefs::SetFloat("LookSensitivity", 1.0f);
    const float normal = turn("LookX", cam->mouseX);
    EXPECT_NEAR(fast, 2 * normal, 0.1f * std::fabs(normal));
    cam->mouseY = 20;
    EXPECT_GT(turn("LookY", cam->mouseY), 0.0f) << "inverted: stick up looks down";
    Prefs::SetInt("InvertLook", 0);
    cam->mouseY = 20;
    EXPECT_LT(turn("LookY", cam->mouseY), 0.0f);
}
