// Clicks, blocking, interactability, drags: buttons, sliders, toggles, the on-screen
// joystick and touch buttons.
#include "UiFixture.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/TouchButton.h"

using namespace engine;
using namespace engine::ui;

namespace {
// Builds small canvases of widgets, feeds them mouse and touch input, and reads back click counts,
// values, axes, named buttons and tints. kCentre is where a Box with offset {0, 0} on the canvas
// is centred, so most presses aim there. Input injected directly takes effect in the next Frame()
// call, while the results of MouseDown, MouseUp and Click are read straight after them. Buttons
// report through a Counter that their listener holds by reference.
const Vector2 kCentre{960, 540};

struct Counter {
    int clicks = 0;
};
}  // namespace

class PointerTest : public UiTest {
protected:
    // The listener keeps a reference to c, so the Counter must live as long as the button can
    // still be clicked; the tests hold both in the same scope. Box already supplies the Image, so
    // only the Button is added.
    Button* AddButton(GameObject* parent, Counter& c, Vector2 pos = {0, 0}, Vector2 size = {200, 80}) {
        GameObject* go = Box(parent, "Button", pos, size);
        auto* b = go->AddComponent<Button>();
        b->onClick.AddListener([&c] { c.clicks++; });
        return b;
    }
};

TEST_F(PointerTest, PressAndReleaseOnTheSameButtonIsOneClick) {
    GameObject* canvas = MakeCanvas();
    Counter c;
    Button* b = AddButton(canvas, c);
    Click(kCentre);
    EXPECT_EQ(c.clicks, 1);

    MouseDown(kCentre);
    EXPECT_TRUE(b->IsPressed());
    EXPECT_EQ(c.clicks, 1) << "no click before the release";
    // The default 200x80 button covers x 860 to 1060 and y 500 to 580, so a release at (1010, 560)
    // is off the press point but still a click.
    MouseUp(kCentre + Vector2(50, 20));  // still inside
    EXPECT_EQ(c.clicks, 2);

    MouseDown(kCentre);
    MouseUp({100, 100});  // released elsewhere
    EXPECT_EQ(c.clicks, 2);
    MouseDown({100, 100});
    MouseUp(kCentre);  // pressed elsewhere
    EXPECT_EQ(c.clicks, 2);
    Counter other;
    // This button covers x 1360 to 1560, clear of the first. The release lands in its middle, yet
    // neither button counts a click because neither saw both the press and the release.
    AddButton(canvas, other, {500, 0});
    MouseDown(kCentre);
    MouseUp(kCentre + Vector2(500, 0));  // released over another button
    EXPECT_EQ(c.clicks, 2);
    EXPECT_EQ(other.clicks, 0);

    // Touches click the same way; two fingers are two pointers.
    Input::InjectTouch(0, TouchPhase::Began, kCentre);
    // The second finger misses the button and lifts in the same frame as the first. Its miss must
    // not cancel the first finger's click, so the count rises by exactly one.
    Input::InjectTouch(1, TouchPhase::Began, {10, 10});
    Frame();
    Input::InjectTouch(1, TouchPhase::Ended, {10, 10});
    Input::InjectTouch(0, TouchPhase::Ended, kCentre);
    Frame();
    EXPECT_EQ(c.clicks, 3);
    // A cancelled touch is no click.
    Input::InjectTouch(2, TouchPhase::Began, kCentre);
    Frame();
    Input::InjectTouch(2, TouchPhase::Canceled, kCentre);
    Frame();
    EXPECT_EQ(c.clicks, 3);
}

