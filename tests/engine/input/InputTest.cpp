// Keys, named axes and buttons, lock, controllers, touches and the SDL bridge.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include <SDL2/SDL.h>
#include <string>

using namespace engine;

namespace {
// Fixture for the input tests. It sets a fixed screen size on top of the engine set-up, because
// pointer and touch positions depend on the screen. Tests that check the flip from window to
// screen coordinates set a smaller size of their own. Input is injected first and then read after
// Frame or Run has moved the engine on.
class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Input::SetScreenSize(1920, 1080);
    }
};

// The three answers about one key or button in one frame, compared as a whole so that an
// unexpected edge fails a test as surely as a missing one. The order is held, down, up, and the
// tests fill it by position.
struct KeyEdges {
    bool held, down, up;
    bool operator==(const KeyEdges&) const = default;
};
KeyEdges Edges(KeyCode k) { return {Input::GetKey(k), Input::GetKeyDown(k), Input::GetKeyUp(k)}; }
KeyEdges ButtonEdges(const std::string& b) { return {Input::GetButton(b), Input::GetButtonDown(b), Input::GetButtonUp(b)}; }
}  // namespace

// A key goes through pressed, held, released and idle, one state per frame. Each edge lasts for
// exactly one frame, and an injected event changes nothing until Frame takes it in.
TEST_F(InputTest, KeyDownHeldUpEdgesAcrossFrames) {
    Input::InjectKey(KeyCode::W, true);
    EXPECT_EQ(Edges(KeyCode::W), (KeyEdges{false, false, false})) << "injected input waits for the next frame";
    Frame();
    EXPECT_EQ(Edges(KeyCode::W), (KeyEdges{true, true, false}));
    Frame();
    EXPECT_EQ(Edges(KeyCode::W), (KeyEdges{true, false, false}));
    Input::InjectKey(KeyCode::W, false);
    Frame();
    EXPECT_EQ(Edges(KeyCode::W), (KeyEdges{false, false, true}));
    Frame();
    EXPECT_EQ(Edges(KeyCode::W), (KeyEdges{false, false, false}));

    // Pressed and released between two frames: both edges show in the one frame.
    Input::InjectKey(KeyCode::Space, true);
    // Both events wait in the same queue. The key ends the frame not held, yet down and up are
    // both reported, so a quick tap is not lost at a low frame rate.
    Input::InjectKey(KeyCode::Space, false);
    Frame();
    EXPECT_EQ(Edges(KeyCode::Space), (KeyEdges{false, true, true}));
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{false, true, true}));
    Frame();
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{false, false, false}));
}

// A button is held while at least one of its sources holds it, and its edges come from that
// combined state. Handing over from one source to another therefore gives neither an up nor a
// second down.
TEST_F(InputTest, NamedButtonFromEverySourceWithEdges) {
    // Keyboard, injected name, on-screen control and controller all drive "Jump".
    Input::InjectKey(KeyCode::Space, true);
    Frame();
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{true, true, false}));
    Input::InjectButton("Jump", true);  // a second source while the first holds: no new edge
    Frame();
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{true, false, false}));
    // Space is let go while the injected name still holds "Jump", so there is no up edge until
    // that name is released as well.
    Input::InjectKey(KeyCode::Space, false);
    Frame();
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{true, false, false}));
    Input::InjectButton("Jump", false);
    Frame();
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{false, false, true}));

    // On-screen controls are seen in the frame they change.
    Frame();
    // No Frame call comes between the set and the read: on-screen controls skip the queue. The
    // edge then lasts until the next frame.
    Input::SetVirtualButton("Jump", true);
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{true, true, false}));
    Frame();
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{true, false, false}));
    Input::SetVirtualButton("Jump", false);
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{false, false, true}));
    // This frame clears the up edge, so the controller press below starts from a button at rest.
    Frame();

    Input::InjectGamepadButton(GamepadButton::A, true);
    Frame();
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{true, true, false}));
}

