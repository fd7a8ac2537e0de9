#pragma once
// RateUsHandler: a trigger on the course that offers the rating panel the first time the
// player walks into it in a scene load, until the panel has been closed once.
#include "engine/core/Behaviour.h"
#include <string>

namespace game {

class RateUsHandler : public engine::Behaviour {
    ENGINE_COMPONENT(RateUsHandler)

public:
    static inline const std::string RateUsShownKey = "RateUsShown";

    bool Once = false;  // run-time: fired in this scene load

    void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace game
