#pragma once
// TouchControls: shows the on-screen controls (joystick, jump button) once touch is used
// and hides them again on keyboard, gamepad or mouse input elsewhere (a mouse click on one
// of them works and keeps them). The contextual action buttons (lever, zipline) stay as
// the game shows them, but in keyboard mode they are drawn only as a key prompt and the
// "Interact" button (E) presses the one that is up. The mode outlives scene reloads.
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include <string>
#include <vector>

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace game {

class TouchControls : public engine::Behaviour {
    ENGINE_COMPONENT(TouchControls)

public:
    std::vector<engine::Ref<engine::GameObject>> touchOnly;      // joystick, jump button
    std::vector<engine::Ref<engine::ui::Button>> actionButtons;  // lever, zipline
    std::vector<std::string> actionPrompts;                      // the key prompt of each
    engine::Ref<engine::ui::Text> keyPrompt;                     // shown in keyboard mode
    std::string interactButton = "Interact";

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnFrame() override;

    // Touch mode: the on-screen controls are up.
    static bool TouchMode() { return touchMode_; }
    static void SetTouchMode(bool on) { touchMode_ = on; }
    void Apply();

private:
    void DetectDevice();
    static inline bool touchMode_ = false;
};

}  // namespace game