// GetAxisRaw jumps straight to the target, while GetAxis moves towards it at a fixed rate per
// second and so depends on the frame times given here.
TEST_F(InputTest, AxisFromKeysIsSmoothedAndRawIsImmediate) {
    Input::InjectKey(KeyCode::D, true);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
    // One frame of 0.1 s at 3 per second gives 0.3.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.3f, 1e-5f);  // sensitivity 3 per second
    // Five more frames would add 1.5, so the value reaches its limit of 1.
    Run(0.5f, 0.1f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);

    // The opposite key snaps through 0 first instead of sliding over it.
    Input::InjectKey(KeyCode::D, false);
    // The left arrow drives the same axis as D, in the other direction.
    Input::InjectKey(KeyCode::LeftArrow, true);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);
    // The value was 1. It drops to 0 and then takes one step of 0.3 to the other side; sliding
    // without the snap would have left it at 0.7.
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.3f, 1e-5f);

    // Both directions at once cancel; with nothing held the value falls back by gravity.
    Input::InjectKey(KeyCode::D, true);
    // The left arrow is still down, so D cancels it and the target is 0. The value of -0.3 returns
    // by 0.3 in this frame and lands on 0.
    Frame(0.1f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.0f, 1e-5f);

    Input::InjectKey(KeyCode::W, true);
    Run(1.0f, 0.1f);
    Input::InjectKey(KeyCode::W, false);
    Frame(0.2f);
    // One second of W filled the axis to 1. Falling at 3 per second for 0.2 s takes off 0.6 and
    // leaves 0.4.
    EXPECT_NEAR(Input::GetAxis("Vertical"), 0.4f, 1e-5f);
}

// The lock works when a value is read, not when input arrives. Events sent while locked are still
// taken in, so they show as soon as the lock is lifted.
TEST_F(InputTest, LockZeroesGameReadsButNotRawKeys) {
    Input::InjectKey(KeyCode::D, true);
    Input::InjectKey(KeyCode::Space, true);
    Input::InjectAxis("Vertical", 0.7f);
    Input::SetVirtualAxis("Horizontal", 0.4f);
    Input::SetLocked(true);
    Frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0.0f);
    EXPECT_EQ(ButtonEdges("Jump"), (KeyEdges{false, false, false}));
    // Reads by key code go past the lock, so code that asks for the key itself still sees it.
    EXPECT_TRUE(Input::GetKey(KeyCode::D));
    // No frame runs after the unlock: the held key and the injected axis value are readable at
    // once.
    Input::SetLocked(false);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 0.7f);
    EXPECT_TRUE(Input::GetButton("Jump"));
    // The key gives 1.0 and the on-screen stick 0.4. The sources are not averaged; the one with
    // the larger magnitude counts.
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f) << "the key outweighs the smaller stick value";
}

TEST_F(InputTest, ControllerDeadZoneInversionAndTriggers) {
    struct Case {
        float stick, expected;
    } cases[] = {{0.1f, 0.0f}, {0.2f, 0.0f}, {0.6f, 0.5f}, {-1.0f, -1.0f}};
    // The stick goes from 0.6 to -1 in one frame and is read at its full new value: controller
    // sticks do not get the gradual approach that keys do.
    for (auto c : cases) {
        Input::InjectGamepadAxis(GamepadAxis::LeftX, c.stick);
        Frame();
        EXPECT_NEAR(Input::GetAxis("Horizontal"), c.expected, 1e-5f) << "stick " << c.stick;
    }
    // The bindings change in the middle of the test. "Sprint" now listens to a trigger with a
    // threshold, and "LookY" has no dead zone, so that the inversion can be checked on an unscaled
    // value.
    ASSERT_TRUE(Input::LoadBindingsFromText(
        R"({"buttons": {"Sprint": {"gamepadAxes": ["RightTrigger"], "threshold": 0.5}},
            "axes": {"LookY": {"gamepadAxes": ["RightY"], "invert": true, "deadZone": 0}}})",
        "inline"));
    // 0.4 stays under the threshold of 0.5, so the trigger does not press the button yet. The 0.9
    // sent later crosses it and gives a down edge.
    Input::InjectGamepadAxis(GamepadAxis::RightTrigger, 0.4f);
    Input::InjectGamepadAxis(GamepadAxis::RightY, 0.5f);
    Frame();
    EXPECT_FALSE(Input::GetButton("Sprint"));
    // With a dead zone of 0 the 0.5 passes through unscaled and only its sign changes.
    EXPECT_FLOAT_EQ(Input::GetAxis("LookY"), -0.5f);
    Input::InjectGamepadAxis(GamepadAxis::RightTrigger, 0.9f);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Sprint"));
}

