#pragma once
// LadderAction: climbing ladders. In a ladder's trigger the character mounts it (walking
// into it, or the enter button), climbs along it by the vertical input and gets off at
// the top or the bottom with an exit animation; the player handler is told on entry and
// exit. Nothing happens during a jetpack flight.
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include <string>

namespace engine {
class Collider;
}

namespace game {

class Ladder;
class PlayerHandler;
class ThirdPersonController;

class LadderAction : public engine::Behaviour {
    ENGINE_COMPONENT(LadderAction)

public:
    std::string enterInput = "Interact";
    bool autoEnter = true;          // walking into the rungs mounts the ladder
    float enterDuration = 0.4f;     // seconds to move onto the ladder
    float exitTopDuration = 1.0f;   // fallback lengths when the animator lacks the exit states
    float exitBottomDuration = 0.5f;
    float climbStamina = 1.0f;      // stamina per second of climbing
    bool debugMode = false;

    engine::Ref<ThirdPersonController> tpController;
    engine::Ref<PlayerHandler> playerHandler;
    engine::Ref<Ladder> ladderInRange;  // the ladder whose trigger the character is in
    engine::Ref<Ladder> currentLadder;  // the ladder being climbed
    bool isUsingLadder = false;
    bool isEnteringLadder = false;
    bool isExitingLadder = false;
    float climbPosition = 0;  // 0 at the bottom, 1 at the top

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerStay(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    void EnterLadder(Ladder* ladder, bool fromTop);
    void ExitLadder(bool atTop);
    // Leaves the ladder at once, wherever the character is on it.
    void ExitLadderCall();

private:
    bool InJetpack() const;
    PlayerHandler* Handler();
    void TriggerCheck(engine::Collider* other);
    void TryEnter();
    void Climb(float dt);
    void FinishExit();
    void ResetLadder();
    void PlaceOnLine();
    float ExitProgress() const;

    bool enterPressed_ = false;
    bool wasKinematic_ = false;
    float phaseTime_ = 0;
    bool exitAtTop_ = false;
    bool inputLatched_ = false;
    engine::Vector3 fromPos_{0.0f}, toPos_{0.0f};
    engine::Quaternion fromRot_{1, 0, 0, 0}, toRot_{1, 0, 0, 0};
};

}  // namespace game
