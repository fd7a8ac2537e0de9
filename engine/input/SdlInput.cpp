/*
 * Translates SDL events into the engine's input. Keys, mouse buttons, wheel and touches go through
 * Input's Inject calls, while mouse motion and gamepad events are built here as RawEvents and
 * handed to detail::Push; a new window size goes to Input::SetScreenSize. Two function-local maps
 * carry state from one event to the next: the open controllers and the small ids given to fingers
 * that are down. Neither has a lock, so the functions that use them belong on one thread. Points
 * leave here in screen pixels with y up, whatever unit SDL used.
 */
#include "engine/input/SdlInput.h"
#include "engine/core/Log.h"
#include "engine/input/InputQueue.h"
#include <SDL2/SDL.h>
#include <map>
#include <utility>

namespace engine::input {

namespace {
using detail::EventType;
using detail::RawEvent;

// The range tests work by offset, so KeyCode must keep A..Z, Alpha0..9, F1..F12 and Keypad1..9 in
// unbroken runs: SDLK_c is SDLK_a + 2 and becomes KeyCode::A + 2. SDL places keypad 0 after keypad
// 9, which is why it has its own case below. A key without a match gives None, which the caller
// drops.
KeyCode MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (k - SDLK_KP_1));
    switch (k) {
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_MINUS: return KeyCode::Minus;
        case SDLK_EQUALS: return KeyCode::Equals;
        case SDLK_LEFTBRACKET: return KeyCode::LeftBracket;
        case SDLK_RIGHTBRACKET: return KeyCode::RightBracket;
        case SDLK_SEMICOLON: return KeyCode::Semicolon;
        case SDLK_QUOTE: return KeyCode::Quote;
        case SDLK_COMMA: return KeyCode::Comma;
        case SDLK_PERIOD: return KeyCode::Period;
        case SDLK_SLASH: return KeyCode::Slash;
        case SDLK_BACKSLASH: return KeyCode::Backslash;
        case SDLK_BACKQUOTE: return KeyCode::BackQuote;
        case SDLK_KP_0: return KeyCode::Keypad0;
        case SDLK_KP_ENTER: return KeyCode::KeypadEnter;
        case SDLK_KP_PLUS: return KeyCode::KeypadPlus;
        case SDLK_KP_MINUS: return KeyCode::KeypadMinus;
        default: return KeyCode::None;
    }
}

// Returns -1 for a button the engine has no name for, and the caller then pushes nothing.
int MapPadButton(Uint8 b) {
    using P = GamepadButton;
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return static_cast<int>(P::A);
        case SDL_CONTROLLER_BUTTON_B: return static_cast<int>(P::B);
        case SDL_CONTROLLER_BUTTON_X: return static_cast<int>(P::X);
        case SDL_CONTROLLER_BUTTON_Y: return static_cast<int>(P::Y);
        case SDL_CONTROLLER_BUTTON_BACK: return static_cast<int>(P::Back);
        case SDL_CONTROLLER_BUTTON_GUIDE: return static_cast<int>(P::Guide);
        case SDL_CONTROLLER_BUTTON_START: return static_cast<int>(P::Start);
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return static_cast<int>(P::LeftStick);
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return static_cast<int>(P::RightStick);
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return static_cast<int>(P::LeftShoulder);
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return static_cast<int>(P::RightShoulder);
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return static_cast<int>(P::DPadUp);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return static_cast<int>(P::DPadDown);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return static_cast<int>(P::DPadLeft);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return static_cast<int>(P::DPadRight);
        default: return -1;
    }
}

// SDL sticks are down-positive; ours are up-positive. Triggers come as 0..32767.
void PushPadAxis(int device, Uint8 axis, Sint16 raw) {
    // Sint16 reaches one step further down than up, so each sign has its own divisor: -32768 gives
    // exactly -1 and 32767 exactly 1. A single divisor would miss one end or overshoot it.
    float v = raw < 0 ? raw / 32768.0f : raw / 32767.0f;
    GamepadAxis a;
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: a = GamepadAxis::LeftX; break;
        case SDL_CONTROLLER_AXIS_LEFTY: a = GamepadAxis::LeftY; v = -v; break;
        case SDL_CONTROLLER_AXIS_RIGHTX: a = GamepadAxis::RightX; break;
        case SDL_CONTROLLER_AXIS_RIGHTY: a = GamepadAxis::RightY; v = -v; break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: a = GamepadAxis::LeftTrigger; break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: a = GamepadAxis::RightTrigger; break;
        // An unknown axis must leave here, since `a` has no value yet.
        default: return;
    }
    RawEvent e(EventType::PadAxis);
    e.device = device;
    e.code = static_cast<int>(a);
    e.value = v;
    detail::Push(e);
}

