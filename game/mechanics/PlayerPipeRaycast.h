#pragma once
// PlayerPipeRaycast: on the player. At spawn it puts the player back on the current
// milestone's start when no pipe is below; then it tracks whether the player stands on a
// pipe and where it last did (the revive point).
#include "engine/core/Behaviour.h"

namespace game {

class PlayerPipeRaycast : public engine::Behaviour {
    ENGINE_COMPONENT(PlayerPipeRaycast)

public:
    float rayDistance = 1;
    int pipeLayer = 0;  // layer mask
    bool isOnPipe = false;
    engine::Vector3 lastPipePosition{0.0f};
    bool isUpdateStops = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

    bool CheckForFirstTime();
    void CheckPipe();
    bool IsOnPipe() const { return isOnPipe; }
    engine::Vector3 GetLastPipePosition() const { return lastPipePosition; }
    void CanUpdateWork(bool val) { isUpdateStops = val; }

private:
    bool subscribed_ = false;
};

}  // namespace game
