/*
 * Handles the player's first touch of a checkpoint: it moves the respawn point, plays the effect
 * and, for a milestone, saves progress, stops the player and opens a reward panel a second later.
 * The jetpack's points work in the same one-shot way.
 */
#include "game/gameplay/CheckPoint.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/tween/Tweens.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/mechanics/PowerUpController.h"
#include "game/ui/UIController.h"

using namespace engine;

namespace game {

void CheckPoint::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("checkPointParticle", checkPointParticle);
    v("IsMilestone", IsMilestone);
    v("MilestoneCount", MilestoneCount);
    v("weather", weather);
    v("CoinsFactor", CoinsFactor);
    v("IsFirstTime", IsFirstTime);
    v("IsStatic", IsStatic);
    v("IsClue", IsClue);
}

void CheckPoint::OnTriggerEnter(Collider* other) {
    if (!other) return;
    PlayerHandler* handler = other->GetComponent<PlayerHandler>();
    if (!handler || Once) return;
    Once = true;
    GameController* gc = GameController::Instance();
    if (gc) gc->spawnPoint = transform;

    if (checkPointParticle) {
        // GameController sets IsFirstTime on the checkpoint the player starts at, so spawning
        // there gives no sound or effect.
        if (IsFirstTime) {
            checkPointParticle->SetActive(false);
        } else {
            if (SoundManager* sm = SoundManager::Instance())
                if (sm->Sounds) sm->PlayEffect(sm->Sounds->CheckpointSound.Get());
            handler->CheckpointEffect();
        }
        Tweens::Scale(checkPointParticle->transform, 0.0f, 0.6f);
    }
    if (!IsMilestone) return;
    if (gc) {
        // EndMilestone reports the saved milestone number, so it must run before UpdateMilestone
        // overwrites that number.
        gc->EndMilestone();
        gc->UpdateMilestone(MilestoneCount);
        if (IsStatic) gc->StopRigidbody();
        else gc->StopCharacter();
        if (SaveManager::GetMilestone() >= 2) gc->DisableLiftParticle();
    }
    // With a factor of 70, milestone 3 pays 210.
    StartRoutine(MilestonePanel(CoinsFactor * MilestoneCount));
    if (gc) gc->currentWeather = weather;
}

Routine CheckPoint::MilestonePanel(int reward) {
    co_await Seconds(1.0f);
    // Fetched after the wait, since either instance may have changed during that second.
    UIController* ui = UIController::Instance();
    GameController* gc = GameController::Instance();
    if (!ui) co_return;
    int m = SaveManager::GetMilestone();
    int n = gc ? static_cast<int>(gc->milestones.size()) : 0;
    // The saved number is already the new one: with five milestones, 4 is the last and opens the
    // complete panel, even if IsClue is set.
    if (m >= n - 1) ui->OpenCompletePanel(reward);
    else if (IsClue) ui->OpenCluePanel(reward);
    else ui->OpenMilestonePanel(reward);
}

void HeldToCheckPoint::OnTriggerEnter(Collider* other) {
    if (!other || isOnce || !other->GetComponent<PlayerHandler>()) return;
    isOnce = true;
    if (PowerUpController* pc = PowerUpController::Instance()) pc->IncreaseJetpackIndex();
    gameObject->SetActive(false);
}

ENGINE_REGISTER_TYPE(CheckPoint);
ENGINE_REGISTER_TYPE(SaveCheckPointData);
ENGINE_REGISTER_TYPE(HeldToCheckPoint);

}  // namespace game
