#pragma once
// ControlsScreen: the settings' page where every action is remapped, on the keyboard and
// on a gamepad. Each row is an action: a named button ("Jump") or one direction of a move
// axis ("Vertical+", "Horizontal-"). Pressing a row's key (or pad) button listens: the next
// key (or gamepad button) pressed becomes that action's first binding and is taken off the
// other actions; Escape (or the pad's Back) stops listening. Every change is written at
// once to the bindings file (the --bindings file, else bindings.json in the data folder).
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/input/InputBindings.h"
#include <string>
#include <vector>

namespace engine::ui {
class Text;
}

namespace game {

class ControlsScreen : public engine::Behaviour {
    ENGINE_COMPONENT(ControlsScreen)

public:
    std::vector<std::string> actions;                  // one per row
    std::vector<engine::Ref<engine::ui::Text>> keyTexts, padTexts;  // the rows' button labels
    engine::Ref<engine::ui::Text> hint;                // what the screen waits for

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

    void ListenKey(int row);
    void ListenPad(int row);
    // Back to the built-in bindings (and the file written so).
    void ResetDefaults();
    bool Listening() const { return listenRow_ >= 0; }

    // The first key / pad button of a row's action ("None" when it has none).
    static std::string KeyOf(const engine::InputBindings& b, const std::string& action);
    static std::string PadOf(const engine::InputBindings& b, const std::string& action);
    // Makes `key` the action's first key, taking it off every other action of `all`.
    static bool AssignKey(engine::InputBindings& b, const std::string& action, engine::KeyCode key,
                          const std::vector<std::string>& all);
    static bool AssignPad(engine::InputBindings& b, const std::string& action, engine::GamepadButton button,
                          const std::vector<std::string>& all);

    // Where remapped bindings go; empty: bindings.json in the data folder.
    static void SetBindingsFile(const std::string& path);
    static std::string BindingsFile();
    static bool SaveBindings();

private:
    void Refresh();
    void Stop(const std::string& message);
    int listenRow_ = -1;
    bool listenPad_ = false;
    bool padHeld_[static_cast<int>(engine::GamepadButton::Count)] = {};
};

}  // namespace game
