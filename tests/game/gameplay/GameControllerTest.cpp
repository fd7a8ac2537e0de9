// Game flow: start, milestones, heights, death, revives and freezes.
#include "GameplayFixture.h"
#include "engine/animation/Animator.h"
#include "game/core/SaveManager.h"
#include "game/mechanics/PlayerPipeRaycast.h"

using namespace engine;
using game::GameState;
using game::SaveManager;

TEST_F(GameplayTest, FirstLaunchSpawnsAtTheFirstTimePointLaterLaunchesAtTheStoredMilestone) {
    EXPECT_EQ(gc->currentState, GameState::LevelStart);
    gc->StartGame();
    ASSERT_TRUE(gc->currentPlayer);
    EXPECT_NEAR(glm::length(PlayerPosition() - Vector3(-5, 0, 0)), 0, 1e-3);
    EXPECT_EQ(Prefs::GetInt("IsFirstTime"), 1);
    EXPECT_EQ(Prefs::GetInt("IsGameplay", -1), 0);
    EXPECT_TRUE(gc->player);  // the handler of the spawned character
    // Only the next milestone's object is shown.
    EXPECT_FALSE(gc->milestones[0]->gameObject->ActiveSelf());
    EXPECT_TRUE(gc->milestones[1]->gameObject->ActiveSelf());
    EXPECT_FALSE(gc->milestones[2]->gameObject->ActiveSelf());

    // A returning player at milestone 1: spawned there, its checkpoint marked, its weather taken.
    Object::DestroyImmediate(gc->currentPlayer.Get());
    SaveManager::SetMilestone(1);
    gc->StartGame();
    EXPECT_NEAR(glm::length(PlayerPosition() - Vector3(10, 0, 0)), 0, 1e-3);
    EXPECT_TRUE(checkpoints[1]->IsFirstTime);
    EXPECT_FALSE(checkpoints[1]->checkPointParticle->ActiveSelf());
    EXPECT_EQ(gc->currentWeather, game::WeatherType::Rain);
}

TEST_F(GameplayTest, MilestoneObjectsEventsAndTimer) {
    SaveManager::SetMilestone(2);  // the last one: nothing to show
    for (auto& m : gc->milestones) m->gameObject->SetActive(false);
    gc->EnableCurrentMilestone();
    for (auto& m : gc->milestones) EXPECT_FALSE(m->gameObject->ActiveSelf());
    EXPECT_EQ(gc->GetNextMilestone(), nullptr);

    SaveManager::SetMilestone(0);
    gc->StartMilestone();
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:Milestone0:Started"));
    EXPECT_TRUE(analytics->WasSent("progression:start:Milestone0"));
    Run(1.0f);
    EXPECT_NEAR(gc->milestoneTime, 1.0f, 0.03f);
    gc->EndMilestone();
    EXPECT_TRUE(analytics->WasSent("design:Gameplay:Milestone0:Completed"));
    float kept = gc->milestoneTime;
    Run(1.0f);
    EXPECT_FLOAT_EQ(gc->milestoneTime, kept);  // stopped, and kept for the panels
    gc->EndMilestone();  // without a timer: events only
    EXPECT_FLOAT_EQ(gc->milestoneTime, kept);
}

TEST_F(GameplayTest, HeightsRoundHalvesToEvenAndClampAtZero) {
    gc->StartGame();
    struct Case { float y; int metres; };
    for (Case c : {Case{12.5f, 12}, Case{13.5f, 14}, Case{-3.0f, 0}, Case{0.49f, 0}}) {
        gc->currentPlayer->transform->SetPosition({0, c.y, 0});
        EXPECT_EQ(gc->GetCurrentHeight(), c.metres) << c.y;
    }
    EXPECT_EQ(gc->GetMaxHeight(), 40);
    gc->currentPlayer->transform->SetPosition({0, 7.2f, 0});
    gc->SetPreviousHeight();
    EXPECT_EQ(gc->GetPreviousHeight(), 7);
}

TEST_F(GameplayTest, LevelCompleteRaisesOnce) {
    int raised = 0;
    gc->OnLevelComplete.AddListener([&] { ++raised; });
    gc->LevelComplete();
    gc->LevelComplete();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(gc->currentState, GameState::LevelComplete);
}

