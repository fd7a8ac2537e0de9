#pragma once
// AutoAdHandler: the visible countdown of the automatic interstitial. When the ads
// manager's timer is about to run out it shows a badge "AD in: mm:ss" that counts down
// once a second on real time and, at the end, asks for the interstitial at the placement
// "AutoAd". It pauses while the timer is stopped (a rewarded advert) and goes away when
// the timer is reset.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <string>

namespace engine {
class GameObject;
namespace ui {
class Text;
}
}  // namespace engine

namespace game {

class AutoAdHandler : public engine::Behaviour {
    ENGINE_COMPONENT(AutoAdHandler)

public:
    engine::Ref<engine::GameObject> AdCounter;
    engine::Ref<engine::ui::Text> AdCounterText;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnDisable() override;

    // (Re)starts the countdown from `seconds`. Follows the ads manager's OnCountdownStarted.
    void StartCountdown(int seconds);
    // Stops the countdown and hides the badge. Follows the ads manager's OnTimerReset.
    void StopCountdown();
    bool CountingDown() const { return countdown_.IsRunning(); }

    // "mm:ss": 10 gives 00:10, 75 gives 01:15.
    static std::string FormatTime(int totalSeconds);

private:
    engine::Routine Countdown(int startSeconds);
    void SetBadge(const std::string& text, bool shown);
    engine::RoutineHandle countdown_;
    bool subscribed_ = false;
};

}  // namespace game
