/*
 * Lets the player rebind the game's actions, one table row each, to keys and gamepad buttons.
 * Choosing a row puts the screen into a listening state, in which OnFrame waits for the next
 * press, changes a copy of the bindings, hands it to the input system and writes it to a file.
 * Leaving that state redraws all rows from the live bindings. Key and gamepad assignment share one
 * template, which differs only in the list it works on.
 */
#include "game/ui/ControlsScreen.h"
#include "engine/application/Paths.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace engine;

namespace game {

namespace {

// Empty until SetBindingsFile is called, which BindingsFile takes as "use the data folder".
std::string& BindingsPath() {
    static std::string path;
    return path;
}

// "Vertical+" → the axis Vertical, positive; anything else names a button.
struct Action {
    std::string name;
    // `positive` has a meaning only when `axis` is true.
    bool axis = false, positive = true;
};
// "Vertical-" gives the name Vertical, axis, negative; "Jump" stays a button. A button whose own
// name ends in + or - could not be reached this way.
Action Parse(const std::string& a) {
    Action r;
    r.name = a;
    if (!a.empty() && (a.back() == '+' || a.back() == '-')) {
        r.axis = true;
        r.positive = a.back() == '+';
        r.name = a.substr(0, a.size() - 1);
    }
    return r;
}

// The pointer leads into `b` itself, so writing through it changes the bindings, and it must not
// outlive them. An unknown name gives null.
std::vector<KeyCode>* KeysOf(InputBindings& b, const Action& a) {
    if (a.axis) {
        AxisBinding* ax = b.FindAxis(a.name);
        return ax ? (a.positive ? &ax->positiveKeys : &ax->negativeKeys) : nullptr;
    }
    ButtonBinding* bt = b.FindButton(a.name);
    return bt ? &bt->keys : nullptr;
}
std::vector<GamepadButton>* PadsOf(InputBindings& b, const Action& a) {
    if (a.axis) {
        AxisBinding* ax = b.FindAxis(a.name);
        return ax ? (a.positive ? &ax->positiveButtons : &ax->negativeButtons) : nullptr;
    }
    ButtonBinding* bt = b.FindButton(a.name);
    return bt ? &bt->gamepadButtons : nullptr;
}

// Makes `value` the first binding of `action` and takes it from the other actions in `all`. With F
// given to an action bound to Space, Enter and K, the list becomes F, Space, Enter, K, and then
// Space is dropped: F, Enter, K. Actions outside `all` are not looked at and may keep the same
// value.
template <class T>
bool Assign(InputBindings& b, const std::string& action, T value, const std::vector<std::string>& all,
            std::vector<T>* (*of)(InputBindings&, const Action&)) {
    std::vector<T>* mine = of(b, Parse(action));
    // Decided before anything is changed, so an unknown action leaves the bindings as they were.
    if (!mine) return false;
    for (const std::string& other : all) {
        if (other == action) continue;
        // This can leave another action with no binding at all; its row then reads "None".
        if (std::vector<T>* v = of(b, Parse(other))) v->erase(std::remove(v->begin(), v->end(), value), v->end());
    }
    // Prevents a double entry when the value was already a later binding of this action.
    mine->erase(std::remove(mine->begin(), mine->end(), value), mine->end());
    mine->insert(mine->begin(), value);
    if (mine->size() > 1) mine->erase(mine->begin() + 1);  // the old first binding goes; the rest stay
    return true;
}

}  // namespace

void ControlsScreen::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("actions", actions);
    v("keyTexts", keyTexts);
    v("padTexts", padTexts);
    v("hint", hint);
}

std::string ControlsScreen::KeyOf(const InputBindings& b, const std::string& action) {
    // The cast is needed because KeysOf returns a writable list; here it is only read. An unknown
    // action and an unbound one both give "None".
    std::vector<KeyCode>* keys = KeysOf(const_cast<InputBindings&>(b), Parse(action));
    return keys && !keys->empty() ? KeyName(keys->front()) : "None";
}
std::string ControlsScreen::PadOf(const InputBindings& b, const std::string& action) {
    std::vector<GamepadButton>* pads = PadsOf(const_cast<InputBindings&>(b), Parse(action));
    return pads && !pads->empty() ? GamepadButtonName(pads->front()) : "None";
}

bool ControlsScreen::AssignKey(InputBindings& b, const std::string& action, KeyCode key, const std::vector<std::string>& all) {
    return Assign<KeyCode>(b, action, key, all, &KeysOf);
}
bool ControlsScreen::AssignPad(InputBindings& b, const std::string& action, GamepadButton button,
                               const std::vector<std::string>& all) {
    return Assign<GamepadButton>(b, action, button, all, &PadsOf);
}

void ControlsScreen::SetBindingsFile(const std::string& path) { BindingsPath() = path; }
// A path that was set wins over the data folder. An empty result means there is nowhere to save.
std::string ControlsScreen::BindingsFile() {
    if (!BindingsPath().empty()) return BindingsPath();
    const std::string dir = Paths::DataDir();
    return dir.empty() ? std::string() : (std::filesystem::path(dir) / "bindings.json").string();
}

