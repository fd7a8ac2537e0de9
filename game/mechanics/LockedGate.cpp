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
    if (!other || other->gameObject->tag != "Player" || !other->GetComponent<PlayerHandler>()) return;
    Toast(LockedChain::kToast);
}

void EnableDisableActions::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("cameraRotation", cameraRotation);
}

void EnableDisableActions::OnEnable() { SetCanHandleInput(false); }
void EnableDisableActions::OnDisable() { SetCanHandleInput(true); }

bool EnableDisableActions::SetCanHandleInput(bool value) {
    Behaviour* target = cameraRotation.Get();
    if (!target) return false;
    struct Setter : SkippingFieldVisitor {
        bool value = false, found = false;
        void Value(const char* name, bool& v) override {
            if (std::strcmp(name, "canHandleInput") == 0) {
                v = value;
                found = true;
            }
        }
    } setter;
    setter.value = value;
    target->VisitFields(setter);
    if (!setter.found) Log::Warning("KX >> EnableDisableActions: {} has no canHandleInput", target->TypeName());
    return setter.found;
}

ENGINE_REGISTER_TYPE(LockedChain);
ENGINE_REGISTER_TYPE(GateIndicator);
ENGINE_REGISTER_TYPE(MessageTrigger);
ENGINE_REGISTER_TYPE(EnableDisableActions);

}  // namespace game