// Open controllers by joystick instance id, the id that button, axis and removal events carry. The
// map holds one open reference per controller, which the removal event closes.
std::map<SDL_JoystickID, SDL_GameController*>& Controllers() {
    static std::map<SDL_JoystickID, SDL_GameController*> c;
    return c;
}

// SDL finger ids are arbitrary 64-bit values; the game sees small ids, lowest free first.
std::map<std::pair<SDL_TouchID, SDL_FingerID>, int>& Fingers() {
    static std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> f;
    return f;
}
// Finds the small id of a finger. With create set, an unknown finger gets the lowest free id and
// keeps it until its entry is erased; without it the answer is -2, which callers treat as no such
// finger.
int FingerId(SDL_TouchID t, SDL_FingerID f, bool create) {
    auto& m = Fingers();
    auto it = m.find({t, f});
    if (it != m.end()) return it->second;
    if (!create) return -2;
    int id = 0;
    // Tries 0, 1, 2 and so on against the ids in use. With 0 and 2 taken, 0 is found used, 1 is
    // not, and the break leaves before ++id, so the result is 1.
    for (bool used = true; used; ++id) {
        used = false;
        for (auto& [k, v] : m)
            if (v == id) used = true;
        if (!used) break;
    }
    m[{t, f}] = id;
    return id;
}

// SDL counts window points from the top left with y down; the result is pixels from the bottom
// left. At 2 pixels per point and a screen height of 1440, the point (100, 50) becomes (200,
// 1340).
Vector2 WindowPointToScreen(int x, int y) {
    float ppp = Input::PixelsPerPoint();
    return {x * ppp, static_cast<float>(Input::ScreenHeight()) - y * ppp};
}

void PushMouseMove(int x, int y) {
    RawEvent e(EventType::MouseMove);
    e.position = WindowPointToScreen(x, y);
    detail::Push(e);
}

// Movement of a locked mouse, in screen pixels with y up.
void PushMouseDelta(int dx, int dy) {
    // The movement travels in the event's position field, so the event type alone tells a delta
    // from a place. At 2 pixels per point, 3 right and 5 down becomes (6, -10).
    RawEvent e(EventType::MouseDelta);
    e.position = Vector2(static_cast<float>(dx), static_cast<float>(-dy)) * Input::PixelsPerPoint();
    detail::Push(e);
}

// Asks for the mode the game set, not for what SDL managed to do. Motion therefore arrives as
// deltas even where ApplyCursor had to fall back to a window grab.
bool MouseLocked() { return Input::GetCursorLockMode() == CursorLockMode::Locked; }
}  // namespace

