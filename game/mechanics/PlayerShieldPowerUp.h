#pragma once
// PlayerShieldPowerUp: the shield bubble around the player while the shield runs (the
// power-up controller switches the hazards' contact damage off for that time).
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class ParticleSystem;
}

namespace game {

class PlayerShieldPowerUp : public engine::Behaviour {
    ENGINE_COMPONENT(PlayerShieldPowerUp)

public:
    engine::Ref<engine::ParticleSystem> shieldPowerUp;

    void VisitFields(engine::FieldVisitor& v) override;
    void ShieldActivatationHandler(bool val);
    bool IsOn() const { return on_; }

private:
    bool on_ = false;
};

}  // namespace game