TEST_F(GameplayTest, DeathShowsTheFailPanelAfterADelayAndStateStaysFailedThroughRevive) {
    gc->StartGame();
    Frame();
    KillPlayer();
    EXPECT_EQ(gc->currentState, GameState::LevelFail);
    EXPECT_TRUE(gc->oldPlayer);
    Run(0.5f);
    EXPECT_FALSE(ui->LevelFailPanel->ActiveSelf());
    Run(0.2f);
    EXPECT_TRUE(ui->LevelFailPanel->ActiveSelf());
    ui->LevelFailPanel->SetActive(false);

    int revived = 0;
    gc->OnPlayerRevived.AddListener([&] { ++revived; });
    GameObject* body = gc->currentPlayer.Get();
    GameObject* hand = Make("Hand");
    hand->transform->SetParent(body->transform, false);
    hand->AddComponent<BoxCollider>()->SetEnabled(false);
    gc->PlayerRevive(false);
    EXPECT_EQ(revived, 1);
    Run(3.9f);
    EXPECT_EQ(gc->currentPlayer.Get(), body);  // still waiting the 4 s
    Run(0.3f);
    ASSERT_TRUE(gc->currentPlayer);
    EXPECT_NE(gc->currentPlayer.Get(), body);
    EXPECT_EQ(gc->currentState, GameState::LevelFail);
    // The old body stays, stripped of scripts, collider, body and animator.
    EXPECT_EQ(body->GetComponent<game::ThirdPersonController>(), nullptr);
    EXPECT_EQ(body->GetComponent<Collider>(), nullptr);
    EXPECT_EQ(body->GetComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(hand->GetComponent<Collider>(), nullptr);  // children are stripped too

    KillPlayer();  // a second death schedules the panel again
    Run(0.7f);
    EXPECT_TRUE(ui->LevelFailPanel->ActiveSelf());
}

TEST_F(GameplayTest, RevivesPickTheirSpawnPoint) {
    SaveManager::SetMilestone(2);
    Prefs::SetInt("IsFirstTime", 1);
    gc->StartGame();
    Frame();
    // Free respawn after a restart: the first milestone, not the stored one.
    Prefs::SetInt("IsRestart", 1);
    KillPlayer();
    gc->PlayerRevive(false);
    Run(4.2f);
    EXPECT_NEAR(glm::length(PlayerPosition() - Vector3(0, 0, 0)), 0, 0.05f);
    EXPECT_EQ(gc->currentWeather, game::WeatherType::Sunny);  // that checkpoint's weather

    // Revive at the last position whose controller is gone: the stored milestone instead.
    Prefs::SetInt("IsRestart", 0);
    KillPlayer();
    Object::DestroyImmediate(gc->currentController.Get());
    gc->PlayerRevive(true);
    Run(4.2f);
    EXPECT_NEAR(glm::length(PlayerPosition() - Vector3(20, 0, 0)), 0, 0.05f);
    EXPECT_EQ(gc->currentWeather, game::WeatherType::Snow);

    // Revive at the last position with a live controller: the probe's last safe point.
    auto* probe = gc->currentPlayer->AddComponent<game::PlayerPipeRaycast>();
    probe->SetEnabled(false);  // no probing in this test, only its record
    probe->lastPipePosition = {3, 2, 1};
    KillPlayer();
    gc->PlayerRevive(true);
    Run(4.2f);
    EXPECT_NEAR(PlayerPosition().x, 3, 0.1f);
    EXPECT_NEAR(PlayerPosition().z, 1, 0.1f);

    // A body whose controller was removed at the end of its death animation (spikes) still
    // carries its probe: the revive comes back to that probe's point, not the milestone.
    probe = gc->currentPlayer->AddComponent<game::PlayerPipeRaycast>();
    probe->SetEnabled(false);
    probe->lastPipePosition = {-4, 2, 6};
    KillPlayer();
    gc->currentController->RemoveComponents();
    Frame();
    ASSERT_FALSE(gc->currentController);
    gc->PlayerRevive(true);
    Run(4.2f);
    EXPECT_NEAR(PlayerPosition().x, -4, 0.1f);
    EXPECT_NEAR(PlayerPosition().z, 6, 0.1f);
}

TEST_F(GameplayTest, FreezesAndRelease) {
    gc->StartGame();
    Frame();
    game::PlayerHandler* p = gc->player.Get();
    game::ThirdPersonController* cc = gc->currentController.Get();
    gc->StopRigidbody();
    EXPECT_FALSE(p->CanControl);
    EXPECT_EQ(cc->GetRigidbody()->Constraints(), RigidbodyConstraints::FreezeAll);
    EXPECT_NEAR(cc->capsuleOffset.y, 0.5f, 1e-5);
    float y = PlayerPosition().y;
    Run(1.0f);
    EXPECT_NEAR(PlayerPosition().y, y, 0.02f);  // a frozen character neither hops nor sinks
    gc->MoveAgain();
    EXPECT_TRUE(p->CanControl);
    EXPECT_EQ(cc->GetRigidbody()->Constraints(), RigidbodyConstraints::FreezeRotation);

    // On a ladder an advert does not freeze; its end adds a quarter of the maximum stamina.
    p->IsClimbing = true;
    cc->maxStamina = 20;
    cc->currentStamina = 4;
    gc->StopRigidbody();
    EXPECT_TRUE(p->CanControl);
    gc->MoveAgain();
    EXPECT_FLOAT_EQ(cc->currentStamina, 9);
}
