/*
 * Switches the shield's particle bubble on or off with the matching sound, and remembers the last
 * state asked for.
 */
#include "game/mechanics/PlayerShieldPowerUp.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/particles/ParticleSystem.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"

using namespace engine;

namespace game {

void PlayerShieldPowerUp::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("shieldPowerUp", shieldPowerUp);
}

void PlayerShieldPowerUp::ShieldActivatationHandler(bool val) {
    on_ = val;
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds)
        sm->PlayEffect(val ? sm->Sounds->ShieldSound.Get() : sm->Sounds->PowerupEndSound.Get());
    // State and sound are handled before this test, so without a bubble only the visual is lost
    // and IsOn stays right.
    if (!shieldPowerUp) return;
    shieldPowerUp->gameObject->SetActive(val);
    // Played only after its object is active.
    if (val) shieldPowerUp->Play();
}

ENGINE_REGISTER_TYPE(PlayerShieldPowerUp).Method("ShieldActivatationHandler", &PlayerShieldPowerUp::ShieldActivatationHandler);

}  // namespace game