TEST_F(PointerTest, HiddenDisabledOrCoveredButtonsTakeNoClick) {
    GameObject* canvas = MakeCanvas();
    Counter below, top;
    // Order matters: of two overlapping siblings, the one added later is hit first.
    AddButton(canvas, below);  // the button under the one on top
    Button* b = AddButton(canvas, top);

    b->gameObject->SetActive(false);  // hidden: the click goes to what is under it
    Click(kCentre);
    EXPECT_EQ(top.clicks, 0);
    EXPECT_EQ(below.clicks, 1);
    b->gameObject->SetActive(true);

    b->SetInteractable(false);  // not interactable: swallows the click, does nothing
    Click(kCentre);
    EXPECT_EQ(top.clicks, 0);
    EXPECT_EQ(below.clicks, 1);
    b->SetInteractable(true);

    // A panel over the button: an image with no handler swallows the click, even when
    // fully transparent; a panel that is not a raycast target lets it through.
    GameObject* panel = Box(canvas, "Panel", {0, 0}, {800, 600});
    auto* img = panel->GetComponent<Image>();
    img->color.a = 0;
    Click(kCentre);
    EXPECT_EQ(top.clicks, 0);
    img->raycastTarget = false;
    Click(kCentre);
    EXPECT_EQ(top.clicks, 1);
    // Switched back on so that the next click gets through because of the group alone.
    img->raycastTarget = true;

    // A canvas group: blocksRaycasts off lets clicks through the whole subtree;
    // interactable off locks the buttons under it.
    auto* group = panel->AddComponent<CanvasGroup>();
    group->blocksRaycasts = false;
    Click(kCentre);
    EXPECT_EQ(top.clicks, 2);
    // Takes the panel out of the way, so the next result depends only on the group on the button
    // itself.
    panel->SetActive(false);
    auto* topGroup = b->gameObject->AddComponent<CanvasGroup>();
    topGroup->interactable = false;
    Click(kCentre);
    EXPECT_EQ(top.clicks, 2);
    EXPECT_EQ(below.clicks, 1);
    // The button's own flag was set back to true above, so the false answer comes from its group.
    // The locked button still swallows the click, which is why the lower count stayed at 1.
    EXPECT_FALSE(b->IsInteractable());
}

TEST_F(PointerTest, HigherSortingOrderCanvasIsOnTop) {
    Counter low, high;
    // The high canvas is made first, so if creation order decided, the low one would win. Only
    // sortingOrder can explain the result.
    GameObject* c2 = MakeCanvas(5);
    GameObject* c1 = MakeCanvas(0);  // enabled later, but drawn below
    AddButton(c1, low);
    Button* hb = AddButton(c2, high);
    Click(kCentre);
    EXPECT_EQ(high.clicks, 1);
    EXPECT_EQ(low.clicks, 0);
    // HandlerAt names the component that would take the click, whereas Raycast, used below, names
    // the graphic that was hit.
    EXPECT_EQ(Ui().HandlerAt(kCentre), hb);
    // The order is changed on a live canvas and must count from the next click: -1 puts it under
    // the other canvas at 0, and 9 later lifts it back on top.
    c2->GetComponent<Canvas>()->sortingOrder = -1;
    Click(kCentre);
    EXPECT_EQ(low.clicks, 1);
    // A label inside a button reaches the button (the nearest handler above the target).
    GameObject* label = Box(hb->gameObject, "Label", {0, 0}, {50, 20});
    c2->GetComponent<Canvas>()->sortingOrder = 9;
    EXPECT_EQ(Ui().Raycast(kCentre), label->GetComponent<Image>());
    Click(kCentre);
    EXPECT_EQ(high.clicks, 2);
}

TEST_F(PointerTest, ClickHandlerThatHidesItsPanelStopsLaterEventsReachingIt) {
    GameObject* canvas = MakeCanvas();
    Counter c;
    Button* b = AddButton(canvas, c);
    // Deactivates the button while its own click event is still being raised. The second click
    // then finds nothing at that point, so the count stays at 1.
    b->onClick.AddListener([b] { b->gameObject->SetActive(false); });
    Click(kCentre);
    Click(kCentre);
    EXPECT_EQ(c.clicks, 1);
    EXPECT_EQ(Ui().Raycast(kCentre), nullptr);
}

