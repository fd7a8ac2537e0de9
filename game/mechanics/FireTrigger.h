#pragma once
// FireTrigger: a flame that burns for 3 s in every 10 s (timed calls on game time). While
// it burns, a living player inside the trigger is killed. Switching the trigger off puts
// the flame out; switching it on again lights a fresh cycle.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class Collider;
}

namespace game {

class FireTrigger : public engine::Behaviour {
    ENGINE_COMPONENT(FireTrigger)

public:
    static constexpr float kPeriod = 10.0f;
    static constexpr float kBurnTime = 3.0f;

    engine::Ref<engine::GameObject> Fire;  // the visible flame
    bool IsFireActive = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerStay(engine::Collider* other) override;

    void ActivateFire();
    void DeactivateFire();

private:
    void StartCycle();
    void Burn(engine::Collider* other);
    bool started_ = false;
};

}  // namespace game
