/*
 * Turns queued raw events into per-frame input state and answers queries from it. Events, injected
 * ones included, wait in one queue until UpdateFrame, which notes the held named buttons, clears
 * the last frame's edges with Roll, lets the tap see the batch, applies it and then eases the
 * bound axes. Key, mouse, touch and pad queries read that state directly, while named axes and
 * buttons go through the bindings and obey the lock. On-screen controls skip the queue and take
 * effect at once.
 */
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/input/InputQueue.h"
#include "engine/input/Recorder.h"
#include <bitset>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace engine {

namespace {
using input::detail::EventType;
using input::detail::RawEvent;

constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);
constexpr size_t kPadButtons = static_cast<size_t>(GamepadButton::Count);
constexpr size_t kPadAxes = static_cast<size_t>(GamepadAxis::Count);
constexpr int kMouseButtons = static_cast<int>(MouseButton::Count);

struct PadState {
    bool held[kPadButtons] = {};
    bool down[kPadButtons] = {};
    bool up[kPadButtons] = {};
    float axes[kPadAxes] = {};
};

struct TouchRec {
    Touch touch;
    bool endPending = false;  // ended in the frame it began: Ended is reported next frame
    bool cancelPending = false;
};

struct State {
    std::vector<RawEvent> queue;
    std::bitset<kKeys> keyHeld, keyDown, keyUp;
    bool mouseHeld[kMouseButtons] = {}, mouseDown[kMouseButtons] = {}, mouseUp[kMouseButtons] = {};
    Vector2 mousePos{0.0f}, mouseDelta{0.0f}, wheel{0.0f};
    bool mousePosKnown = false;
    std::vector<TouchRec> touches;
    // Copy of `touches` without the pending flags, rebuilt once the frame's events are applied.
    // Callers see this list, so it stays steady between updates.
    std::vector<Touch> touchView;
    bool mouseSimulatesTouch = false;
    std::map<int, PadState> pads;  // by controller instance id; -1 is the injected pad
    InputBindings bindings = InputBindings::Defaults();
    // The eased key and button part of each axis, carried from frame to frame. Analog sources are
    // not in it; GetAxis reads them fresh.
    std::unordered_map<std::string, float> smoothed;
    std::unordered_map<std::string, float> virtualAxes, injectedAxes;
    std::unordered_map<std::string, int> virtualButtons;
    // On-screen buttons pressed / let go in this frame: a tap shorter than a frame still
    // counts as a press.
    std::set<std::string> virtualDown, virtualUp;
    std::unordered_map<std::string, bool> injectedButtons;
    // Whether each bound button was held before this frame's events; the edge queries compare
    // against it.
    std::unordered_map<std::string, bool> prevHeld;
    std::set<std::string> warned;
    bool locked = false;
    bool cursorVisible = true;
    CursorLockMode cursorLock = CursorLockMode::None;
    int screenW = 1920, screenH = 1080;
    float pixelsPerPoint = 1.0f;
};

// Built on first use, so it also works when called during the static initialisation of another
// source file.
State& S() {
    static State s;
    return s;
}

// Codes out of range share slot 0. Apply ignores that slot, so it stays false and a binding with a
// bad key simply reads as not held.
size_t KeyIndex(KeyCode k) {
    auto i = static_cast<size_t>(k);
    return i < kKeys ? i : 0;
}
bool ValidMouse(int b) { return b >= 0 && b < kMouseButtons; }

void RebuildTouchView() {
    State& s = S();
    s.touchView.clear();
    for (auto& t : s.touches) s.touchView.push_back(t.touch);
}

TouchRec* FindTouch(int id) {
    for (auto& t : S().touches)
        if (t.touch.fingerId == id) return &t;
    return nullptr;
}