TEST_F(PointerTest, SliderFollowsTheDragClampedAndRounded) {
    GameObject* canvas = MakeCanvas();
    GameObject* go = Box(canvas, "Slider", {0, 0}, {400, 40});  // x 760 .. 1160
    auto* s = go->AddComponent<Slider>();
    GameObject* fill = Widget(go, "Fill", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // Left out of raycasts, so a press on the fill lands on the slider's own graphic.
    fill->AddComponent<Image>()->raycastTarget = false;
    GameObject* handle = Widget(go, "Handle", {0, 0.5f}, {0, 0.5f}, {0, 0}, {20, 40});
    s->fillRect = RectTransform::Of(fill);
    s->handleRect = RectTransform::Of(handle);  // slide area: the slider itself
    std::vector<float> seen;
    s->onValueChanged.AddListener([&seen](float v) { seen.push_back(v); });

    // The press alone moves the value, before any drag: (860 - 760) / 400 = 0.25. The drag to x
    // 960 gives 0.5, and its change in y has no effect.
    MouseDown({860, 540});
    EXPECT_FLOAT_EQ(s->Value(), 0.25f);
    Input::InjectMousePosition({960, 560});
    Frame();
    EXPECT_FLOAT_EQ(s->Value(), 0.5f);
    Input::InjectMousePosition({5000, 540});  // far past the end
    Frame();
    EXPECT_FLOAT_EQ(s->Value(), 1.0f);
    Input::InjectMousePosition({0, 540});
    Frame();
    EXPECT_FLOAT_EQ(s->Value(), 0.0f);
    MouseUp({0, 540});
    // Four events for four distinct values: the release at the last position adds none.
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.5f, 1.0f, 0.0f}));
    Ui().Layout();
    // The handle is placed through its anchors, so value 0 puts anchorMin.x at the left end of the
    // slide area.
    EXPECT_FLOAT_EQ(RectTransform::Of(handle)->anchorMin.x, 0.0f);

    s->minValue = 0;
    s->maxValue = 10;
    s->wholeNumbers = true;
    seen.clear();
    // The position is 0.27 of the way along, which is 2.7 in a range of 0 to 10 and rounds to 3.
    // The move to 0.29 gives 2.9 and rounds to 3 again.
    MouseDown({760 + 0.27f * 400, 540});
    EXPECT_FLOAT_EQ(s->Value(), 3.0f);
    Input::InjectMousePosition({760 + 0.29f * 400, 540});  // still rounds to 3: no event
    Frame();
    MouseUp({760 + 0.29f * 400, 540});
    // Out of range, so it is clamped to 10. Setting from code raises the event just as a drag
    // does.
    s->SetValue(42);
    EXPECT_EQ(seen, (std::vector<float>{3.0f, 10.0f}));
    Ui().Layout();
    // The fill anchor holds the share of the range and not the value: 10 out of 10 is 1.
    EXPECT_FLOAT_EQ(RectTransform::Of(fill)->anchorMax.x, 1.0f);
    // Rounding still applies when the event is suppressed: 7.4 is stored as 7.
    s->SetValueWithoutNotify(7.4f);
    EXPECT_FLOAT_EQ(s->Value(), 7.0f);
    EXPECT_EQ(seen.size(), 2u);

    s->SetInteractable(false);
    // Pressing the left end would set the value to 0 if the slider were interactable, so staying
    // at 7 shows that the press was ignored.
    Click({760, 540});
    EXPECT_FLOAT_EQ(s->Value(), 7.0f);
}

TEST_F(PointerTest, ToggleFlipsOnClickAndRaisesItsEvent) {
    GameObject* canvas = MakeCanvas();
    GameObject* go = Box(canvas, "Toggle", {0, 0}, {60, 60});
    auto* t = go->AddComponent<Toggle>();
    GameObject* mark = Box(go, "Check", {0, 0}, {40, 40});
    // The mark covers the middle of the toggle, where the clicks land, so it is taken out of
    // raycasts.
    mark->GetComponent<Image>()->raycastTarget = false;
    t->graphic = mark->GetComponent<Image>();
    std::vector<bool> seen;
    t->onValueChanged.AddListener([&seen](bool on) { seen.push_back(on); });

    EXPECT_TRUE(t->IsOn());
    Click(kCentre);
    EXPECT_FALSE(t->IsOn());
    // The mark is hidden through rendererAlpha, and its object stays active.
    EXPECT_EQ(mark->GetComponent<Image>()->rendererAlpha, 0.0f);
    Click(kCentre);
    EXPECT_TRUE(t->IsOn());
    EXPECT_EQ(mark->GetComponent<Image>()->rendererAlpha, 1.0f);
    t->SetIsOn(true);  // no change, no event
    t->SetIsOnWithoutNotify(false);
    // Only the two clicks appear: the silent change to false altered the state without an event.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    t->SetInteractable(false);
    Click(kCentre);
    EXPECT_FALSE(t->IsOn());
}

