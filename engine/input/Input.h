#pragma once
// Input: keys, mouse, touches, game controllers and the named axes and buttons the game
// reads ("Horizontal", "Jump", ...). Keyboard, controllers, the on-screen joystick and
// touch buttons, and automation all feed the same names.
//
// Frame model: everything that happens between two frames (SDL events, injected input)
// is queued and applied, in order, at the start of the next frame by the input system,
// which also rolls the per-frame edges (GetKeyDown, GetButtonUp, touch phases, mouse
// delta). So a test does `Input::InjectKey(KeyCode::W, true); Frame();` and reads the
// edge after the frame. On-screen controls write their axes and buttons directly
// (SetVirtualAxis / SetVirtualButton) and are seen at once.
//
// Screen positions (mouse, touches) are pixels with the origin at the bottom-left corner
// of the screen and y up, like the UI.
//
// A new Engine starts with fresh input state and the default bindings: load a bindings
// file after creating the engine.
#include "engine/core/Math.h"
#include "engine/input/InputBindings.h"
#include "engine/input/KeyCode.h"
#include <string>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// How the system mouse cursor is held: free, locked (hidden, held in the window, the mouse
// only gives movement through MouseDelta) or confined to the window.
enum class CursorLockMode { None = 0, Locked = 1, Confined = 2 };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position{0.0f};
    Vector2 deltaPosition{0.0f};  // movement since the previous frame
    Vector2 startPosition{0.0f};
};

class Input {
public:
    // Finger id of the touch the mouse stands in for (SetMouseSimulatesTouch).
    static constexpr int MouseTouchId = -1;

    // ---- keys (raw reads; the lock does not apply) ----
    static bool GetKey(KeyCode k);
    static bool GetKeyDown(KeyCode k);  // pressed in this frame
    static bool GetKeyUp(KeyCode k);    // released in this frame
    static bool AnyKey();
    static bool AnyKeyDown();

    // ---- mouse (raw reads) ----
    static bool GetMouseButton(int button);  // 0 left, 1 right, 2 middle
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 MousePosition();
    static Vector2 MouseDelta();        // pixels moved in this frame
    static Vector2 MouseScrollDelta();  // wheel steps in this frame

    // ---- touches (raw reads) ----
    static int TouchCount();
    static Touch GetTouch(int index);  // index 0 .. TouchCount()-1, in order of arrival
    static const std::vector<Touch>& Touches();
    // The left mouse button then also acts as a touch with fingerId MouseTouchId.
    static void SetMouseSimulatesTouch(bool on);
    static bool MouseSimulatesTouch();

    // ---- game controllers (raw reads, any connected controller) ----
    static int GamepadCount();
    static bool GetGamepadButton(GamepadButton b);
    static float GetGamepadAxis(GamepadAxis a);  // without dead zone

    // ---- named axes and buttons (game reads: 0 / false while locked) ----
    static float GetAxis(const std::string& name);     // smoothed
    static float GetAxisRaw(const std::string& name);  // keys give -1, 0, 1
    static bool GetButton(const std::string& name);
    static bool GetButtonDown(const std::string& name);
    static bool GetButtonUp(const std::string& name);
    static bool HasAxis(const std::string& name);
    static bool HasButton(const std::string& name);

    static void SetLocked(bool locked);
    static bool IsLocked();

    // ---- system cursor ----
    // What the game wants of the mouse cursor. A host with a window applies it through SDL
    // (input::ApplyCursor); headless it is only state. A new Engine starts visible and free.
    static void SetCursorVisible(bool visible);
    static bool CursorVisible();
    static void SetCursorLockMode(CursorLockMode mode);
    static CursorLockMode GetCursorLockMode();

    // ---- on-screen controls ----
    static void SetVirtualAxis(const std::string& name, float value);
    // Holds (true) or lets go of (false) a named button; several holders may overlap.
    static void SetVirtualButton(const std::string& name, bool down);

    // ---- injection for automation and tests; applied at the start of the next frame ----
    static void InjectKey(KeyCode k, bool down);
    static void InjectMouseButton(int button, bool down);
    static void InjectMousePosition(Vector2 position);
    static void InjectMouseWheel(Vector2 steps);
    static void InjectTouch(int fingerId, TouchPhase phase, Vector2 position);
    static void InjectGamepadButton(GamepadButton b, bool down);
    static void InjectGamepadAxis(GamepadAxis a, float value);
    // Holds the axis at `value` until injected again (0 lets it go).
    static void InjectAxis(const std::string& name, float value);
    static void InjectButton(const std::string& name, bool down);
    // Lets go of every injected axis and button.
    static void ClearInjected();

    // ---- bindings ----
    // Loads a bindings file over the defaults. A missing or bad file logs an error with
    // its location and leaves the defaults in place; returns false then.
    static bool LoadBindings(const std::string& path);
    static bool LoadBindingsFromText(const std::string& text, const std::string& source);
    static void ResetBindings();
    // Puts a whole set of bindings in place (the controls screen's remapping).
    static void SetBindings(const InputBindings& bindings);
    static const InputBindings& Bindings();

    // ---- screen ----
    // Size of the drawable in pixels and the pixels per window point (mouse events come
    // in points). The host sets it at start; window resize events update it.
    static void SetScreenSize(int width, int height, float pixelsPerPoint = 1.0f);
    static int ScreenWidth();
    static int ScreenHeight();
    static float PixelsPerPoint();

    // ---- frame ----
    // Rolls the frame and applies the queued input (the input system calls it).
    static void Update(float unscaledDeltaTime);
    // Fresh state and default bindings (the screen size stays); every new Engine does this.
    static void ResetAll();
    // Lets go of every key, button and touch (focus lost).
    static void ReleaseAll();
};

}  // namespace engine