void HandleSdlEvent(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Repeats of a held key are dropped, so one press injects one key-down.
            if (ev.key.repeat) return;
            KeyCode k = MapKey(ev.key.keysym.sym);
            if (k == KeyCode::None) return;
            Input::InjectKey(k, ev.type == SDL_KEYDOWN);
            return;
        }
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return;  // touches arrive as touches
            if (MouseLocked()) PushMouseDelta(ev.motion.xrel, ev.motion.yrel);
            else PushMouseMove(ev.motion.x, ev.motion.y);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) return;
            // SDL numbers the buttons left, middle, right; here right is 1 and middle is 2. Other
            // buttons give -1 and are ignored.
            int b = ev.button.button == SDL_BUTTON_LEFT ? 0 : ev.button.button == SDL_BUTTON_RIGHT ? 1
                  : ev.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            if (b < 0) return;
            // The position goes in before the button, so the click is applied where it happened
            // even if no motion event came first. A locked mouse has no meaningful position, so it
            // is skipped then.
            if (!MouseLocked()) PushMouseMove(ev.button.x, ev.button.y);
            Input::InjectMouseButton(b, ev.type == SDL_MOUSEBUTTONDOWN);
            return;
        }
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.which == SDL_TOUCH_MOUSEID) return;
            // With flipped (natural) scrolling SDL reports the opposite signs; multiplying by -1
            // turns them back, so the game sees one convention.
            float flip = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Input::InjectMouseWheel(Vector2(ev.wheel.x, ev.wheel.y) * flip);
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) return;  // the mouse arrives as the mouse
            bool down = ev.type == SDL_FINGERDOWN;
            // Only a finger-down may claim an id. A move or lift of a finger whose start was not
            // seen gets -2 and is dropped, so the game never sees a touch that did not begin.
            int id = FingerId(ev.tfinger.touchId, ev.tfinger.fingerId, down);
            if (id < 0) return;
            // SDL gives finger positions as 0..1 of the window with y down. On a screen 720 high,
            // y = 0.25 becomes 540.
            Vector2 p(ev.tfinger.x * Input::ScreenWidth(), (1.0f - ev.tfinger.y) * Input::ScreenHeight());
            TouchPhase phase = down ? TouchPhase::Began : ev.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved;
            Input::InjectTouch(id, phase, p);
            // The id is freed only after the Ended touch that uses it was injected; the next
            // finger down may get the same number.
            if (ev.type == SDL_FINGERUP) Fingers().erase({ev.tfinger.touchId, ev.tfinger.fingerId});
            return;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // In the added event `which` is a device index, valid for opening only. The instance
            // id used everywhere else has to be read from the opened controller.
            SDL_GameController* gc = SDL_GameControllerOpen(ev.cdevice.which);
            if (!gc) return;
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
            if (Controllers().count(id)) {
                SDL_GameControllerClose(gc);  // opened twice: SDL counts references
                return;
            }
            Controllers()[id] = gc;
            RawEvent e(EventType::PadAdded);
            e.device = id;
            detail::Push(e);
            return;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            // Here `which` is already the instance id, so it matches the map's key.
            auto it = Controllers().find(ev.cdevice.which);
            if (it != Controllers().end()) {
                SDL_GameControllerClose(it->second);
                Controllers().erase(it);
            }
            // Pushed even if the controller was not in the map.
            RawEvent e(EventType::PadRemoved);
            e.device = ev.cdevice.which;
            detail::Push(e);
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            int b = MapPadButton(ev.cbutton.button);
            if (b < 0) return;
            RawEvent e(EventType::PadButton);
            e.device = ev.cbutton.which;
            e.code = b;
            e.down = ev.type == SDL_CONTROLLERBUTTONDOWN;
            detail::Push(e);
            return;
        }
        case SDL_CONTROLLERAXISMOTION:
            PushPadAxis(ev.caxis.which, ev.caxis.axis, ev.caxis.value);
            return;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                int pw = ev.window.data1, ph = ev.window.data2;
                // The event's size is in window points, but the screen is measured in pixels, so
                // the drawable is asked. If the window is not found, pw and ph keep the point size
                // and the ratio below is 1.
                if (SDL_Window* w = SDL_GetWindowFromID(ev.window.windowID)) SDL_GL_GetDrawableSize(w, &pw, &ph);
                // A window 1280 points wide with a 2560 pixel drawable gives 2. The test avoids a
                // division by zero for a window without width.
                float ppp = ev.window.data1 > 0 ? static_cast<float>(pw) / ev.window.data1 : 1.0f;
                Input::SetScreenSize(pw, ph, ppp);
            } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Key and button releases that happen while another window has the focus do not
                // reach this one, so whatever is held is let go now instead of staying down.
                Input::ReleaseAll();
            }
            return;
        case SDL_APP_WILLENTERBACKGROUND: Input::ReleaseAll(); return;
        default: return;
    }
}

void ApplyCursor(SDL_Window* window) {
    if (!window) return;
    const CursorLockMode lock = Input::GetCursorLockMode();
    const bool locked = lock == CursorLockMode::Locked;
    bool relative = false;
    // SDL returns 0 on success. `relative` becomes true only when locking was asked for and
    // granted; switching the mode off leaves it false.
    if (SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE) == 0) relative = locked;
    else if (locked) Log::Warning("The mouse cannot be locked here ({}); it is hidden and kept in the window", SDL_GetError());
    // Grabs for Confined, and for Locked when relative mode was refused. A working relative mode
    // holds the mouse by itself, and None releases the grab.
    SDL_SetWindowGrab(window, lock != CursorLockMode::None && !relative ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(Input::CursorVisible() && !locked ? SDL_ENABLE : SDL_DISABLE);
}

int RumbleControllers(uint16_t low, uint16_t high, uint32_t ms) {
    int n = 0;
    // SDL returns 0 only if the controller accepted the rumble, so pads without motors are not
    // counted. A new call replaces the effect that is running, and zero strengths stop it.
    for (auto& [id, gc] : Controllers())
        if (gc && SDL_GameControllerRumble(gc, low, high, ms) == 0) ++n;
    return n;
}

int OpenControllerCount() { return static_cast<int>(Controllers().size()); }

void BeginFrame() {
    static Uint64 last = 0;
    Uint64 now = SDL_GetTicks64();
    // Zero marks the first call, which has no earlier time to measure from and steps by 0. Later,
    // ticks of 1000 and then 1016 ms give 0.016 s.
    float dt = last == 0 ? 0.0f : (now - last) / 1000.0f;
    last = now;
    detail::UpdateFrame(dt, true);
    detail::RolledByHost() = true;
}

}  // namespace engine::input