// A touch keeps its entry from Began until the frame after Ended. Its phase is worked out once per
// frame, whatever number of events came in between.
TEST_F(InputTest, TouchPhasesAcrossFrames) {
    auto phase = [](int i) { return Input::GetTouch(i).phase; };
    Input::InjectTouch(3, TouchPhase::Began, {100, 200});
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(phase(0), TouchPhase::Began);
    // No event arrives for the finger in this frame, so the touch goes from Began to Stationary by
    // itself.
    Frame();
    EXPECT_EQ(phase(0), TouchPhase::Stationary);
    Input::InjectTouch(3, TouchPhase::Moved, {110, 190});
    // Two moves in one frame become one Moved phase. The delta runs from the last frame's position
    // to the newest one: (130, 180) - (100, 200) = (30, -20).
    Input::InjectTouch(3, TouchPhase::Moved, {130, 180});
    Frame();
    EXPECT_EQ(phase(0), TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(30, -20));
    EXPECT_EQ(Input::GetTouch(0).startPosition, Vector2(100, 200));
    Input::InjectTouch(3, TouchPhase::Ended, {130, 180});
    Frame();
    EXPECT_EQ(phase(0), TouchPhase::Ended);
    // The ended touch was listed for one frame so that its end could be read, and now it is
    // dropped.
    Frame();
    EXPECT_EQ(Input::TouchCount(), 0);

    // A tap shorter than a frame is still seen as a beginning and then an end.
    Input::InjectTouch(0, TouchPhase::Began, {5, 5});
    // The beginning and the end are queued together. The end is held back one frame, since a touch
    // has one phase per frame and the beginning would otherwise go unseen.
    Input::InjectTouch(0, TouchPhase::Ended, {5, 5});
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(phase(0), TouchPhase::Began);
    Frame();
    EXPECT_EQ(phase(0), TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::TouchCount(), 0);

    // The mouse stands in for a finger when asked.
    Input::SetMouseSimulatesTouch(true);
    Input::InjectMousePosition({40, 50});
    Input::InjectMouseButton(0, true);
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    // The simulated touch has an id of its own, which lets a reader tell it from a finger.
    EXPECT_EQ(Input::GetTouch(0).fingerId, Input::MouseTouchId);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(40, 50));
}

// A misspelt name gives a neutral value instead of stopping the game. The error is logged the
// first time that name is read, so a read repeated in every frame does not flood the log.
TEST_F(InputTest, UnknownNamesReadAsNothingAndLogOnce) {
    // The capture has to exist before the first read, because the message is not repeated.
    LogCapture log;
    EXPECT_EQ(Input::GetAxis("Horizontl"), 0.0f);
    EXPECT_FALSE(Input::GetButtonDown("Jmup"));
    EXPECT_EQ(Input::GetAxis("Horizontl"), 0.0f);
    EXPECT_EQ(log.Count("Input axis \"Horizontl\" is not set up"), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Input button \"Jmup\" is not set up"));
}

// ---------------------------------------------------------------- bindings files

TEST_F(InputTest, BindingsFileReplacesNamedEntriesAndKeepsTheRest) {
    // The test relies on this file giving "Jump" the key J and "Dance" the key K, and leaving
    // "Sprint" out.
    ASSERT_TRUE(Input::LoadBindings(SKYCLIMB_TEST_DATA "/input/bindings_ok.json"));
    Input::InjectKey(KeyCode::J, true);
    Input::InjectKey(KeyCode::K, true);
    Input::InjectKey(KeyCode::LeftShift, true);
    Frame();
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_TRUE(Input::GetButton("Dance"));
    EXPECT_TRUE(Input::GetButton("Sprint")) << "entries the file does not name keep their defaults";
    // J is released in the same frame as Space goes down, so a "Jump" that still reads as held
    // could only come from the default key.
    Input::InjectKey(KeyCode::J, false);
    Input::InjectKey(KeyCode::Space, true);
    Frame();
    EXPECT_FALSE(Input::GetButton("Jump")) << "the file's list replaces the default keys";
}

