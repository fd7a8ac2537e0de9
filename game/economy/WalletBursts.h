#pragma once
// WalletBursts: hands the wallet its coin and skip-it bursts, which live on the HUD canvas,
// when the wallet has none of its own.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine::ui {
class UIParticle;
}

namespace game {

class WalletBursts : public engine::Behaviour {
    ENGINE_COMPONENT(WalletBursts)

public:
    engine::Ref<engine::ui::UIParticle> coinParticle, skipItParticle;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
};

}  // namespace game
