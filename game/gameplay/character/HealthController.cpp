/*
 * Keeps health between 0 and maxHealth and reports death once. Damage and direct changes both end
 * in CheckDeath, and once dead_ is set they and recovery do nothing until ResetHealth clears it.
 */
#include "game/gameplay/character/HealthController.h"
#include "engine/core/TypeRegistry.h"
#include <algorithm>

namespace game {

void HealthController::VisitFields(engine::FieldVisitor& v) {
    engine::Behaviour::VisitFields(v);
    v("maxHealth", maxHealth);
    v("currentHealth", currentHealth);
    v("healthRecovery", healthRecovery);
    v("healthRecoveryDelay", healthRecoveryDelay);
    v("onDead", onDead);
    v("onReceiveDamage", onReceiveDamage);
}

void HealthController::OnCreate() {
    currentHealth = std::clamp(currentHealth, 0.0f, maxHealth);
}

void HealthController::ChangeHealth(float value) {
    if (dead_) return;
    currentHealth = std::clamp(value, 0.0f, maxHealth);
    CheckDeath();
}

void HealthController::TakeDamage(const Damage& damage) {
    if (dead_) return;
    currentHealth = std::max(0.0f, currentHealth - damage.damageValue);
    // Each hit restarts the wait before recovery.
    currentHealthRecoveryDelay = healthRecoveryDelay;
    onReceiveDamage.Invoke(damage);
    CheckDeath();
}

void HealthController::ResetHealth() {
    currentHealth = maxHealth;
    dead_ = false;
}

void HealthController::HealthRecovery(float dt) {
    if (dead_ || healthRecovery <= 0 || currentHealth >= maxHealth) return;
    // The step that uses up the delay heals nothing; recovery begins on the following one. At 5
    // health a second, a 0.02 second step then adds 0.1.
    if (currentHealthRecoveryDelay > 0) {
        currentHealthRecoveryDelay -= dt;
        return;
    }
    currentHealth = std::min(maxHealth, currentHealth + healthRecovery * dt);
}

void HealthController::CheckDeath() {
    if (dead_ || currentHealth > 0) return;
    // Set before the callbacks, so a listener that deals more damage returns at once instead of
    // causing a second death.
    dead_ = true;
    OnDeath();
    onDead.Invoke(gameObject);
}

ENGINE_REGISTER_TYPE(HealthController)
    .Method("ResetHealth", &HealthController::ResetHealth)
    .Method("ChangeHealth", &HealthController::ChangeHealth);

}  // namespace game