TEST_F(PointerTest, JoystickFeedsHorizontalAndVerticalWhileHeld) {
    GameObject* canvas = MakeCanvas();
    // 200x200 at the bottom-left corner, centre (200, 200).
    GameObject* go = Widget(canvas, "Joystick", {0, 0}, {0, 0}, {200, 200}, {200, 200});
    go->AddComponent<Image>();
    auto* j = go->AddComponent<Joystick>();
    GameObject* handle = Widget(go, "Handle", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {60, 60});
    j->handle = RectTransform::Of(handle);

    // The stick measures 100 units from centre to rim, so a touch 50 to the right of (200, 200)
    // reads 0.5.
    Input::InjectTouch(4, TouchPhase::Began, {250, 200});
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.5f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
    // The offset (200, 200) is (2, 2) in rim units, with length 2.83. It is cut to length 1 with
    // its direction kept, giving 0.707 on both axes and moving the handle 70.7 units each way.
    Input::InjectTouch(4, TouchPhase::Moved, {400, 400});  // beyond the rim: length 1
    Frame();
    EXPECT_NEAR(Input::GetAxis("Horizontal"), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(Input::GetAxis("Vertical"), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(RectTransform::Of(handle)->anchoredPosition.x, 100 * std::sqrt(0.5f), 1e-3f);
    Input::InjectTouch(4, TouchPhase::Moved, {205, 195});  // inside the dead zone
    Frame();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);
    // The offset of -80 reads exactly -0.8, so values outside the dead zone are not rescaled to
    // make up for it.
    Input::InjectTouch(4, TouchPhase::Moved, {200, 120});
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), -0.8f);
    Input::SetLocked(true);
    // No frame runs after the lock, so GetAxis applies it at the moment of reading, with the
    // finger still down.
    EXPECT_EQ(Input::GetAxis("Vertical"), 0.0f) << "a locked character ignores the stick";
    Input::SetLocked(false);
    Input::InjectTouch(4, TouchPhase::Ended, {200, 120});
    Frame();
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);
    EXPECT_EQ(RectTransform::Of(handle)->anchoredPosition, Vector2(0.0f));
    EXPECT_FALSE(j->IsHeld());

    // Hiding the stick while it is held lets go of the axes.
    Input::InjectTouch(5, TouchPhase::Began, {100, 200});
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);
    go->SetActive(false);
    // Read without a frame in between: hiding the stick must clear the axes at once, or the held
    // direction would stay in force.
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);
}

TEST_F(PointerTest, TouchButtonHoldsItsNamedButton) {
    GameObject* canvas = MakeCanvas();
    GameObject* go = Box(canvas, "JumpButton", {0, 0}, {100, 100});
    go->AddComponent<TouchButton>()->buttonName = "Jump";
    Input::InjectTouch(1, TouchPhase::Began, kCentre);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    // No new touch event is injected. The resting finger keeps the button held, while
    // GetButtonDown is true for a single frame.
    Frame();
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_FALSE(Input::GetButtonDown("Jump"));
    Input::InjectTouch(1, TouchPhase::Ended, kCentre);
    Frame();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    EXPECT_FALSE(Input::GetButton("Jump"));
}

TEST_F(PointerTest, ColourTintFollowsHoverPressAndInteractable) {
    GameObject* canvas = MakeCanvas();
    Counter c;
    Button* b = AddButton(canvas, c);
    b->colors.fadeDuration = 0;  // snap, so one frame shows the state
    Graphic* g = b->gameObject->GetComponent<Image>();
    // Moves the pointer off the button first, so the normal colour is seen before any hover.
    Input::InjectMousePosition({10, 10});
    Frame();
    EXPECT_EQ(g->tint, b->colors.normalColor);
    Input::InjectMousePosition(kCentre);
    Frame();
    EXPECT_EQ(g->tint, b->colors.highlightedColor);
    MouseDown(kCentre);
    EXPECT_EQ(g->tint, b->colors.pressedColor);
    MouseUp(kCentre);
    // The pointer is still over the button, so this also shows that the disabled colour wins over
    // the highlighted one.
    b->SetInteractable(false);
    Frame();
    EXPECT_EQ(g->tint, b->colors.disabledColor);
    EXPECT_FLOAT_EQ(g->DrawColor().a, 0.5f);

    // With a fade the tint moves over fadeDuration of real time, also while paused.
    b->SetInteractable(true);
    b->colors.fadeDuration = 0.1f;
    // Stops scaled time, so a tint that still moves must be running on unscaled frame time.
    Time::SetTimeScale(0);
    // Half of the 0.1 fade, starting from the disabled alpha of 0.5, leaves the tint between its
    // two ends. The next frame brings the total to 0.15, past the end, and the tint must then
    // equal its target exactly.
    Frame(0.05f);
    EXPECT_GT(g->tint.a, 0.5f);
    EXPECT_LT(g->tint.a, 1.0f);
    Frame(0.1f);
    EXPECT_EQ(g->tint, b->colors.highlightedColor);
}
