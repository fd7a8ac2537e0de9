#pragma once
// PlayerPipeRaycast: on the player. At its first start it puts the player on the current
// milestone's start point when no pipe surface is below; afterwards it tracks each frame
// whether the player stands on a pipe and where it last stood there, grounded and alive (the
// revive point). The revive point is only taken where coming back is safe: never the ground
// round the tower's foot (within kGroundBand above the ground marker), nothing that moves (a
// piece with a body: lifts, moving platforms) and no piece a hazard stands on. The probe
// pauses while the character lies in ragdoll (the game controller's CanStopDetection).
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

#include <vector>
#include "engine/physics/Bounds.h"

namespace engine {
struct RaycastHit;
class Collider;
class Transform;
}

namespace game {

class GameController;
class ThirdPersonController;

class PlayerPipeRaycast : public engine::Behaviour {
    ENGINE_COMPONENT(PlayerPipeRaycast)

public:
    static constexpr float kGroundBand = 0.5f;

    float rayDistance = 1;
    int pipeLayer = 0;  // layer mask
    bool isOnPipe = false;
    engine::Vector3 lastPipePosition{0.0f};
    bool isUpdateStops = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDisable() override;

    bool CheckForFirstTime();
    void CheckPipe();
    bool IsOnPipe() const { return isOnPipe; }
    engine::Vector3 GetLastPipePosition() const { return lastPipePosition; }
    void CanUpdateWork(bool val) { isUpdateStops = val; }

private:
    void Subscribe();
    void Unsubscribe();
    bool Probe(engine::RaycastHit& hit);
    bool Standing();
    static bool AtGroundLevel(const engine::Vector3& point);
    bool SafeToComeBackTo(engine::Collider* piece);
    bool HazardOn(const engine::Bounds& piece);
    static engine::Transform* HazardRoot(engine::Transform* t);
    // The last piece judged, and its verdict: a piece is judged once per visit, not every frame.
    engine::Ref<engine::Collider> judged_;
    bool judgedSafe_ = false;
    std::vector<engine::Ref<engine::Transform>> hazards_;  // the roots of the hazards, found once
    bool hazardsFound_ = false;
    engine::Ref<GameController> subscribedTo_;
    engine::Ref<ThirdPersonController> controller_;
    bool controllerLooked_ = false;
    bool spawnChecked_ = false;
};

}  // namespace game
