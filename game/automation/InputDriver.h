#pragma once
// InputDriver: plays input into the engine's input queue the way a player's devices do —
// keys, named buttons and axes, taps and drags on the screen — with the releases and
// gesture steps that follow later frames. Scripts and bots drive the game through it; the
// game cannot tell its input from a person's.
//
// Call Tick() once before every engine frame: injected input is applied at the start of
// the next frame, so a press made now is seen in the coming frame and released in the one
// after.
#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace game::automation {

class InputDriver {
public:
    ~InputDriver();

    // Down, up, or a press: down now, up one frame later.
    void Key(engine::KeyCode key, bool down);
    void PressKey(engine::KeyCode key);
    void Button(const std::string& name, bool down);
    void PressButton(const std::string& name);
    // Holds the axis at `value`; with `seconds` >= 0 lets it go after that much game time
    // (scaled, like the player's own hold).
    void Axis(const std::string& name, float value, float seconds = -1.0f);

    // A finger press and release at a screen point (pixels, origin bottom-left).
    void Tap(engine::Vector2 screen);
    // A finger drag from a screen point by `delta` pixels over `seconds` of engine time
    // (unscaled, so it finishes in a paused game too), then a release.
    void Drag(engine::Vector2 from, engine::Vector2 delta, float seconds);
    // A tap or drag is still being played.
    bool Busy() const { return !gestures_.empty(); }

    // Advances releases and gestures; call once before every engine frame.
    void Tick();
    // Lets go of everything this driver holds.
    void ReleaseAll();

    // Finger ids of the automation's touches (kept clear of real fingers).
    static constexpr int TapFinger = 71;
    static constexpr int DragFinger = 72;

private:
    struct Release {
        enum class Kind { Key, Button, Axis } kind = Kind::Key;
        engine::KeyCode key = engine::KeyCode::None;
        std::string name;
        int64_t frame = -1;     // release once this frame has run
        double time = -1;       // release at this scaled time
    };
    struct Gesture {
        int finger = 0;
        engine::Vector2 from{0.0f}, delta{0.0f};
        double start = 0, seconds = 0;  // unscaled engine time
        bool began = false;
        bool tap = false;
    };
    void Drop(Release::Kind kind, engine::KeyCode key, const std::string& name);

    std::vector<Release> releases_;
    std::vector<Gesture> gestures_;
    std::vector<engine::KeyCode> heldKeys_;
    std::vector<std::string> heldButtons_, heldAxes_;
};

}  // namespace game::automation
