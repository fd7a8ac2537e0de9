#pragma once
// HealthController: health of anything that can be hurt and die — maximum and current
// health, damage taken from a Damage record, slow recovery, and the death event.
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "game/gameplay/character/Damage.h"

namespace game {

class HealthController : public engine::Behaviour {
    ENGINE_COMPONENT(HealthController)

public:
    float maxHealth = 100;
    float currentHealth = 100;
    // Health regained per second once `healthRecoveryDelay` has passed since the last hit.
    float healthRecovery = 0;
    float healthRecoveryDelay = 0;

    engine::Event<engine::GameObject*> onDead;
    engine::Event<const Damage&> onReceiveDamage;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;

    // Current health becomes `value` (clamped to 0 … maxHealth); at 0 the owner dies.
    void ChangeHealth(float value);
    // Takes damage.damageValue from health; at 0 or below the owner dies.
    virtual void TakeDamage(const Damage& damage);
    void ResetHealth();
    bool isDead() const { return dead_; }

protected:
    // Counts the recovery delay down and regains health; the owner calls it once a step.
    void HealthRecovery(float dt);
    // Runs once when health first reaches 0, before onDead is raised.
    virtual void OnDeath() {}
    float currentHealthRecoveryDelay = 0;

private:
    void CheckDeath();
    bool dead_ = false;
};

}  // namespace game