// Moves one finger through its phases. Began has to stay visible for a whole frame, so an end in
// the same frame is parked in a pending flag that Roll turns into the phase. Begin at (10, 10),
// move to (15, 10) and end there in one batch: this frame reports Began at (15, 10) with delta (5,
// 0), the next frame Ended with delta 0.
void ApplyTouch(int id, TouchPhase phase, Vector2 pos) {
    State& s = S();
    TouchRec* t = FindTouch(id);
    switch (phase) {
        case TouchPhase::Began: {
            if (t && t->touch.phase != TouchPhase::Ended && t->touch.phase != TouchPhase::Canceled) {
                t->touch.position = pos;  // a repeated begin of a live finger is a move
                break;
            }
            // A reused finger id replaces its finished record, which keeps one record for each id.
            // `t` dangles after the erase and must not be used again.
            if (t) s.touches.erase(s.touches.begin() + (t - s.touches.data()));
            TouchRec r;
            r.touch.fingerId = id;
            r.touch.phase = TouchPhase::Began;
            r.touch.position = r.touch.startPosition = pos;
            s.touches.push_back(r);
            break;
        }
        case TouchPhase::Moved:
        case TouchPhase::Stationary: {
            // Movement after an end or cancel is dropped, so the finger keeps the position where
            // it was lifted.
            if (!t || t->endPending || t->touch.phase == TouchPhase::Ended || t->touch.phase == TouchPhase::Canceled) break;
            Vector2 d = pos - t->touch.position;
            t->touch.deltaPosition += d;
            t->touch.position = pos;
            // Only a resting finger becomes Moved. One that began this frame keeps Began, and an
            // event without movement leaves it Stationary.
            if (t->touch.phase == TouchPhase::Stationary && d != Vector2(0.0f)) t->touch.phase = TouchPhase::Moved;
            break;
        }
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (!t || t->touch.phase == TouchPhase::Ended || t->touch.phase == TouchPhase::Canceled) break;
            t->touch.deltaPosition += pos - t->touch.position;
            t->touch.position = pos;
            if (t->touch.phase == TouchPhase::Began) {
                (phase == TouchPhase::Ended ? t->endPending : t->cancelPending) = true;
            } else {
                t->touch.phase = phase;
            }
            break;
    }
}

// Creates the record on first use, so a button or axis event works even if no PadAdded came before
// it. The injected pad comes into being this way.
PadState& Pad(int device) { return S().pads[device]; }

void Apply(const RawEvent& e) {
    State& s = S();
    switch (e.type) {
        case EventType::Key: {
            size_t i = KeyIndex(static_cast<KeyCode>(e.code));
            if (i == 0) break;
            // Edges are set only when the held state really changes, so repeated down events from
            // a held key are not new presses. Down and up in one batch set both edges, though the
            // key ends up not held.
            if (e.down && !s.keyHeld[i]) s.keyDown[i] = true;
            if (!e.down && s.keyHeld[i]) s.keyUp[i] = true;
            s.keyHeld[i] = e.down;
            break;
        }
        case EventType::MouseButton:
            if (!ValidMouse(e.code)) break;
            if (e.down && !s.mouseHeld[e.code]) s.mouseDown[e.code] = true;
            if (!e.down && s.mouseHeld[e.code]) s.mouseUp[e.code] = true;
            s.mouseHeld[e.code] = e.down;
            // The simulated finger starts and ends at the last known mouse position; the position
            // in the button event is not used.
            if (e.code == 0 && s.mouseSimulatesTouch)
                ApplyTouch(Input::MouseTouchId, e.down ? TouchPhase::Began : TouchPhase::Ended, s.mousePos);
            break;
        case EventType::MouseMove:
            // The first known position only sets the base. Otherwise a first event at (960, 540)
            // would count as a movement of that size from (0, 0).
            if (s.mousePosKnown) s.mouseDelta += e.position - s.mousePos;
            s.mousePos = e.position;
            s.mousePosKnown = true;
            if (s.mouseSimulatesTouch && s.mouseHeld[0]) ApplyTouch(Input::MouseTouchId, TouchPhase::Moved, s.mousePos);
            break;
        case EventType::MouseDelta: s.mouseDelta += e.position; break;
        case EventType::MouseWheel: s.wheel += e.position; break;
        case EventType::Touch: ApplyTouch(e.code, e.phase, e.position); break;
        case EventType::PadAdded: Pad(e.device); break;
        case EventType::PadRemoved: s.pads.erase(e.device); break;
        case EventType::PadButton: {
            if (e.code < 0 || e.code >= static_cast<int>(kPadButtons)) break;
            PadState& p = Pad(e.device);
            if (e.down && !p.held[e.code]) p.down[e.code] = true;
            if (!e.down && p.held[e.code]) p.up[e.code] = true;
            p.held[e.code] = e.down;
            break;
        }
        case EventType::PadAxis:
            if (e.code < 0 || e.code >= static_cast<int>(kPadAxes)) break;
            Pad(e.device).axes[e.code] = std::clamp(e.value, -1.0f, 1.0f);
            break;
        case EventType::NamedAxis:
            // A zero value removes the entry, so the map holds only injections in force. For
            // injected buttons, being in the map is itself the held state.
            if (e.value == 0.0f) s.injectedAxes.erase(e.name);
            else s.injectedAxes[e.name] = e.value;
            break;
        case EventType::NamedButton:
            if (e.down) s.injectedButtons[e.name] = true;
            else s.injectedButtons.erase(e.name);
            break;
        case EventType::ReleaseAll:
            // Lets go of everything with normal release edges, so listeners see key, button and
            // pad releases as if they were real. Injected names and on-screen controls keep their
            // state.
            for (size_t i = 0; i < kKeys; ++i)
                if (s.keyHeld[i]) {
                    s.keyHeld[i] = false;
                    s.keyUp[i] = true;
                }
            for (int b = 0; b < kMouseButtons; ++b)
                if (s.mouseHeld[b]) {
                    s.mouseHeld[b] = false;
                    s.mouseUp[b] = true;
                }
            // A cancel changes the record in place and never adds or removes one, so calling
            // ApplyTouch inside this loop keeps the iteration valid.
            for (auto& t : s.touches) ApplyTouch(t.touch.fingerId, TouchPhase::Canceled, t.touch.position);
            for (auto& [id, p] : s.pads) {
                for (size_t b = 0; b < kPadButtons; ++b)
                    if (p.held[b]) {
                        p.held[b] = false;
                        p.up[b] = true;
                    }
                for (float& a : p.axes) a = 0;
            }
            break;
    }
}

