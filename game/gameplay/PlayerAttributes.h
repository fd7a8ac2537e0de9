#pragma once
// The character's three stats, also used as an outfit's percentage boosts.
#include "engine/core/Fields.h"

namespace game {

struct PlayerAttributes {
    float SpeedValue = 0;
    float StaminaValue = 0;
    float ManeuverabilityValue = 0;

    void VisitFields(engine::FieldVisitor& v) {
        v("SpeedValue", SpeedValue);
        v("StaminaValue", StaminaValue);
        v("ManeuverabilityValue", ManeuverabilityValue);
    }
};

}  // namespace game
