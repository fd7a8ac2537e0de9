#pragma once
// DamageHandler: a trigger beside a spike's contact damage. When the live player enters
// it, it asks the character controller to finish a spike death already playing out; it
// never harms a living character.
#include "engine/core/Behaviour.h"

namespace engine {
class Collider;
}

namespace game {

class DamageHandler : public engine::Behaviour {
    ENGINE_COMPONENT(DamageHandler)

public:
    void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace game
