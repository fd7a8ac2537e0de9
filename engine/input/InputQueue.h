#pragma once
// Internal: the queue of raw input between two frames, filled by the SDL bridge and the
// injection calls, drained by Input::Update.
#include "engine/input/Input.h"
#include <string>

namespace engine::input::detail {

enum class EventType {
    Key, MouseButton, MouseMove, MouseDelta, MouseWheel, Touch, PadButton, PadAxis, PadAdded, PadRemoved,
    NamedAxis, NamedButton, ReleaseAll
};

struct RawEvent {
    explicit RawEvent(EventType t) : type(t) {}
    EventType type;
    int code = 0;          // key, mouse button, pad button or pad axis
    bool down = false;
    int device = 0;        // controller instance id
    float value = 0;       // axis value
    Vector2 position{0.0f};  // MouseDelta: the movement
    TouchPhase phase = TouchPhase::Began;
    std::string name;      // named axis / button
};

void Push(RawEvent e);
// Applies the queued input; with `roll`, first ends the previous frame (edges, touch
// phases, deltas).
void UpdateFrame(float unscaledDeltaTime, bool roll);
// Set by a host's BeginFrame: the frame is already rolled, the input system only applies.
bool& RolledByHost();

}  // namespace engine::input::detail
