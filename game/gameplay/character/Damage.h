#pragma once
// Damage: one hit as a damage source hands it to what it hit — the amount, whether it
// asks for a hit reaction, who sent it, who received it and where it landed.
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include <string>

namespace game {

struct Damage {
    float damageValue = 15;
    bool hitReaction = true;
    std::string damageType;
    engine::Ref<engine::Transform> sender;
    engine::Ref<engine::Transform> receiver;
    engine::Vector3 hitPosition{0.0f};

    void VisitFields(engine::FieldVisitor& v) {
        v("damageValue", damageValue);
        v("hitReaction", hitReaction);
        v("damageType", damageType);
        v("sender", sender);
        v("receiver", receiver);
        v("hitPosition", hitPosition);
    }
};

}  // namespace game
