#pragma once
// Checkpoints along the course: a touched checkpoint becomes the respawn point and plays
// its effect; a milestone checkpoint also completes the milestone and opens its panel.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "game/environment/WeatherType.h"

namespace game {

class CheckPoint : public engine::Behaviour {
    ENGINE_COMPONENT(CheckPoint)

public:
    engine::Ref<engine::GameObject> checkPointParticle;
    bool Once = false;
    bool IsMilestone = false;
    int MilestoneCount = 0;
    WeatherType weather = WeatherType::Sunny;
    int CoinsFactor = 70;
    bool IsFirstTime = false;
    bool IsStatic = false;
    bool IsClue = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnTriggerEnter(engine::Collider* other) override;

private:
    engine::Routine MilestonePanel(int reward);
};

// On each milestone spawn point: the checkpoint of that milestone.
class SaveCheckPointData : public engine::Behaviour {
    ENGINE_COMPONENT(SaveCheckPointData)

public:
    engine::Ref<CheckPoint> checkPointData;
    void VisitFields(engine::FieldVisitor& v) override {
        Behaviour::VisitFields(v);
        v("checkPointData", checkPointData);
    }
};

// A point the jetpack flies to: touching it moves the jetpack's destination on.
class HeldToCheckPoint : public engine::Behaviour {
    ENGINE_COMPONENT(HeldToCheckPoint)

public:
    bool isOnce = false;
    void VisitFields(engine::FieldVisitor& v) override {
        Behaviour::VisitFields(v);
        v("isOnce", isOnce);
    }
    void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace game