// Each broken file is loaded over a good one. The load must fail with one error line that names
// the place, and the bindings must then be the defaults, not those of the earlier file.
TEST_F(InputTest, BadBindingsFileReportsItsLocationAndFallsBackToDefaults) {
    struct Case {
        const char* file;
        // The syntax case gives the line without a column, and a file that cannot be opened has
        // neither.
        const char* location;
        const char* reason;
    } cases[] = {
        {"bindings_bad_key.json", "bindings_bad_key.json:7:25: ", "unknown key name \"Spase\""},
        {"bindings_syntax.json", "bindings_syntax.json:4:", "expected '}'"},
        {"bindings_unknown_field.json", "bindings_unknown_field.json:5:7: ", "unknown field \"sensitivty\""},
        {"no_such_file.json", "no_such_file.json: cannot open", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Loading the good file in each round puts non-default bindings in place, without which a
        // return to the defaults could not be told from no change.
        ASSERT_TRUE(Input::LoadBindings(SKYCLIMB_TEST_DATA "/input/bindings_ok.json"));
        // The capture starts after the good load, so the single line counted below belongs to the
        // failed one.
        LogCapture log;
        EXPECT_FALSE(Input::LoadBindings(std::string(SKYCLIMB_TEST_DATA "/input/") + c.file));
        ASSERT_EQ(log.Lines().size(), 1u);
        const std::string& line = log.Lines()[0].text;
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        EXPECT_NE(line.find(c.location), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        // Back on the defaults, not on the earlier file.
        ASSERT_NE(Input::Bindings().FindButton("Jump"), nullptr);
        EXPECT_EQ(Input::Bindings().FindButton("Jump")->keys, std::vector<KeyCode>{KeyCode::Space});
        // "Dance" exists in the good file but not among the defaults, so finding it would mean
        // that the earlier file was still in force.
        EXPECT_EQ(Input::Bindings().FindButton("Dance"), nullptr);
    }
}

// These texts are well-formed JSON whose shape, names or ranges are wrong. Two of the lists are
// wrong in their second item, so checking the first item alone would not be enough.
TEST_F(InputTest, BindingsValuesAreChecked) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {R"([1, 2])", "must be an object"},
        {R"({"keys": {}})", "unknown section \"keys\""},
        {R"({"axes": {"X": {"deadZone": 1.5}}})", "outside 0 .. 0.99"},
        {R"({"axes": {"X": {"mouse": "Z"}}})", "\"mouse\" must be"},
        {R"({"buttons": {"B": {"gamepad": ["Start", 3]}}})", "expected a gamepad button name"},
        {R"({"buttons": {"B": {"mouse": ["Left", "Thumb"]}}})", "unknown mouse button name \"Thumb\""},
        {R"({"buttons": {"B": []}})", "must be an object"},
    };
    for (auto& c : cases) {
        InputBindings out;
        std::string error;
        // Parse hands the error back through its argument, so this test needs no log capture.
        EXPECT_FALSE(InputBindings::Parse(c.text, "t.json", InputBindings::Defaults(), out, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(error.rfind("t.json:1:", 0), 0u) << error;
    }
}

// ---------------------------------------------------------------- SDL bridge

TEST_F(InputTest, SdlEventsMapToKeysPointersAndControllers) {
    // The height is needed to turn window coordinates, which count down from the top, into
    // positions that count up from the bottom.
    Input::SetScreenSize(800, 600);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_LSHIFT;
    input::HandleSdlEvent(e);
    e.key.keysym.sym = SDLK_a;
    // The event is reused and is still a key press. If auto-repeat counted as a press, A would
    // read as held below.
    e.key.repeat = 1;  // auto-repeat is not a new press
    input::HandleSdlEvent(e);

    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 10;
    m.motion.y = 100;  // window points from the top
    input::HandleSdlEvent(m);

    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.touchId = 7;
    // SDL finger ids can be large. The game is given small ids instead, and this first finger
    // becomes 0.
    f.tfinger.fingerId = 123456789;
    // SDL gives finger positions as fractions of the window: x is 0.25 * 800 = 200, and y is
    // flipped to (1 - 0.25) * 600 = 450.
    f.tfinger.x = 0.25f;
    f.tfinger.y = 0.25f;
    input::HandleSdlEvent(f);

    SDL_Event a{};
    a.type = SDL_CONTROLLERAXISMOTION;
    // No event has announced this controller. The axis event alone is enough for it to be counted.
    a.caxis.which = 42;
    a.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    // SDL reports up as negative, and -32768 is the end of its range. The bridge flips the sign,
    // and full travel has to give exactly 1.
    a.caxis.value = -32768;  // pushed up
    input::HandleSdlEvent(a);
    Frame();

    EXPECT_TRUE(Input::GetKeyDown(KeyCode::LeftShift));
    EXPECT_TRUE(Input::GetButton("Sprint"));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    // The y of 100 from the top becomes 600 - 100 = 500 from the bottom.
    EXPECT_EQ(Input::MousePosition(), Vector2(10, 500));
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(200, 450));
    EXPECT_EQ(Input::GamepadCount(), 1);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);

    SDL_Event up{};
    up.tfinger = f.tfinger;
    up.type = SDL_FINGERUP;  // after the copy: the event's type is part of tfinger
    input::HandleSdlEvent(up);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    // The window may not be told of a release that happens while another one has the focus, so
    // keys and sticks are let go here or they would stay held.
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    input::HandleSdlEvent(focus);
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::LeftShift)) << "focus loss lets go of held keys";
    EXPECT_EQ(Input::GetAxis("Vertical"), 0.0f);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

