#include "game/mechanics/PowerUpController.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"

namespace game {

void PowerUpController::VisitFields(engine::FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("powerupButtons", powerupButtons);
}

void PowerUpController::SetButtonsInteractable(bool on) {
    for (auto& b : powerupButtons)
        if (b) b->interactable = on;
}

ENGINE_REGISTER_TYPE(PowerUpController).Method("IncreaseJetpackIndex", &PowerUpController::IncreaseJetpackIndex);

}  // namespace game
