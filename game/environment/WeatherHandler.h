#pragma once
// WeatherHandler: a volume that shows the full (WeatherCheck true) or the dummy form of
// the current weather's effect when the player enters it.
// WeatherZone: a volume that changes the weather of the stretch when the player enters,
// for stretches that begin between milestones.
#include "engine/core/Behaviour.h"
#include "game/environment/WeatherType.h"

namespace game {

class WeatherHandler : public engine::Behaviour {
    ENGINE_COMPONENT(WeatherHandler)

public:
    bool WeatherCheck = true;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnTriggerEnter(engine::Collider* other) override;
};

class WeatherZone : public engine::Behaviour {
    ENGINE_COMPONENT(WeatherZone)

public:
    WeatherType weather = WeatherType::Sunny;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace game
