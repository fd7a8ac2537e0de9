/*
 * Converts key, controller-button and controller-axis codes to names and back through one table
 * for each kind. A code is the index into its table, so forward lookup is a bounds check and
 * backward lookup is a linear search that returns the index found.
 */
#include "engine/input/KeyCode.h"
#include <array>
#include <cstring>

namespace engine {

namespace {
constexpr std::array kKeyNames = {
#define ENGINE_KEY_NAME(n) #n,
    ENGINE_KEYCODES(ENGINE_KEY_NAME)
#undef ENGINE_KEY_NAME
};
constexpr std::array kPadButtonNames = {
#define ENGINE_PAD_NAME(n) #n,
    ENGINE_PAD_BUTTONS(ENGINE_PAD_NAME)
#undef ENGINE_PAD_NAME
};
// Written by hand, unlike the two tables above, so its order must follow GamepadAxis; the assert
// below checks the count but not the order.
constexpr std::array kPadAxisNames = {"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
static_assert(kKeyNames.size() == static_cast<size_t>(KeyCode::Count));
static_assert(kPadButtonNames.size() == static_cast<size_t>(GamepadButton::Count));
static_assert(kPadAxisNames.size() == static_cast<size_t>(GamepadAxis::Count));

// Matches the exact text, case included, and leaves `out` untouched when nothing matches.
template <class E, size_t N>
bool FromName(const std::array<const char*, N>& names, const std::string& name, E& out) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}
}  // namespace

const char* KeyName(KeyCode k) {
    // A negative code becomes a huge size_t, so one comparison rejects both ends of the range.
    auto i = static_cast<size_t>(k);
    return i < kKeyNames.size() ? kKeyNames[i] : "None";
}
bool KeyFromName(const std::string& name, KeyCode& out) { return FromName(kKeyNames, name, out); }

const char* GamepadButtonName(GamepadButton b) {
    auto i = static_cast<size_t>(b);
    return i < kPadButtonNames.size() ? kPadButtonNames[i] : "?";
}
bool GamepadButtonFromName(const std::string& name, GamepadButton& out) { return FromName(kPadButtonNames, name, out); }

const char* GamepadAxisName(GamepadAxis a) {
    auto i = static_cast<size_t>(a);
    return i < kPadAxisNames.size() ? kPadAxisNames[i] : "?";
}
bool GamepadAxisFromName(const std::string& name, GamepadAxis& out) { return FromName(kPadAxisNames, name, out); }

}  // namespace engine