// Ends the previous frame: edges, mouse movement and wheel go back to nothing, while held states
// and pad axes stay, since they last until an event changes them.
void Roll() {
    State& s = S();
    s.keyDown.reset();
    s.virtualDown.clear();
    s.virtualUp.clear();
    s.keyUp.reset();
    for (int b = 0; b < kMouseButtons; ++b) s.mouseDown[b] = s.mouseUp[b] = false;
    s.mouseDelta = s.wheel = Vector2(0.0f);
    for (auto& [id, p] : s.pads)
        for (size_t b = 0; b < kPadButtons; ++b) p.down[b] = p.up[b] = false;
    std::vector<TouchRec> kept;
    for (auto& t : s.touches) {
        // Finished touches have been visible for one frame and go now. The others lose their delta
        // and take a parked end or cancel as their phase, or else rest until a move arrives.
        if (t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled) continue;
        t.touch.deltaPosition = Vector2(0.0f);
        if (t.endPending) t.touch.phase = TouchPhase::Ended;
        else if (t.cancelPending) t.touch.phase = TouchPhase::Canceled;
        else t.touch.phase = TouchPhase::Stationary;
        t.endPending = t.cancelPending = false;
        kept.push_back(t);
    }
    s.touches.swap(kept);
}

bool PadHeld(GamepadButton b) {
    for (auto& [id, p] : S().pads)
        if (p.held[static_cast<size_t>(b)]) return true;
    return false;
}
bool PadDown(GamepadButton b) {
    for (auto& [id, p] : S().pads)
        if (p.down[static_cast<size_t>(b)]) return true;
    return false;
}
bool PadUp(GamepadButton b) {
    for (auto& [id, p] : S().pads)
        if (p.up[static_cast<size_t>(b)]) return true;
    return false;
}
// With several controllers the strongest deflection wins and keeps its sign: 0.3 and -0.8 give
// -0.8.
float PadAxis(GamepadAxis a) {
    float best = 0;
    for (auto& [id, p] : S().pads) {
        float v = p.axes[static_cast<size_t>(a)];
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

// Keys and controller buttons of an axis: -1, 0 or 1.
float DigitalAxis(const AxisBinding& a) {
    State& s = S();
    float v = 0;
    bool pos = false, neg = false;
    for (KeyCode k : a.positiveKeys) pos = pos || s.keyHeld[KeyIndex(k)];
    for (KeyCode k : a.negativeKeys) neg = neg || s.keyHeld[KeyIndex(k)];
    for (GamepadButton b : a.positiveButtons) pos = pos || PadHeld(b);
    for (GamepadButton b : a.negativeButtons) neg = neg || PadHeld(b);
    if (pos) v += 1;
    if (neg) v -= 1;
    return v;
}

// Analog sources of an axis: controller axes, on-screen controls, injection, mouse.
float AnalogAxis(const AxisBinding& a) {
    State& s = S();
    float best = 0;
    // The source with the largest magnitude wins; on a tie the one taken first stays.
    auto take = [&best](float v) {
        if (std::fabs(v) > std::fabs(best)) best = v;
    };
    for (GamepadAxis ga : a.gamepadAxes) {
        float v = PadAxis(ga);
        float m = std::fabs(v);
        // Rescales what lies beyond the dead zone so the value starts from 0 without a jump. With
        // a dead zone of 0.2, an input of 0.2 gives 0, 0.6 gives 0.5 and 1 gives 1. Pad values are
        // clamped to 1, so a dead zone of exactly 1 takes the zero branch and does not divide by
        // zero.
        v = m <= a.deadZone ? 0.0f : std::copysign((m - a.deadZone) / (1.0f - a.deadZone), v);
        take(a.invert ? -v : v);
    }
    // On-screen and injected values are used as they come, without dead zone or inversion.
    if (auto it = s.virtualAxes.find(a.name); it != s.virtualAxes.end()) take(it->second);
    if (auto it = s.injectedAxes.find(a.name); it != s.injectedAxes.end()) take(it->second);
    switch (a.mouse) {
        case MouseAxis::X: take(s.mouseDelta.x * a.sensitivity); break;
        case MouseAxis::Y: take(s.mouseDelta.y * a.sensitivity); break;
        case MouseAxis::Wheel: take(s.wheel.y * a.sensitivity); break;
        case MouseAxis::None: break;
    }
    return best;
}

bool ButtonHeldRaw(const ButtonBinding& b) {
    State& s = S();
    for (KeyCode k : b.keys)
        if (s.keyHeld[KeyIndex(k)]) return true;
    for (GamepadButton g : b.gamepadButtons)
        if (PadHeld(g)) return true;
    for (GamepadAxis a : b.gamepadAxes) {
        float v = PadAxis(a);
        bool trigger = a == GamepadAxis::LeftTrigger || a == GamepadAxis::RightTrigger;
        // A stick presses the button in either direction, a trigger only with a positive value. At
        // threshold 0.5, a stick at -0.8 counts as held.
        if ((trigger ? v : std::fabs(v)) > b.threshold) return true;
    }
    for (MouseButton m : b.mouseButtons)
        if (s.mouseHeld[static_cast<int>(m)]) return true;
    if (auto it = s.virtualButtons.find(b.name); it != s.virtualButtons.end() && it->second > 0) return true;
    return s.injectedButtons.count(b.name) > 0;
}

// Released and pressed again within one frame still counts as an edge.
bool ButtonPressedFlag(const ButtonBinding& b) {
    // Pad axes and injected names have no edge flags. Their presses show only as a difference
    // between prevHeld and the present state.
    State& s = S();
    for (KeyCode k : b.keys)
        if (s.keyDown[KeyIndex(k)]) return true;
    for (GamepadButton g : b.gamepadButtons)
        if (PadDown(g)) return true;
    for (MouseButton m : b.mouseButtons)
        if (s.mouseDown[static_cast<int>(m)]) return true;
    return s.virtualDown.count(b.name) > 0;
}
bool ButtonReleasedFlag(const ButtonBinding& b) {
    State& s = S();
    for (KeyCode k : b.keys)
        if (s.keyUp[KeyIndex(k)]) return true;
    for (GamepadButton g : b.gamepadButtons)
        if (PadUp(g)) return true;
    for (MouseButton m : b.mouseButtons)
        if (s.mouseUp[static_cast<int>(m)]) return true;
    return s.virtualUp.count(b.name) > 0;
}

const AxisBinding* Axis(const std::string& name) {
    State& s = S();
    const AxisBinding* a = s.bindings.FindAxis(name);
    // insert reports true only the first time, so a missing name that is queried each frame is
    // logged once. The prefix keeps an axis and a button of the same name apart.
    if (!a && s.warned.insert("axis:" + name).second) Log::Error("Input axis \"{}\" is not set up", name);
    return a;
}
const ButtonBinding* Button(const std::string& name) {
    State& s = S();
    const ButtonBinding* b = s.bindings.FindButton(name);
    if (!b && s.warned.insert("button:" + name).second) Log::Error("Input button \"{}\" is not set up", name);
    return b;
}

bool PrevHeld(const std::string& name) {
    auto it = S().prevHeld.find(name);
    return it != S().prevHeld.end() && it->second;
}
}  // namespace

namespace input::detail {
// Nothing changes until the next UpdateFrame, so a query right after an injection still gives the
// old state.
void Push(RawEvent e) { S().queue.push_back(std::move(e)); }
bool& RolledByHost() {
    static bool rolled = false;
    return rolled;
}
}  // namespace input::detail

// ---- frame ----

void Input::Update(float dt) { input::detail::UpdateFrame(dt, true); }

// With `roll` false, prevHeld and the edge flags are left alone and the new events add to them.
void input::detail::UpdateFrame(float dt, bool roll) {
    State& s = S();
    if (roll) {
        // Must be taken before the new events are applied; afterwards it would equal the present
        // state and a newly held button would look like an old one.
        for (auto& b : s.bindings.buttons) s.prevHeld[b.name] = ButtonHeldRaw(b);
        Roll();
    }
    std::vector<RawEvent> events;
    // Swapping empties the queue first, so events pushed while this batch is handled wait for the
    // next update.
    events.swap(s.queue);
    if (input::InputTap* tap = input::GetInputTap()) tap->FrameEvents(events);  // replays record or replace them
    for (auto& e : events) Apply(e);
    RebuildTouchView();
    for (auto& a : s.bindings.axes) {
        float target = DigitalAxis(a);
        float& v = s.smoothed[a.name];
        if (target != 0.0f) {
            // With snap, a reversed direction starts again from 0. For v = 0.8, target -1,
            // sensitivity 3 and dt 0.1, the result is -0.3; without snap it is 0.5. Sensitivity
            // sets the speed towards the target, gravity the speed back to 0.
            if (a.snap && v * target < 0) v = 0;
            v = math::MoveTowards(v, target, a.sensitivity * dt);
        } else {
            v = math::MoveTowards(v, 0.0f, a.gravity * dt);
        }
    }
}

// Starts afresh, with default bindings, no waiting events and the lock off. Screen values survive,
// and real controllers stay in the list with all their inputs at rest; the injected pad, id -1, is
// dropped.
void Input::ResetAll() {
    State& s = S();
    std::map<int, PadState> pads;
    for (auto& [id, p] : s.pads)
        if (id >= 0) pads[id] = PadState{};  // stay connected
    int w = s.screenW, h = s.screenH;
    float ppp = s.pixelsPerPoint;
    s = State{};
    s.pads = std::move(pads);
    s.screenW = w;
    s.screenH = h;
    s.pixelsPerPoint = ppp;
}

// Goes through the queue, so the releases happen in the next update, in order with other events,
// and the tap sees them too.
void Input::ReleaseAll() { input::detail::Push(RawEvent(EventType::ReleaseAll)); }

// ---- keys ----

bool Input::GetKey(KeyCode k) { return S().keyHeld[KeyIndex(k)] && k != KeyCode::None; }
bool Input::GetKeyDown(KeyCode k) { return S().keyDown[KeyIndex(k)] && k != KeyCode::None; }
bool Input::GetKeyUp(KeyCode k) { return S().keyUp[KeyIndex(k)] && k != KeyCode::None; }
bool Input::AnyKey() { return S().keyHeld.any(); }
bool Input::AnyKeyDown() { return S().keyDown.any(); }

// ---- mouse ----

bool Input::GetMouseButton(int b) { return ValidMouse(b) && S().mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) { return ValidMouse(b) && S().mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return ValidMouse(b) && S().mouseUp[b]; }
Vector2 Input::MousePosition() { return S().mousePos; }
Vector2 Input::MouseDelta() { return S().mouseDelta; }
Vector2 Input::MouseScrollDelta() { return S().wheel; }

// ---- touches ----

int Input::TouchCount() { return static_cast<int>(S().touchView.size()); }
Touch Input::GetTouch(int i) {
    auto& v = S().touchView;
    if (i < 0 || i >= static_cast<int>(v.size())) {
        Log::Error("Input::GetTouch: index {} out of range ({} touches)", i, v.size());
        return Touch{};
    }
    return v[static_cast<size_t>(i)];
}
const std::vector<Touch>& Input::Touches() { return S().touchView; }
void Input::SetMouseSimulatesTouch(bool on) { S().mouseSimulatesTouch = on; }
bool Input::MouseSimulatesTouch() { return S().mouseSimulatesTouch; }

// ---- controllers ----

int Input::GamepadCount() {
    // The injected pad has id -1 and is not counted, although its buttons and axes feed the
    // queries.
    int n = 0;
    for (auto& [id, p] : S().pads)
        if (id >= 0) ++n;
    return n;
}
bool Input::GetGamepadButton(GamepadButton b) { return b < GamepadButton::Count && PadHeld(b); }
float Input::GetGamepadAxis(GamepadAxis a) { return a < GamepadAxis::Count ? PadAxis(a) : 0.0f; }

// ---- named ----

float Input::GetAxis(const std::string& name) {
    const AxisBinding* a = Axis(name);
    if (!a || S().locked) return 0;
    float keys = S().smoothed[name];
    float analog = AnalogAxis(*a);
    float v = std::fabs(analog) > std::fabs(keys) ? analog : keys;
    // Mouse axes are not clamped, because they carry movement rather than a position: 12 units at
    // sensitivity 0.1 give 1.2.
    return a->mouse == MouseAxis::None ? std::clamp(v, -1.0f, 1.0f) : v;
}

float Input::GetAxisRaw(const std::string& name) {
    const AxisBinding* a = Axis(name);
    if (!a || S().locked) return 0;
    // Takes the keys without easing, so a held key gives the full -1 or 1 at once, where GetAxis
    // climbs towards it.
    float keys = DigitalAxis(*a);
    float analog = AnalogAxis(*a);
    float v = std::fabs(analog) > std::fabs(keys) ? analog : keys;
    return a->mouse == MouseAxis::None ? std::clamp(v, -1.0f, 1.0f) : v;
}

bool Input::GetButton(const std::string& name) {
    const ButtonBinding* b = Button(name);
    return b && !S().locked && ButtonHeldRaw(*b);
}
bool Input::GetButtonDown(const std::string& name) {
    const ButtonBinding* b = Button(name);
    // Pressing a second bound key while the first is held is no new press, because the button was
    // already held. A tap that began and ended within this frame is no longer held, but its flag
    // still reports it.
    if (!b || S().locked || PrevHeld(name)) return false;
    return ButtonHeldRaw(*b) || ButtonPressedFlag(*b);
}
bool Input::GetButtonUp(const std::string& name) {
    const ButtonBinding* b = Button(name);
    // There is no release while another source still holds the button. A tap within one frame
    // reports both down and up in that frame.
    if (!b || S().locked || ButtonHeldRaw(*b)) return false;
    return PrevHeld(name) || ButtonReleasedFlag(*b);
}
bool Input::HasAxis(const std::string& name) { return S().bindings.FindAxis(name) != nullptr; }
bool Input::HasButton(const std::string& name) { return S().bindings.FindButton(name) != nullptr; }

// The lock silences only named axes and buttons. Direct key, mouse, touch and pad queries still
// answer, and the state behind them goes on updating.
void Input::SetLocked(bool locked) { S().locked = locked; }
bool Input::IsLocked() { return S().locked; }

// ---- system cursor ----

void Input::SetCursorVisible(bool visible) { S().cursorVisible = visible; }
bool Input::CursorVisible() { return S().cursorVisible; }
void Input::SetCursorLockMode(CursorLockMode mode) {
    State& s = S();
    // A locked mouse reports movement only: the next position after a change starts afresh.
    if (mode != s.cursorLock) s.mousePosKnown = false;
    s.cursorLock = mode;
}
CursorLockMode Input::GetCursorLockMode() { return S().cursorLock; }

// ---- on-screen controls ----

void Input::SetVirtualAxis(const std::string& name, float value) {
    if (value == 0.0f) S().virtualAxes.erase(name);
    else S().virtualAxes[name] = std::clamp(value, -1.0f, 1.0f);
}
// Counts holders, so several on-screen controls can share a name. Two downs give 2 and one press
// edge; the first up leaves 1, and the second gives 0 and the release edge. A surplus up stays at
// 0 without an edge.
void Input::SetVirtualButton(const std::string& name, bool down) {
    State& s = S();
    int& n = s.virtualButtons[name];
    const int was = n;
    n = std::max(0, n + (down ? 1 : -1));
    if (was == 0 && n > 0) s.virtualDown.insert(name);
    if (was > 0 && n == 0) s.virtualUp.insert(name);
}

// ---- injection ----

void Input::InjectKey(KeyCode k, bool down) {
    RawEvent e(EventType::Key);
    e.code = static_cast<int>(k);
    e.down = down;
    input::detail::Push(e);
}
void Input::InjectMouseButton(int button, bool down) {
    RawEvent e(EventType::MouseButton);
    e.code = button;
    e.down = down;
    input::detail::Push(e);
}
void Input::InjectMousePosition(Vector2 p) {
    RawEvent e(EventType::MouseMove);
    e.position = p;
    input::detail::Push(e);
}
void Input::InjectMouseWheel(Vector2 steps) {
    RawEvent e(EventType::MouseWheel);
    e.position = steps;
    input::detail::Push(e);
}
void Input::InjectTouch(int id, TouchPhase phase, Vector2 p) {
    RawEvent e(EventType::Touch);
    e.code = id;
    e.phase = phase;
    e.position = p;
    input::detail::Push(e);
}
void Input::InjectGamepadButton(GamepadButton b, bool down) {
    RawEvent e(EventType::PadButton);
    e.device = -1;
    e.code = static_cast<int>(b);
    e.down = down;
    input::detail::Push(e);
}
void Input::InjectGamepadAxis(GamepadAxis a, float value) {
    RawEvent e(EventType::PadAxis);
    e.device = -1;
    e.code = static_cast<int>(a);
    e.value = value;
    input::detail::Push(e);
}
void Input::InjectAxis(const std::string& name, float value) {
    RawEvent e(EventType::NamedAxis);
    e.name = name;
    e.value = value;
    input::detail::Push(e);
}
void Input::InjectButton(const std::string& name, bool down) {
    RawEvent e(EventType::NamedButton);
    e.name = name;
    e.down = down;
    input::detail::Push(e);
}
void Input::ClearInjected() {
    // Queues a release for each injected name now in force. The values therefore hold until the
    // next update applies the releases.
    std::set<std::string> axes, buttons;
    for (auto& [n, v] : S().injectedAxes) axes.insert(n);
    for (auto& [n, v] : S().injectedButtons) buttons.insert(n);
    for (auto& n : axes) InjectAxis(n, 0);
    for (auto& n : buttons) InjectButton(n, false);
}

// ---- bindings ----

bool Input::LoadBindings(const std::string& path) {
    // Read through the size-limited reader, so a device or a huge file cannot hang a start.
    std::string error;
    // Parsed into a separate object, so a failed read cannot leave half-filled bindings in use. On
    // failure the defaults replace the current bindings, which are not kept.
    InputBindings parsed;
    if (!InputBindings::ReadFile(path, InputBindings::Defaults(), parsed, error)) {
        Log::Error("{}; using the default input bindings", error);
        ResetBindings();
        return false;
    }
    S().bindings = std::move(parsed);
    S().warned.clear();
    return true;
}

bool Input::LoadBindingsFromText(const std::string& text, const std::string& source) {
    std::string error;
    InputBindings parsed;
    if (!InputBindings::Parse(text, source, InputBindings::Defaults(), parsed, error)) {
        Log::Error("{}; using the default input bindings", error);
        ResetBindings();
        return false;
    }
    S().bindings = std::move(parsed);
    // Names already reported are forgotten, so one that is missing from the new bindings is logged
    // again.
    S().warned.clear();
    return true;
}

void Input::SetBindings(const InputBindings& bindings) {
    S().bindings = bindings;
    S().warned.clear();
}

void Input::ResetBindings() {
    S().bindings = InputBindings::Defaults();
    S().warned.clear();
}
const InputBindings& Input::Bindings() { return S().bindings; }

// ---- screen ----

void Input::SetScreenSize(int w, int h, float ppp) {
    State& s = S();
    // Runs before the new size is stored, as it compares against the old one. Sizes are compared
    // after raising them to at least 1, and a change of `ppp` alone does not notify the tap.
    if (input::InputTap* tap = input::GetInputTap())
        if (std::max(1, w) != s.screenW || std::max(1, h) != s.screenH) tap->ScreenSized(w, h, ppp);
    s.screenW = std::max(1, w);
    s.screenH = std::max(1, h);
    // A zero or negative scale falls back to 1, so readers can divide by it, as they can by the
    // width and height.
    s.pixelsPerPoint = ppp > 0 ? ppp : 1.0f;
}
int Input::ScreenWidth() { return S().screenW; }
int Input::ScreenHeight() { return S().screenH; }
float Input::PixelsPerPoint() { return S().pixelsPerPoint; }

}  // namespace engine
