// The input driver plays input the way the devices do: through the engine's queue, seen in
// the coming frame, released on its own schedule.
#include "AutomationFixture.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/automation/InputDriver.h"

using namespace engine;
using game::automation::InputDriver;

namespace {
// Plays keys, buttons, axes, taps and drags through one driver and reads them back from the
// engine's input state or from a real button's clicks. A call on the driver takes effect in the
// next step, where Tick advances the driver's schedule and Frame lets the engine apply it. The
// tests therefore count steps: one to see a press, another to see its release.
class InputDriverTest : public AutomationTest {
protected:
    // Hides the base fixture's Step, which would use a script runner that these tests never load.
    // Tick comes first so that whatever it queues is seen in the same step's frame.
    void Step() {
        driver.Tick();
        Frame();
    }
    InputDriver driver;
};
}  // namespace

TEST_F(InputDriverTest, PressesLastOneFrameAndHoldsLastUntilLetGo) {
    driver.PressKey(KeyCode::Space);
    driver.PressButton("Sprint");
    driver.Button("Interact", true);
    EXPECT_FALSE(Input::GetKey(KeyCode::Space)) << "queued, not applied yet";
    Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetButtonDown("Sprint"));
    EXPECT_TRUE(Input::GetButton("Interact"));
    Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_TRUE(Input::GetButtonUp("Sprint"));
    EXPECT_TRUE(Input::GetButton("Interact"));
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_TRUE(Input::GetButton("Interact"));
    driver.Button("Interact", false);
    Step();
    EXPECT_FALSE(Input::GetButton("Interact"));
}

// An axis held "for S" counts game time: a pause holds it longer in frames.
TEST_F(InputDriverTest, AnAxisIsLetGoAfterItsGameTime) {
    driver.Axis("Horizontal", 1.0f, 0.5f);
    Step();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
    Run(0.25f);
    Time::SetTimeScale(0.0f);
    // Sixty frames are a full second of real time, well past the quarter second left, so a hold
    // timed by the real clock would have ended here.
    for (int i = 0; i < 60; ++i) Step();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f) << "no game time passed";
    Time::SetTimeScale(1.0f);
    int frames = 0;
    while (Input::GetAxisRaw("Horizontal") != 0.0f && frames < 100) {
        Step();
        ++frames;
    }
    // 0.5 s less the 0.25 s already run leaves 15 frames at 60 a second.
    EXPECT_NEAR(frames, 15, 2) << "the remaining quarter second";
    driver.Axis("Vertical", -0.5f);
    Step();
    driver.ReleaseAll();
    Step();
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);
}

TEST_F(InputDriverTest, TapsClickAndDragsMoveAFingerToTheirEnd) {
    GameObject* canvas = Make("Canvas");
    canvas->AddComponent<ui::Canvas>();
    GameObject* go = Make("Button");
    go->transform->SetParent(canvas->transform, false);
    ui::RectTransform::Of(go)->sizeDelta = {300, 100};
    go->AddComponent<ui::Image>()->raycastTarget = true;
    int clicks = 0;
    go->AddComponent<ui::Button>()->onClick.AddListener([&] { ++clicks; });
    Frame();
    const Vector2 centre = ui::RectTransform::Of(go)->ScreenCenter();
    driver.Tap(centre);
    EXPECT_TRUE(driver.Busy());
    Step();
    EXPECT_EQ(clicks, 0) << "pressed, not yet released";
    Step();
    EXPECT_EQ(clicks, 1);
    driver.Tick();
    EXPECT_FALSE(driver.Busy());

    std::vector<Vector2> path;
    // The second argument is an offset, not an end point: {100, 100} plus {300, -60} ends at {400,
    // 40}, as checked below.
    driver.Drag({100, 100}, {300, -60}, 0.25f);
    for (int i = 0; i < 40 && driver.Busy(); ++i) {
        Step();
        for (const Touch& t : Input::Touches())
            if (t.fingerId == InputDriver::DragFinger) path.push_back(t.position);
    }
    EXPECT_FALSE(driver.Busy());
    // A quarter second gives about 15 frames, so ten samples prove gradual movement and not a
    // jump.
    ASSERT_GE(path.size(), 10u);
    EXPECT_EQ(path.front(), Vector2(100, 100));
    EXPECT_NEAR(path.back().x, 400, 1e-3);
    EXPECT_NEAR(path.back().y, 40, 1e-3);
    // Equal neighbours are allowed, since the finger may rest in place for a frame.
    for (size_t i = 1; i < path.size(); ++i) EXPECT_GE(path[i].x, path[i - 1].x);
    Step();
    for (const Touch& t : Input::Touches()) EXPECT_NE(t.fingerId, InputDriver::DragFinger) << "released";
}
