#pragma once
// CursorCapture: the system cursor is captured and hidden during play (the gameplay HUD up,
// no panel open, time running, not in touch mode) so the mouse looks around, and shown and
// free while the main menu, a panel or the pause is up, or while Alt is held in play (to
// click the HUD's buttons).
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include <vector>

namespace game {

class CursorCapture : public engine::Behaviour {
    ENGINE_COMPONENT(CursorCapture)

public:
    engine::Ref<engine::GameObject> gameplayPanel;
    std::vector<engine::Ref<engine::GameObject>> panels;  // any of these up frees the cursor

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnFrame() override;
    void OnDisable() override;

    // Whether play has the mouse now.
    bool WantsCapture() const;

private:
    void Set(bool captured);
    int applied_ = -1;
};

}  // namespace game
