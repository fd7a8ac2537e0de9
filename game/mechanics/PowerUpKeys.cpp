/*
 * Polls the keyboard once a frame and passes key presses to the PowerUpController singleton,
 * pressing the panel's own buttons instead of calling its grants.
 */
#include "game/mechanics/PowerUpKeys.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "game/mechanics/PowerUpController.h"
#include "game/ui/TouchControls.h"

using namespace engine;

namespace game {

void PowerUpKeys::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("keyHints", keyHints);
}

void PowerUpKeys::OnFrame() {
    const bool keyboard = !TouchControls::TouchMode();
    // Runs before the pause check, so the hints follow the control mode even while play is
    // stopped.
    for (auto& h : keyHints)
        if (h && h->ActiveSelf() != keyboard) h->SetActive(keyboard);
    PowerUpController* pc = PowerUpController::Instance();
    if (!pc || Time::TimeScale() <= 0.0f) return;  // paused, or an advert is up
    if (Input::GetKeyDown(KeyCode::Q)) {
        pc->OpenClosePowerUpPanel();
        return;
    }
    if (!pc->StripOpen()) return;
    const KeyCode keys[] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3};
    // List order decides the mapping: key 1 presses powerUpBtns[0]. A shorter list leaves the
    // remaining keys idle.
    for (size_t i = 0; i < 3 && i < pc->powerUpBtns.size(); ++i)
        if (Input::GetKeyDown(keys[i]) && pc->powerUpBtns[i]) pc->powerUpBtns[i]->Press();
}

ENGINE_REGISTER_TYPE(PowerUpKeys);

}  // namespace game
