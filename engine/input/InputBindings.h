#pragma once
// Named axes and buttons and what feeds them: keys, mouse, game-controller buttons and
// axes. The built-in defaults cover the game; a JSON settings file can replace entries
// by name (entries it does not name keep their defaults).
//
// The file is read by the engine's JSON reader (errors name file:line:col; nesting and size
// are limited). File format (comments allowed):
//   {
//     "axes": {
//       "Horizontal": { "positive": ["D", "RightArrow"], "negative": ["A", "LeftArrow"],
//                       "gamepadPositive": ["DPadRight"], "gamepadNegative": ["DPadLeft"],
//                       "gamepadAxes": ["LeftX"], "invert": false, "deadZone": 0.2,
//                       "sensitivity": 3, "gravity": 3, "snap": true },
//       "Mouse X":    { "mouse": "X", "sensitivity": 0.1 }
//     },
//     "buttons": {
//       "Jump": { "keys": ["Space"], "gamepad": ["A"], "gamepadAxes": ["RightTrigger"],
//                 "threshold": 0.5, "mouse": ["Left"] }
//     }
//   }
#include "engine/input/KeyCode.h"
#include <cstddef>
#include <string>
#include <vector>

namespace engine {

enum class MouseAxis { None, X, Y, Wheel };

struct AxisBinding {
    std::string name;
    std::vector<KeyCode> positiveKeys, negativeKeys;
    std::vector<GamepadButton> positiveButtons, negativeButtons;
    std::vector<GamepadAxis> gamepadAxes;
    bool invert = false;
    float deadZone = 0.2f;     // of the controller axes, rescaled so the value starts at 0
    MouseAxis mouse = MouseAxis::None;
    // Keys: units per second the smoothed value moves towards the pressed direction.
    // Mouse: multiplier of the per-frame delta in pixels (such axes are not clamped).
    float sensitivity = 3.0f;
    float gravity = 3.0f;      // units per second back to 0 when no key is held
    bool snap = true;          // an opposite key jumps the smoothed value to 0 first
};

struct ButtonBinding {
    std::string name;
    std::vector<KeyCode> keys;
    std::vector<GamepadButton> gamepadButtons;
    std::vector<GamepadAxis> gamepadAxes;  // held while the axis is beyond the threshold
    float threshold = 0.5f;
    std::vector<MouseButton> mouseButtons;
};

struct InputBindings {
    std::vector<AxisBinding> axes;
    std::vector<ButtonBinding> buttons;

    // Axes "Horizontal", "Vertical" (WASD/arrows, left stick, d-pad), "Mouse X", "Mouse Y",
    // "Mouse ScrollWheel", "LookX", "LookY" (right stick; camera look); buttons "Jump",
    // "Sprint", "Interact", "Crouch", "Roll", "Cancel", "Submit", "Pause", "Grayscale".
    static InputBindings Defaults();

    // Reads a bindings file's text over `base`. On failure returns false and sets `error`
    // to "<source>:<line>:<column>: <reason>"; `out` is then left untouched.
    static bool Parse(const std::string& text, const std::string& source, const InputBindings& base,
                      InputBindings& out, std::string& error);
    // Reads a bindings file (at most MaxFileBytes) over `base`, as Parse; a file that cannot
    // be read gives "<path>: <reason>".
    static bool ReadFile(const std::string& path, const InputBindings& base, InputBindings& out, std::string& error);
    static constexpr size_t MaxFileBytes = size_t{16} << 20;

    const AxisBinding* FindAxis(const std::string& name) const;
    const ButtonBinding* FindButton(const std::string& name) const;
    AxisBinding* FindAxis(const std::string& name);
    ButtonBinding* FindButton(const std::string& name);

    // The whole set as a bindings file that Parse reads back to the same bindings.
    std::string ToText() const;
};

}  // namespace engine
