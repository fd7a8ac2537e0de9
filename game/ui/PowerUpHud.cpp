// The UI controller's power-up starters and the timed power-up bar: the jetpack, pogo stick,
// speed booster and shield begin here once paid for; the speed booster and shield run on
// a 20 s bar whose end switches them off and unlocks the power-up panel.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Image.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/mechanics/PlayerJetPackPowerUp.h"
#include "game/mechanics/PlayerShieldPowerUp.h"
#include "game/mechanics/Player_SpeedBooster_PowerUp.h"
#include "game/mechanics/PowerUpController.h"
#include "game/ui/Haptics.h"
#include "game/ui/UIController.h"

using namespace engine;

namespace game {

namespace {
constexpr float kTimedPowerUp = 20.0f;

PlayerHandler* Player() {
    GameController* gc = GameController::Instance();
    return gc ? gc->player.Get() : nullptr;
}

// Gives null for a missing controller, player or component alike, so callers need just one test.
template <class T>
T* OnPlayer() {
    PlayerHandler* p = Player();
    return p ? p->GetComponent<T>() : nullptr;
}

void PlayPowerupSound() {
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->PowerupSound.Get());
    Haptics::Pulse(HapticKind::PowerUp);
}
}  // namespace

void UIController::JetpackBtnClick(Transform* target) {
    PlayerHandler* p = Player();
    if (!p) return;
    // The destination first: a take-off with nowhere to go would leave the player frozen.
    PlayerJetPackPowerUp* jet = p->GetComponent<PlayerJetPackPowerUp>();
    if (!target || !jet) {
        Log::Warning("KX >> JetpackBtnClick: {}", target ? "no jetpack on the player" : "no destination");
        // A failed start unlocks the power-up panel again, except while a speed or shield bar
        // runs: the end of that bar does the unlocking.
        if (PowerUpController* pc = PowerUpController::Instance(); pc && !TimedPowerUpRunning())
            pc->PowerUpInteractable(true);
        return;
    }
    PlayPowerupSound();
    p->JetpackAction();
    jet->SkipToNextMilestoneJetPack(target);
}

void UIController::PogostickClick() {
    PlayerHandler* p = Player();
    if (!p) return;
    PlayPowerupSound();
    if (powerupBar) powerupBar->SetActive(true);
    // Taking the bar stops a running speed or shield tween from drawing on it. That tween still
    // counts down and runs its end steps, but finds another owner and leaves the bar showing.
    barOwner_ = BarOwner::Pogo;
    if (p->powerupParticle) p->powerupParticle->SetActive(true);
    p->PogostickAction();
}

// Both timed power-ups share one bar, and the latest to start owns it. Say the shield starts 5 s
// after the speed boost: the bar refills and follows the shield. At 20 s the speed tween ends
// while the fill stands at 0.25, and the bar stays up for the shield's last 5 s.
Tween UIController::StartBar(BarOwner owner, std::function<void()> end) {
    barOwner_ = owner;
    if (powerupBar) powerupBar->SetActive(true);
    if (powerupFill) powerupFill->SetFillAmount(1.0f);
    Ref<ui::Image> fill = powerupFill;
    return Tweens::Float(1.0f, 0.0f, kTimedPowerUp,
                         [this, fill, owner](float f) {
                             // The owner is compared on each update, so an overtaken tween keeps
                             // its time without fighting over the fill.
                             if (fill && barOwner_ == owner) fill->SetFillAmount(f);
                         })
        .SetEase(Ease::Linear)
        .SetTarget(this)
        .OnComplete(std::move(end));
}

void UIController::SpeedBooster() {
    PlayerHandler* p = Player();
    if (!p) return;
    // A new grant runs its full time: the earlier bar ends here without its end steps.
    speedBarTween_.Kill();
    if (auto* booster = p->GetComponent<Player_SpeedBooster_PowerUp>()) booster->Sprint(true);
    Haptics::Pulse(HapticKind::PowerUp);
    // The returned handle must be kept: it is what TimedPowerUpRunning tests and what the next
    // grant kills.
    speedBarTween_ = StartBar(BarOwner::Speed, [this] { EndSpeedBoost(); });
}

void UIController::ShieldBooster() {
    PlayerHandler* p = Player();
    if (!p) return;
    // Without this, the earlier tween's EndShield would switch off the new shield too soon:
    // granted again at 15 s, it would drop at 20 s instead of 35 s.
    shieldBarTween_.Kill();
    if (auto* shield = p->GetComponent<PlayerShieldPowerUp>()) shield->ShieldActivatationHandler(true);
    Haptics::Pulse(HapticKind::PowerUp);
    shieldBarTween_ = StartBar(BarOwner::Shield, [this] { EndShield(); });
}

void UIController::EndSpeedBoost() {
    // Cleared before the check below, so that TimedPowerUpRunning speaks for the shield alone,
    // whatever the finishing tween still reports.
    speedBarTween_ = {};
    // Hides the bar if the speed boost still owns it; a later shield or pogo stick keeps it.
    if (barOwner_ == BarOwner::Speed) {
        HidePowerupBar();
        barOwner_ = BarOwner::None;
    }
    if (auto* booster = OnPlayer<Player_SpeedBooster_PowerUp>()) booster->Sprint(false);
    if (PowerUpController* pc = PowerUpController::Instance(); pc && !TimedPowerUpRunning()) pc->PowerUpInteractable(true);
}

void UIController::EndShield() {
    shieldBarTween_ = {};
    if (barOwner_ == BarOwner::Shield) {
        HidePowerupBar();
        barOwner_ = BarOwner::None;
    }
    if (auto* shield = OnPlayer<PlayerShieldPowerUp>()) shield->ShieldActivatationHandler(false);
    PowerUpController* pc = PowerUpController::Instance();
    // Called whether or not the speed boost is still running; the panel's unlocking on the next
    // line is what waits for both.
    if (pc) pc->EnableDisableAllDamagesInEnvir(true);
    if (pc && !TimedPowerUpRunning()) pc->PowerUpInteractable(true);
}

bool UIController::TimedPowerUpRunning() const { return speedBarTween_.IsActive() || shieldBarTween_.IsActive(); }

// Completes the tweens rather than killing them, because the end steps hang on completion. With
// both running, the speed boost ends first and leaves the panel locked, since the shield is still
// active; the shield's end then unlocks it.
void UIController::EndTimedPowerUps() {
    if (speedBarTween_.IsActive()) speedBarTween_.Complete();
    if (shieldBarTween_.IsActive()) shieldBarTween_.Complete();
}

}  // namespace game
