/*
 * Defines the key and controller-button codes as macro lists that expand into enums here and into
 * name tables in KeyCode.cpp, so numbers and names stay in step. The name functions use a code as
 * a table index, which is why the enums count up from 0 without gaps and end in Count.
 */
#pragma once
// Our own key, mouse-button and game-controller names. Bindings files and code use these;
// the SDL bridge maps SDL keycodes and controller buttons/axes onto them.
#include <string>

namespace engine {

// Position sets the value: None is 0, A is 1, Z is 26, Alpha0 is 27. Recordings store these
// numbers, so an entry inserted in the middle shifts the later ones and changes what older
// recordings mean; one added at the end shifts only Count.
#define ENGINE_KEYCODES(M)                                                                          \
    M(None) M(A) M(B) M(C) M(D) M(E) M(F) M(G) M(H) M(I) M(J) M(K) M(L) M(M) M(N) M(O) M(P) M(Q)    \
    M(R) M(S) M(T) M(U) M(V) M(W) M(X) M(Y) M(Z)                                                   \
    M(Alpha0) M(Alpha1) M(Alpha2) M(Alpha3) M(Alpha4) M(Alpha5) M(Alpha6) M(Alpha7) M(Alpha8)        \
    M(Alpha9)                                                                                      \
    M(Space) M(Return) M(Escape) M(Backspace) M(Tab) M(Delete) M(Insert) M(Home) M(End) M(PageUp)   \
    M(PageDown) M(UpArrow) M(DownArrow) M(LeftArrow) M(RightArrow)                                  \
    M(LeftShift) M(RightShift) M(LeftControl) M(RightControl) M(LeftAlt) M(RightAlt)                \
    M(F1) M(F2) M(F3) M(F4) M(F5) M(F6) M(F7) M(F8) M(F9) M(F10) M(F11) M(F12)                      \
    M(Minus) M(Equals) M(LeftBracket) M(RightBracket) M(Semicolon) M(Quote) M(Comma) M(Period)      \
    M(Slash) M(Backslash) M(BackQuote)                                                             \
    M(Keypad0) M(Keypad1) M(Keypad2) M(Keypad3) M(Keypad4) M(Keypad5) M(Keypad6) M(Keypad7)        \
    M(Keypad8) M(Keypad9) M(KeypadEnter) M(KeypadPlus) M(KeypadMinus)

enum class KeyCode : int {
#define ENGINE_KEY_ENUM(n) n,
    ENGINE_KEYCODES(ENGINE_KEY_ENUM)
#undef ENGINE_KEY_ENUM
        Count
};

#define ENGINE_PAD_BUTTONS(M)                                                                       \
    M(A) M(B) M(X) M(Y) M(Back) M(Guide) M(Start) M(LeftStick) M(RightStick) M(LeftShoulder)          \
    M(RightShoulder) M(DPadUp) M(DPadDown) M(DPadLeft) M(DPadRight)

// There is no None here: 0 is a real button, and Count is 15.
enum class GamepadButton : int {
#define ENGINE_PAD_ENUM(n) n,
    ENGINE_PAD_BUTTONS(ENGINE_PAD_ENUM)
#undef ENGINE_PAD_ENUM
        Count
};

// Sticks are -1..1 with +Y up (SDL's down-positive Y is flipped); triggers are 0..1.
enum class GamepadAxis : int { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

enum class MouseButton : int { Left = 0, Right = 1, Middle = 2, Count = 3 };

const char* KeyName(KeyCode k);
// The FromName functions return false for an unknown name. "None" is a known key name, so true
// does not mean a real key.
bool KeyFromName(const std::string& name, KeyCode& out);
const char* GamepadButtonName(GamepadButton b);
bool GamepadButtonFromName(const std::string& name, GamepadButton& out);
const char* GamepadAxisName(GamepadAxis a);
bool GamepadAxisFromName(const std::string& name, GamepadAxis& out);

}  // namespace engine
