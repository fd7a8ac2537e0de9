#pragma once
// PauseShortcut: the pause key ("Pause": Esc, P, a gamepad's Start) presses the HUD's pause
// button while play is up with no panel open, and the pause panel's Resume button while
// that panel is up — the same clicks, so the same listeners run.
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include <string>
#include <vector>

namespace engine::ui {
class Button;
}

namespace game {

class PauseShortcut : public engine::Behaviour {
    ENGINE_COMPONENT(PauseShortcut)

public:
    std::string buttonName = "Pause";
    engine::Ref<engine::ui::Button> pauseButton;   // on the gameplay HUD
    engine::Ref<engine::ui::Button> resumeButton;  // on the pause panel
    engine::Ref<engine::GameObject> pausePanel;
    // Panels over play that the key leaves alone (settings, milestone, level failed, ...).
    std::vector<engine::Ref<engine::GameObject>> otherPanels;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;

    // What the key does now; the frame hook calls it on a press.
    void Press();
};

}  // namespace game
