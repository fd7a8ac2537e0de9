#pragma once
// The small pieces around the gate: the two "Gate is Locked!" volumes, an empty marker for
// message spots, and the switch that keeps the menu camera's touch rotation off while its
// object is active.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class Collider;
}

namespace game {

// A locked gate's volume: the toast and the rattle of the chain on entry; leaving stops the
// effects sound.
class LockedChain : public engine::Behaviour {
    ENGINE_COMPONENT(LockedChain)

public:
    static constexpr const char* kToast = "Gate is Locked!";
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;
};

// A locked gate's volume that only shows the toast, for the player tagged "Player".
class GateIndicator : public engine::Behaviour {
    ENGINE_COMPONENT(GateIndicator)

public:
    void OnTriggerEnter(engine::Collider* other) override;
};

// Marks a message spot; no fields, no behaviour.
class MessageTrigger : public engine::Behaviour {
    ENGINE_COMPONENT(MessageTrigger)
};

}  // namespace game
