#pragma once
// SampleScript: cycles the environment through the presets "Mid", "Night" and "Day",
// blending 5 s to each and holding it 10 s (one cycle: 30 s), for as long as it runs.
#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"

namespace game {

class SampleScript : public engine::Behaviour {
    ENGINE_COMPONENT(SampleScript)

public:
    void OnStart() override;

private:
    engine::Routine Cycle();
};

}  // namespace game
