/*
 * Opens the rating panel when a collider with a PlayerHandler enters, unless the stored flag is
 * set; the flag is read here, not written.
 */
#include "game/ui/RateUsHandler.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/prefs/Prefs.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/ui/UIController.h"

using namespace engine;

namespace game {

void RateUsHandler::OnTriggerEnter(Collider* other) {
    if (!other || Once || !other->GetComponent<PlayerHandler>()) return;
    // Set before the stored flag is read, so later entries stop at the guard above.
    Once = true;
    if (Prefs::GetInt(RateUsShownKey, 0) != 0) return;
    if (UIController* ui = UIController::Instance()) ui->OpenPanel(ui->RateusPanel.Get());
    if (GameController* gc = GameController::Instance()) gc->StopRigidbody();
}

ENGINE_REGISTER_TYPE(RateUsHandler);

}  // namespace game
