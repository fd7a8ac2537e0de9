/*
 * Runs a pick-up through its cycle of countdown, payment, grant and return. The trigger callbacks
 * start or stop the countdown, whose completion leads to CountdownEnd; that hides the pick-up and
 * either pays with a skip-it and grants at once, or asks MonetizationController for an advert.
 * PowerupReward hands the grant to UIController or PowerUpController. The paths out of
 * CountdownEnd all end in ScheduleReturn, which keeps a single return wait alive.
 */
#include "game/mechanics/Powerup.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/core/SoundManager.h"
#include "game/core/SoundsSO.h"
#include "game/economy/ResourceManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/mechanics/PowerUpController.h"
#include "game/services/EventManager.h"
#include "game/services/MonetizationController.h"
#include "game/ui/UIController.h"

using namespace engine;

namespace game {

const char* Powerup::TypeName(PowerupType t) {
    switch (t) {
        case PowerupType::Jetpack: return "Jetpack";
        case PowerupType::PogoStick: return "PogoStick";
        case PowerupType::SpeedBooster: return "SpeedBooster";
    }
    return "Unknown";
}

void Powerup::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("powerup", powerup);
    v("fillerImage", fillerImage);
    v("fillParent", fillParent);
    v("triggerDetection", triggerDetection);
    v("allMesh", allMesh);
}

void Powerup::OnDisable() { StopCountDown(); }

void Powerup::OnTriggerEnter(Collider* other) {
    if (other && other->GetComponent<PlayerHandler>()) StartCountDown();
}

void Powerup::OnTriggerExit(Collider* other) {
    if (other && other->GetComponent<PlayerHandler>()) StopCountDown();
}

// A trigger or mesh that is not assigned does not count against availability; only an assigned one
// that is off does.
bool Powerup::Available() const {
    return IsActiveAndEnabled() && (!triggerDetection || triggerDetection->enabled()) &&
           (!allMesh || allMesh->ActiveSelf());
}

void Powerup::StartCountDown() {
    // A second start would overwrite countdownTween and leave the first countdown running with no
    // handle to stop it.
    if (CountdownStarted) return;
    CountdownStarted = true;
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->PowerCollect.Get());
    if (fillParent) {
        fillParent->SetActive(true);
        // A ring in the world turns to the camera once; one drawn on the HUD already does.
        if (!fillParent->GetComponent<ui::RectTransform>())
            if (GameController* gc = GameController::Instance(); gc && gc->MainCamera)
                fillParent->transform->LookAt(gc->MainCamera->transform->Position());
    }
    // Without a ring image the countdown still has to end, so a plain delayed call of the same
    // length takes the tween's place.
    if (!fillerImage) {
        countdownTween = Tweens::DelayedCall(kCountdown, [this] { CountdownEnd(); }, false).SetTarget(this);
        return;
    }
    fillerImage->SetFillAmount(0.0f);
    Ref<ui::Image> ring = fillerImage;
    // The linear ease makes the fill show the true share of time passed: half full at 0.85 s. The
    // setter holds its own Ref and skips an image that has gone.
    countdownTween = Tweens::Float(0.0f, 1.0f, kCountdown, [ring](float f) { if (ring) ring->SetFillAmount(f); })
                         .SetEase(Ease::Linear)
                         .SetTarget(this)
                         .OnComplete([this] { CountdownEnd(); });
}

// Also resets a countdown that has finished or never began, so it can be called at any time.
void Powerup::StopCountDown() {
    if (countdownTween.IsActive()) countdownTween.Kill();
    countdownTween = {};
    CountdownStarted = false;
    if (fillerImage) fillerImage->SetFillAmount(0.0f);
    if (fillParent) fillParent->SetActive(false);
}

void Powerup::CountdownEnd() {
    // Clearing the countdown first lets the pick-up start a new one when it returns. Hiding it
    // before payment keeps the player from triggering it again meanwhile.
    StopCountDown();
    EnableDisableDetection(false);
    // A jetpack with nowhere to go is not sold: nothing is charged, the pick-up comes back.
    if (powerup == PowerupType::Jetpack) {
        PowerUpController* pc = PowerUpController::Instance();
        if (!pc || !pc->HasJetpackDestination()) {
            Log::Info("KX >> Jetpack pick-up: no jetpack point ahead in this milestone");
            ScheduleReturn();
            return;
        }
    }
    const std::string type = TypeName(powerup);
    ResourceManager* rm = ResourceManager::Instance();
    EventManager* em = EventManager::Instance();
    if (!rm || !rm->HaveSkipIt()) {
        if (em) em->SendDesignEvent("Gameplay:", "PowerUP:" + type + ":AD");
        if (MonetizationController* mc = MonetizationController::Instance()) {
            switch (powerup) {
                case PowerupType::Jetpack: mc->ShowJetpackPowerupAd(this); break;
                case PowerupType::PogoStick: mc->ShowPogostickPowerupAd(this); break;
                case PowerupType::SpeedBooster: mc->ShowPowerupBoosterAd(this); break;
            }
        }
        // Back in 5 s of play after the advert (the game stands still while it is open); a
        // paid reward starts the wait again from the grant.
        ScheduleReturn();
        return;
    }
    if (em) em->SendDesignEvent("Gameplay:", "PowerUP:" + type + ":SkipIt");
    // The skip-it is taken before the grant; the jetpack's destination was checked above, before
    // any payment.
    rm->DeductSkipITs();
    PowerupReward();
}

// Reached directly after a skip-it. It is public and registered by name, so it takes no payment
// itself and must be called only once the grant has been paid for.
void Powerup::PowerupReward() {
    UIController* ui = UIController::Instance();
    switch (powerup) {
        case PowerupType::SpeedBooster:
            if (ui) ui->SpeedBooster();
            break;
        case PowerupType::PogoStick:
            if (ui) ui->PogostickClick();
            break;
        case PowerupType::Jetpack:
            if (PowerUpController* pc = PowerUpController::Instance()) pc->RewardJetPack();
            break;
    }
    ScheduleReturn();
}

void Powerup::ScheduleReturn() {
    // Stopping the earlier wait makes the last call count. If a reward arrives 2 s into the wait
    // begun in CountdownEnd, the pick-up returns 7 s after that wait began, not 5.
    StopRoutine(return_);
    return_ = StartRoutine(EnableEverythingDelayed());
}

Routine Powerup::EnableEverythingDelayed() {
    co_await Seconds(kReturnDelay);
    if (IsActiveAndEnabled()) EnableDisableDetection(true);
}

void Powerup::EnableDisableDetection(bool value) {
    if (triggerDetection) triggerDetection->SetEnabled(value);
    else Log::Error("KX >> TriggerIsNull {}", value ? "True" : "False");
    if (allMesh) allMesh->SetActive(value);
    else Log::Error("KX >> DependentMesh is null {}", value ? "True" : "False");
}

ENGINE_REGISTER_TYPE(Powerup)
    .Method("PowerupReward", &Powerup::PowerupReward)
    .Method("StartCountDown", &Powerup::StartCountDown)
    .Method("StopCountDown", &Powerup::StopCountDown)
    .Method("EnableDisableDetection", &Powerup::EnableDisableDetection);

}  // namespace game