// Writes the bindings the input system holds at this moment, so a change must be handed to
// Input::SetBindings first. On failure the new bindings stay active and only the file is missing.
bool ControlsScreen::SaveBindings() {
    const std::string path = BindingsFile();
    if (path.empty()) {
        Log::Warning("Controls: no data folder; the new bindings last until the game quits");
        return false;
    }
    std::ofstream out(path, std::ios::trunc);
    out << Input::Bindings().ToText();
    // Closed before the test because buffered text may reach the disk only now. A file that could
    // not be opened fails the same test.
    out.close();
    if (!out) {
        Log::Warning("Controls: {} could not be written; the new bindings last until the game quits", path);
        return false;
    }
    Log::Info("Controls: bindings saved to {}", path);
    return true;
}

void ControlsScreen::OnEnable() {
    // Listening must not survive closing and reopening the page, or the next press would rebind a
    // row nobody chose.
    listenRow_ = -1;
    Refresh();
    if (hint) hint->SetText("Press a key or a button to change it");
}

void ControlsScreen::OnDisable() { listenRow_ = -1; }

// Texts are matched to actions by index. Either list may be shorter than `actions` or have empty
// places; those rows are skipped.
void ControlsScreen::Refresh() {
    const InputBindings& b = Input::Bindings();
    for (size_t i = 0; i < actions.size(); ++i) {
        if (i < keyTexts.size() && keyTexts[i]) keyTexts[i]->SetText(KeyOf(b, actions[i]));
        if (i < padTexts.size() && padTexts[i]) padTexts[i]->SetText(PadOf(b, actions[i]));
    }
}

void ControlsScreen::ListenKey(int row) {
    if (row < 0 || row >= static_cast<int>(actions.size())) return;
    listenRow_ = row;
    listenPad_ = false;
    if (row < static_cast<int>(keyTexts.size()) && keyTexts[row]) keyTexts[row]->SetText("...");
    if (hint) hint->SetText("Press the new key (Esc: keep the old one)");
}

void ControlsScreen::ListenPad(int row) {
    if (row < 0 || row >= static_cast<int>(actions.size())) return;
    listenRow_ = row;
    listenPad_ = true;
    // Notes what is already down, so the button that chose this row, still held, is not taken as
    // the new binding.
    for (int b = 0; b < static_cast<int>(GamepadButton::Count); ++b)
        padHeld_[b] = Input::GetGamepadButton(static_cast<GamepadButton>(b));
    if (row < static_cast<int>(padTexts.size()) && padTexts[row]) padTexts[row]->SetText("...");
    if (hint) hint->SetText("Press the new gamepad button (Back: keep the old one)");
}

// The shared way out of listening: the redraw replaces the "..." with the binding now in force,
// changed or not.
void ControlsScreen::Stop(const std::string& message) {
    listenRow_ = -1;
    Refresh();
    if (hint) hint->SetText(message);
}

// The reset must come before the save, which writes the live bindings. Stop also ends any
// listening under way.
void ControlsScreen::ResetDefaults() {
    Input::ResetBindings();
    SaveBindings();
    Stop("Back to the default controls");
}

void ControlsScreen::OnFrame() {
    if (listenRow_ < 0) return;
    const std::string action = actions[static_cast<size_t>(listenRow_)];
    if (!listenPad_) {
        // Tested before the scan, which would otherwise bind Escape like any other key.
        if (Input::GetKeyDown(KeyCode::Escape)) return Stop("Unchanged");
        for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k) {
            if (!Input::GetKeyDown(static_cast<KeyCode>(k))) continue;
            // The change is made on a copy and handed over only if the assignment succeeded, so
            // the live bindings are never half edited.
            InputBindings b = Input::Bindings();
            if (AssignKey(b, action, static_cast<KeyCode>(k), actions)) {
                Input::SetBindings(b);
                SaveBindings();
            }
            // Returning here means one press binds one key: of two pressed in the same frame, the
            // lower key code wins.
            return Stop(std::string(KeyName(static_cast<KeyCode>(k))) + " is now " + action);
        }
        return;
    }
    for (int p = 0; p < static_cast<int>(GamepadButton::Count); ++p) {
        const bool held = Input::GetGamepadButton(static_cast<GamepadButton>(p));
        // Counts only the change from up to down. A button held since ListenPad must be released,
        // which clears its entry, and pressed again before it is accepted.
        const bool pressed = held && !padHeld_[p];
        padHeld_[p] = held;
        if (!pressed) continue;
        // Back cancels here as Escape does for keys, so this screen cannot bind it.
        if (static_cast<GamepadButton>(p) == GamepadButton::Back) return Stop("Unchanged");
        InputBindings b = Input::Bindings();
        if (AssignPad(b, action, static_cast<GamepadButton>(p), actions)) {
            Input::SetBindings(b);
            SaveBindings();
        }
        return Stop(std::string(GamepadButtonName(static_cast<GamepadButton>(p))) + " is now " + action);
    }
    // Escape cancels here too, so a player with no gamepad connected can still leave this mode.
    if (Input::GetKeyDown(KeyCode::Escape)) Stop("Unchanged");
}

ENGINE_REGISTER_TYPE(ControlsScreen)
    .Method("ListenKey", &ControlsScreen::ListenKey)
    .Method("ListenPad", &ControlsScreen::ListenPad)
    .Method("ResetDefaults", &ControlsScreen::ResetDefaults);

}  // namespace game
