#pragma once
// PlayerJetPackPowerUp: the jetpack on the player. A flight lifts the character (the player
// handler's take-off), then carries it along one arc to the destination with no control,
// no gravity and no fall damage; on arrival the body lands, input stays locked for a
// settling second and control comes back while the jetpack model shrinks away. The same
// landing serves the two milestone shortcut teleports.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

namespace engine {
class ParticleSystem;
class Transform;
}  // namespace engine

namespace game {

class PlayerHandler;

class PlayerJetPackPowerUp : public engine::Behaviour {
    ENGINE_COMPONENT(PlayerJetPackPowerUp)

public:
    engine::Ref<PlayerHandler> playerHandler;
    engine::Ref<engine::GameObject> jetpack;
    engine::Ref<engine::GameObject> Bag;
    engine::Ref<engine::ParticleSystem> jetpackDone;
    float projectileJumpDuration = 2;
    float projectilePower = 2;
    engine::Tween jetpackTween;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;

    void SkipToNextMilestoneJetPack(engine::Transform* targetPoint);
    void OnJetpackStart();
    void OnJetPackUpdate(engine::Transform* targetPoint);
    void OnJetpackComplete();
    void EnableRigidbody();
    void Teleportation(bool isThisMilestone);

    // The running flight arc (inactive before take-off and after arrival).
    const engine::Tween& FlightTween() const { return flight_; }

private:
    // Gives control back to a character that was lifted for a flight that cannot go.
    void AbortFlight();
    engine::Tween flight_;
};

}  // namespace game
