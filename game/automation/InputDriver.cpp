/*
 * Injects keys, buttons, axes and touches into the engine's input and plays the steps that have to
 * follow later. A press takes effect in the held lists at once, while its timed release waits in
 * releases_ and a tap or drag in gestures_. Tick, run before each engine frame, carries out what
 * has come due. The held lists tell ReleaseAll, which the destructor also uses, what is still
 * down.
 */
#include "game/automation/InputDriver.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include <algorithm>

namespace game::automation {

using engine::Input;
using engine::KeyCode;

namespace {
// These clocks read 0 while no engine is current, so asking for the time never needs one.
int64_t Frames() { return engine::Engine::HasCurrent() ? engine::Time::FrameCount() : 0; }
double Scaled() { return engine::Engine::HasCurrent() ? engine::Engine::Current().clock.time : 0.0; }
double Unscaled() { return engine::Engine::HasCurrent() ? engine::Engine::Current().clock.unscaledTime : 0.0; }

// Keeps each value in the list at most once; releasing something that is not held changes nothing.
template <class T>
void Hold(std::vector<T>& held, const T& v, bool down) {
    auto it = std::find(held.begin(), held.end(), v);
    if (down && it == held.end()) held.push_back(v);
    if (!down && it != held.end()) held.erase(it);
}
}  // namespace

InputDriver::~InputDriver() {
    if (engine::Engine::HasCurrent()) ReleaseAll();
}

// Cancels the pending release of one input, so an older timer cannot cut a newer hold short. An
// axis held for 1 s and set again for 1 s at 0.5 s lets go at 1.5 s, not at 1.
void InputDriver::Drop(Release::Kind kind, KeyCode key, const std::string& name) {
    releases_.erase(std::remove_if(releases_.begin(), releases_.end(),
                                   [&](const Release& r) { return r.kind == kind && r.key == key && r.name == name; }),
                    releases_.end());
}

void InputDriver::Key(KeyCode key, bool down) {
    Drop(Release::Kind::Key, key, {});
    Input::InjectKey(key, down);
    Hold(heldKeys_, key, down);
}

void InputDriver::PressKey(KeyCode key) {
    // Has to come before the release is queued, because Key drops any pending release of the same
    // key.
    Key(key, true);
    Release r;
    r.kind = Release::Kind::Key;
    r.key = key;
    // Pressed at frame count 10, the key is due at 11: a Tick before the next engine frame leaves
    // it down, and the one after that frame lifts it.
    r.frame = Frames() + 1;
    releases_.push_back(r);
}

void InputDriver::Button(const std::string& name, bool down) {
    Drop(Release::Kind::Button, KeyCode::None, name);
    Input::InjectButton(name, down);
    Hold(heldButtons_, name, down);
}

void InputDriver::PressButton(const std::string& name) {
    Button(name, true);
    Release r;
    r.kind = Release::Kind::Button;
    r.name = name;
    r.frame = Frames() + 1;
    releases_.push_back(r);
}

void InputDriver::Axis(const std::string& name, float value, float seconds) {
    Drop(Release::Kind::Axis, KeyCode::None, name);
    Input::InjectAxis(name, value);
    // A value of zero counts as letting go, so it is neither held nor given a timer.
    Hold(heldAxes_, name, value != 0.0f);
    if (seconds >= 0 && value != 0.0f) {
        Release r;
    r.kind = Release::Kind::Axis;
        r.name = name;
        // Scaled time stands still while the time scale is 0, so the hold lasts through a pause.
        r.time = Scaled() + seconds;
        releases_.push_back(r);
    }
}

void InputDriver::Tap(engine::Vector2 screen) {
    Gesture g;
    g.finger = TapFinger;
    g.from = screen;
    g.tap = true;
    // For a tap `start` is a frame number, for a drag unscaled seconds; Tick reads it according to
    // `tap`.
    g.start = static_cast<double>(Frames());
    Input::InjectTouch(g.finger, engine::TouchPhase::Began, screen);
    g.began = true;
    gestures_.push_back(g);
}

void InputDriver::Drag(engine::Vector2 from, engine::Vector2 delta, float seconds) {
    Gesture g;
    g.finger = DragFinger;
    g.from = from;
    g.delta = delta;
    g.start = Unscaled();
    g.seconds = std::max(0.0f, seconds);
    Input::InjectTouch(g.finger, engine::TouchPhase::Began, from);
    g.began = true;
    gestures_.push_back(g);
}

void InputDriver::Tick() {
    const int64_t frame = Frames();
    const double now = Scaled();
    for (size_t i = 0; i < releases_.size();) {
        const Release& r = releases_[i];
        // A release without a frame number goes by time, with a tiny slack for rounding.
        const bool due = r.frame >= 0 ? frame >= r.frame : now >= r.time - 1e-9;
        if (!due) {
            ++i;
            continue;
        }
        // Copied and erased first, because the calls below run Drop, which changes releases_ and
        // would leave `r` dangling. The index stays, as the next entry has moved into its place.
        const Release done = r;
        releases_.erase(releases_.begin() + static_cast<std::ptrdiff_t>(i));
        switch (done.kind) {
            case Release::Kind::Key: Key(done.key, false); break;
            case Release::Kind::Button: Button(done.name, false); break;
            case Release::Kind::Axis: Axis(done.name, 0.0f); break;
        }
    }

    // A gesture ends with its release, then stays busy for the frame that applies it.
    for (size_t i = 0; i < gestures_.size();) {
        Gesture& g = gestures_[i];
        if (!g.began) {  // released: the frame that applies it has run
            gestures_.erase(gestures_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (g.tap) {
            if (static_cast<double>(frame) >= g.start + 1) {
                Input::InjectTouch(g.finger, engine::TouchPhase::Ended, g.from);
                g.began = false;
            }
        } else {
            // A drag of 0 seconds reaches its end on the first Tick. At 0.5 s of 2 s, a 200 pixel
            // drag has moved 50.
            const double t = g.seconds > 0 ? (Unscaled() - g.start) / g.seconds : 1.0;
            const float p = static_cast<float>(std::clamp(t, 0.0, 1.0));
            const engine::Vector2 at = g.from + g.delta * p;
            Input::InjectTouch(g.finger, engine::TouchPhase::Moved, at);
            if (p >= 1.0f) {
                Input::InjectTouch(g.finger, engine::TouchPhase::Ended, at);
                g.began = false;
            }
        }
        ++i;
    }
}

void InputDriver::ReleaseAll() {
    releases_.clear();
    for (const Gesture& g : gestures_)
        if (g.began) Input::InjectTouch(g.finger, engine::TouchPhase::Canceled, g.from);
    gestures_.clear();
    // These loops run over copies, because each call removes its entry from the held list.
    for (KeyCode k : std::vector<KeyCode>(heldKeys_)) Key(k, false);
    for (const std::string& b : std::vector<std::string>(heldButtons_)) Button(b, false);
    for (const std::string& a : std::vector<std::string>(heldAxes_)) Axis(a, 0.0f);
}

}  // namespace game::automation
