// Checkpoints: respawn point, effect, milestone reward and panel, once per load.
#include "GameplayFixture.h"
#include "engine/core/Log.h"
#include "game/core/SaveManager.h"
#include "game/mechanics/PowerUpController.h"

using namespace engine;
using game::SaveManager;

namespace {
// The tests enter checkpoint triggers by hand with the player's collider, then follow the results
// through the spawn point, saved milestone, player control, analytics and panels. StartGame and a
// frame come first, because Touch needs a current player. Panels open about a second after the
// touch, so tests that expect one run time on before looking.
class CheckPointTest : public GameplayTest {
protected:
    // Takes any Behaviour, so checkpoints and jetpack points share it. It calls the handler
    // directly, without physics.
    void Touch(Behaviour* trigger) { trigger->OnTriggerEnter(gc->currentPlayer->GetComponent<Collider>()); }
};
}  // namespace

TEST_F(CheckPointTest, MilestoneCheckpointRewardsAndOpensItsPanelOnce) {
    gc->StartGame();
    Frame();
    game::CheckPoint* cp = checkpoints[1];
    cp->CoinsFactor = 70;
    Touch(cp);
    EXPECT_EQ(gc->spawnPoint.Get(), cp->transform);
    EXPECT_EQ(SaveManager::GetMilestone(), 1);
    EXPECT_FALSE(gc->player->CanControl);  // frozen until the panel lets go
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:Milestone0:Completed"));
    EXPECT_FALSE(ui->MilestonePanel->ActiveSelf());
    Run(1.05f);
    EXPECT_TRUE(ui->MilestonePanel->ActiveSelf());
    EXPECT_FALSE(ui->GameCompletePanel->ActiveSelf());
    EXPECT_EQ(ui->MilestoneReward, 70);  // 70 × milestone 1

    // Closed by hand, so that a second opening would show; 1.1 s again outlasts the panel's delay.
    ui->MilestonePanel->SetActive(false);
    Touch(cp);  // a second touch in this load does nothing
    Run(1.1f);
    EXPECT_FALSE(ui->MilestonePanel->ActiveSelf());
}

TEST_F(CheckPointTest, LastMilestoneOpensTheCompletePanelEvenForAClue) {
    gc->StartGame();
    Frame();
    game::CheckPoint* cp = checkpoints[2];
    gc->milestones[2]->gameObject->SetActive(true);  // shown, as when it is the next one
    cp->MilestoneCount = 2;
    // A clue would compete for the panel, but being the last milestone wins.
    cp->IsClue = true;
    Touch(cp);
    Run(1.05f);
    EXPECT_TRUE(ui->GameCompletePanel->ActiveSelf());
    EXPECT_FALSE(ui->CluePanel->ActiveSelf());
    EXPECT_EQ(ui->MilestoneReward, 140);
}

TEST_F(CheckPointTest, SpawnCheckpointHidesItsEffectSilentlyAndPlainOnesDoNotEndMilestones) {
    gc->StartGame();
    Frame();
    game::CheckPoint* cp = checkpoints[0];
    cp->IsFirstTime = true;
    cp->IsMilestone = false;
    // Switched on first, so that finding it off proves the touch hid it.
    cp->checkPointParticle->SetActive(true);
    Touch(cp);
    EXPECT_FALSE(cp->checkPointParticle->ActiveSelf());
    EXPECT_FALSE(gc->player->checkPointParticle);  // no handler effect to show here
    EXPECT_TRUE(gc->player->CanControl);
    EXPECT_EQ(SaveManager::GetMilestone(), 0);
    EXPECT_FALSE(analytics->WasSent("design:Gameplay:Milestone0:Completed"));
}

TEST_F(CheckPointTest, JetpackPointCountsOnceAndDisappears) {
    gc->StartGame();
    Frame();
    auto* pc = Make("PowerUps")->AddComponent<game::PowerUpController>();
    GameObject* point = Make("JetpackPoint");
    // The index counts within the current milestone's points (and stays 0 without any).
    game::JetPackPowerUpHandler m0;
    // Two points leave the index a valid entry to move on to, from 0 to 1.
    m0.checkPoints = {Ref<Transform>(point->transform), Ref<Transform>(Make("NextPoint")->transform)};
    pc->jetPackPowerUps.push_back(m0);
    auto* held = point->AddComponent<game::HeldToCheckPoint>();
    Touch(held);
    // The point is already inactive, but a direct call still reaches the handler, so the handler
    // itself must refuse to count twice.
    Touch(held);
    EXPECT_EQ(pc->jetpackIndex, 1);
    EXPECT_FALSE(point->ActiveSelf());
}
