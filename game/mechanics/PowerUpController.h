#pragma once
// PowerUpController: the power-up panel and its buttons. Play reaches it to switch the
// buttons off while the character ragdolls and to move the jetpack's destination on.
#include "engine/core/Ref.h"
#include "game/core/GenericSingleton.h"
#include <vector>

namespace engine::ui {
class Button;
}

namespace game {

class PowerUpController : public GenericSingleton<PowerUpController> {
    ENGINE_COMPONENT(PowerUpController)

public:
    std::vector<engine::Ref<engine::ui::Button>> powerupButtons;
    int jetpackIndex = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void SetButtonsInteractable(bool on);
    void IncreaseJetpackIndex() { ++jetpackIndex; }
    void ResetJetpackIndex() { jetpackIndex = 0; }
    // Makes the power-up buttons usable (or not).
    void PowerUpInteractable(bool on) { SetButtonsInteractable(on); }
};

}  // namespace game
