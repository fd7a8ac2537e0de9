#include "game/mechanics/FireTrigger.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"

using namespace engine;

namespace game {

void FireTrigger::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("Fire", Fire);
}

void FireTrigger::OnStart() {
    started_ = true;
    StartCycle();
}

void FireTrigger::OnEnable() {
    if (started_) StartCycle();
}

// Timed calls are cancelled by the engine when the component goes off; the flame must
// not stay lit (and deadly) without its cycle.
void FireTrigger::OnDisable() {
    CancelInvoke();
    DeactivateFire();
}

void FireTrigger::StartCycle() {
    CancelInvoke();
    ActivateFire();
    InvokeRepeating(&FireTrigger::ActivateFire, kPeriod, kPeriod);
}

void FireTrigger::ActivateFire() {
    if (GameObject* f = Fire.Get()) f->SetActive(true);
    IsFireActive = true;
    Invoke(&FireTrigger::DeactivateFire, kBurnTime);
}

void FireTrigger::DeactivateFire() {
    if (GameObject* f = Fire.Get()) f->SetActive(false);
    IsFireActive = false;
}

void FireTrigger::OnTriggerEnter(Collider* other) { Burn(other); }
void FireTrigger::OnTriggerStay(Collider* other) { Burn(other); }

// Only a living character: a body lying in the flame has died once already.
void FireTrigger::Burn(Collider* other) {
    if (!IsFireActive || !other || !other->gameObject) return;
    PlayerHandler* handler = other->GetComponent<PlayerHandler>();
    if (!handler) return;
    ThirdPersonController* cc = handler->controller.Get();
    if (!cc || cc->isDead()) return;
    cc->ChangeHealth(0);
}

ENGINE_REGISTER_TYPE(FireTrigger)
    .Method("ActivateFire", &FireTrigger::ActivateFire)
    .Method("DeactivateFire", &FireTrigger::DeactivateFire);

}  // namespace game
