#pragma once
// PowerUpKeys: the power-up panel from the keyboard, where the cursor belongs to the camera
// during play: Q opens and shuts the strip, 1, 2 and 3 press its buttons while it is open.
// The key hints next to the buttons show only when the on-screen controls are not in use.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/input/KeyCode.h"
#include <vector>

namespace game {

class PowerUpKeys : public engine::Behaviour {
    ENGINE_COMPONENT(PowerUpKeys)

public:
    std::vector<engine::Ref<engine::GameObject>> keyHints;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;
};

}  // namespace game
