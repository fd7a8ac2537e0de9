#pragma once
// Powerup: a pick-up on the course. Standing in its trigger fills the ring above it over
// 1.7 s; stepping out first cancels. A full ring hides the pick-up and grants its power-up,
// paid with one skip-it or, lacking one, a rewarded advert; the pick-up comes back 5 s
// after the grant, or 5 s after an advert that did not pay. A jetpack pick-up where the
// jetpack has nowhere to go takes no payment.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"
#include "game/gameplay/GameState.h"

namespace engine {
class Collider;
}
namespace engine::ui {
class Image;
}

namespace game {

class Powerup : public engine::Behaviour {
    ENGINE_COMPONENT(Powerup)

public:
    static constexpr float kCountdown = 1.7f;
    static constexpr float kReturnDelay = 5.0f;

    PowerupType powerup = PowerupType::SpeedBooster;
    engine::Ref<engine::ui::Image> fillerImage;
    engine::Tween countdownTween;
    engine::Ref<engine::GameObject> fillParent;
    engine::Ref<engine::Collider> triggerDetection;
    engine::Ref<engine::GameObject> allMesh;
    bool CountdownStarted = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    void StartCountDown();
    void StopCountDown();
    void PowerupReward();
    void EnableDisableDetection(bool value);
    engine::Routine EnableEverythingDelayed();

    // Shown and waiting for the player (not hidden after a grant).
    bool Available() const;
    static const char* TypeName(PowerupType t);

private:
    void CountdownEnd();
    // Starts (again) the wait that shows the pick-up once more.
    void ScheduleReturn();
    engine::RoutineHandle return_;
};

}  // namespace game
