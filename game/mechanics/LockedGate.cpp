/*
 * Trigger handlers that tell the player a gate is locked. Both volumes send the same text through
 * Toast and ignore colliders without a PlayerHandler; LockedChain also handles sound on entry and
 * exit.
 */
#include "game/mechanics/LockedGate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/ui/NotificationCanvas.h"
#include <cstring>

using namespace engine;

namespace game {

namespace {

void Toast(const char* text) {
    // With no notification canvas present the message is simply dropped.
    if (NotificationCanvas* c = NotificationCanvas::Instance()) c->ShowToast(text);
}

}  // namespace

void LockedChain::OnTriggerEnter(Collider* other) {
    if (!other || !other->GetComponent<PlayerHandler>()) return;
    Toast(kToast);
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->LockedChain.Get());
}

void LockedChain::OnTriggerExit(Collider* other) {
    if (!other || !other->GetComponent<PlayerHandler>()) return;
    if (SoundManager* sm = SoundManager::Instance()) sm->StopEffect();
}

void GateIndicator::OnTriggerEnter(Collider* other) {
    // Tag and component are both required, so a PlayerHandler under another tag gets no toast
    // here, though LockedChain would show it.
    if (!other || other->gameObject->tag != "Player" || !other->GetComponent<PlayerHandler>()) return;
    Toast(LockedChain::kToast);
}

ENGINE_REGISTER_TYPE(LockedChain);
ENGINE_REGISTER_TYPE(GateIndicator);
ENGINE_REGISTER_TYPE(MessageTrigger);

}  // namespace game
