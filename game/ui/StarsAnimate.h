#pragma once
// StarsAnimate: lights a row of stars one after the other, each growing in while the one
// before vanishes, every half second of real time.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <cstdint>
#include <vector>

namespace game {

class StarsAnimate : public engine::Behaviour {
    ENGINE_COMPONENT(StarsAnimate)

public:
    static constexpr float StepSeconds = 0.5f;
    static constexpr float GrowSeconds = 0.3f;

    std::vector<engine::Ref<engine::GameObject>> stars;
    int32_t starIndex = 0;  // the next star to light; kept across disables

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    void StarsAnimation();

private:
    engine::Routine Cycle();
    engine::RoutineHandle loop_;
};

}  // namespace game