// A host may take in input before the engine's own frame does. The engine frame that follows must
// not roll the input again, or the down edge would be gone before game code could read it.
TEST_F(InputTest, HostBeginFrameRollsOnceWithTheEngineFrame) {
    Input::InjectKey(KeyCode::E, true);
    input::BeginFrame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::E));
    Frame();  // the engine frame of the same host frame does not roll it again
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::E));
    // The host did not begin this frame, so the engine rolls the input itself and the edge ends.
    // The key is still held, which keeps "Interact" on.
    Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::E));
    EXPECT_TRUE(Input::GetButton("Interact"));
}

TEST_F(InputTest, CursorStateStartsFreeAndVisibleAndALockedMouseGivesMovementOnly) {
    EXPECT_TRUE(Input::CursorVisible());
    EXPECT_EQ(Input::GetCursorLockMode(), CursorLockMode::None);
    Input::SetScreenSize(800, 600);
    // x and y are the pointer's place in the window and dx and dy the relative movement SDL
    // reports with it. Both count downwards.
    auto move = [](int x, int y, int dx, int dy) {
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.x = x;
        m.motion.y = y;
        m.motion.xrel = dx;
        m.motion.yrel = dy;
        input::HandleSdlEvent(m);
    };
    // This first move gives the pointer a known place, so that the next delta is 110 - 100 = 10.
    move(100, 100, 0, 0);
    Frame();
    move(110, 100, 10, 0);
    Frame();
    EXPECT_EQ(Input::MouseDelta(), Vector2(10, 0));

    Input::SetCursorVisible(false);
    Input::SetCursorLockMode(CursorLockMode::Locked);
    // A locked mouse sits still in the window; SDL reports its movement (y down).
    move(110, 100, 25, 5);
    Frame();
    // The window position did not change, so the delta has to come from the relative movement,
    // with y flipped from 5 to -5.
    EXPECT_EQ(Input::MouseDelta(), Vector2(25, -5));
    EXPECT_EQ(Input::MousePosition(), Vector2(110, 500)) << "the position stays where the lock found it";

    Input::SetCursorLockMode(CursorLockMode::None);
    // The system puts the pointer back somewhere else after a lock. Counted as movement, this
    // would be a jump of (190, -200), so the first position after the lock only sets a new
    // starting point.
    move(300, 300, 190, 200);  // freed: the first position is taken as is
    Frame();
    EXPECT_EQ(Input::MouseDelta(), Vector2(0, 0));
    EXPECT_EQ(Input::MousePosition(), Vector2(300, 300));
    // Visibility and lock are separate settings: ending the lock does not show a cursor that was
    // hidden on request.
    EXPECT_FALSE(Input::CursorVisible());

    // A new engine starts with the cursor free and visible again.
    engine.reset();
    // The old engine was destroyed first. The cursor state is read through static functions, so it
    // has to be put back when engines change and must not carry over.
    engine = std::make_unique<Engine>();
    EXPECT_TRUE(Input::CursorVisible());
    EXPECT_EQ(Input::GetCursorLockMode(), CursorLockMode::None);
}

TEST_F(InputTest, ApplyCursorPutsTheStateOnTheWindowsCursor) {
    // The driver is chosen when video starts, so the hint has to come first. The offscreen driver
    // needs no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("cursor", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (!w) {
        // The subsystem started above is shut down on this early way out too, to keep the SDL
        // calls in pairs.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GTEST_SKIP() << "no window: " << SDL_GetError();
    }
    auto grabbed = [w] { return (SDL_GetWindowFlags(w) & SDL_WINDOW_MOUSE_GRABBED) != 0; };
    struct Case {
        bool visible;
        CursorLockMode lock;
        // What SDL should report after the call, as opposed to the two settings asked for above.
        bool shown, held;  // cursor drawn; mouse held in the window (grab or relative mode)
    };
    // The cases run in order on one window, so each must also undo the one before: the last has to
    // release the mouse that Locked was holding.
    const Case cases[] = {
        {false, CursorLockMode::None, false, false},
        {true, CursorLockMode::Confined, true, true},
        {true, CursorLockMode::Locked, false, true},  // locked hides even a visible cursor
        {true, CursorLockMode::None, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lock));
        Input::SetCursorVisible(c.visible);
        Input::SetCursorLockMode(c.lock);
        input::ApplyCursor(w);
        // SDL_QUERY asks for the cursor state without changing it.
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, c.shown);
        // A confined mouse is held by a window grab and a locked one by relative mode, so either
        // counts as held.
        EXPECT_EQ(grabbed() || SDL_GetRelativeMouseMode(), c.held);
    }
    input::ApplyCursor(nullptr);  // no window: nothing to do
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
