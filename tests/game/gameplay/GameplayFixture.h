/*
 * Builds a small scene in code before each test and keeps raw pointers to the parts the tests poke
 * at. SetUp wires everything while the game controller's object is inactive, calls BeforeStart for
 * last changes, then activates the object and runs one frame, so a test body begins with the start
 * hooks done. No player exists at that point: gc->StartGame() has to run before PlayerPosition or
 * KillPlayer, which go straight through the controller's current player and current character
 * controller.
 */
#pragma once
// A small course for the game-flow tests: a game controller with three milestone spawn
// points (each with its checkpoint), ground and top markers, a floor, and a player
// template carrying the character components and the player handler.
#include "support/EngineFixture.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/services/EventManager.h"
#include "game/ui/UIController.h"

class GameplayTest : public EngineTest {
protected:
    game::GameController* gc = nullptr;
    game::UIController* ui = nullptr;
    game::EventManager* analytics = nullptr;
    std::vector<game::CheckPoint*> checkpoints;
    engine::GameObject* firstTime = nullptr;
    engine::GameObject* templ = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        // Progress lives in a memory store opened afresh here, so flags such as IsFirstTime do not
        // carry over from one test to the next.
        engine::Prefs::OpenInMemory();
        using namespace engine;
        GameObject* floor = Make("Floor");
        // The box is 1 high and centred at y = -0.5, which puts its top at y = 0, the height of
        // the spawn points.
        floor->transform->SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({200, 1, 200});

        analytics = Make("Analytics")->AddComponent<game::EventManager>();
        ui = Make("UI")->AddComponent<game::UIController>();
        // The loop goes over the addresses of the UI's own fields, so it fills them in. Panels
        // start hidden, and a test that later finds one active knows the game opened it.
        for (auto* panel : {&ui->MilestonePanel, &ui->CluePanel, &ui->GameCompletePanel, &ui->LevelFailPanel}) {
            *panel = Make("Panel");
            (*panel)->SetActive(false);
        }

        GameObject* gcGo = Make("GameController");
        // Kept inactive until the fields below are filled in; otherwise its start hooks could run
        // with markers and milestones still unset.
        gcGo->SetActive(false);
        gc = gcGo->AddComponent<game::GameController>();
        GameObject* ground = Make("Ground");
        gc->GroundHeight = ground->transform;
        GameObject* top = Make("Top");
        // The ground marker stays at y = 0 and this one is at 40, which is where the 40 expected
        // from GetMaxHeight comes from.
        top->transform->SetPosition({0, 40, 0});
        gc->MaximumHeight = top->transform;
        // Spawn points land at x = 0, 10 and 20, and the index doubles as the weather value:
        // milestone 1 gets Rain, milestone 2 Snow. Tests can tell from position and weather which
        // milestone was used.
        for (int i = 0; i < 3; ++i) {
            GameObject* spawn = Make("Milestone" + std::to_string(i));
            spawn->transform->SetPosition({static_cast<float>(i) * 10, 0, 0});
            GameObject* cpGo = Make("Checkpoint" + std::to_string(i));
            cpGo->transform->SetParent(spawn->transform, false);
            auto* cp = cpGo->AddComponent<game::CheckPoint>();
            cp->IsMilestone = true;
            cp->MilestoneCount = i;
            cp->weather = static_cast<game::WeatherType>(i);
            GameObject* fx = Make("Effect" + std::to_string(i));
            fx->transform->SetParent(cpGo->transform, false);
            cp->checkPointParticle = fx;
            spawn->AddComponent<game::SaveCheckPointData>()->checkPointData = cp;
            gc->milestones.emplace_back(spawn->transform);
            checkpoints.push_back(cp);
        }
        firstTime = Make("FirstTime");
        // Away from all three milestones, so a spawn here cannot be mistaken for one at milestone
        // 0.
        firstTime->transform->SetPosition({-5, 0, 0});
        gc->spawnPointFirstTime = firstTime->transform;

        // The template sits under an inactive holder, so it runs no hooks itself.
        GameObject* holder = Make("Templates");
        holder->SetActive(false);
        templ = Make("Player");
        templ->transform->SetParent(holder->transform, false);
        templ->AddComponent<CapsuleCollider>();
        auto* rb = templ->AddComponent<Rigidbody>();
        rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        auto* cc = templ->AddComponent<game::ThirdPersonController>();
        templ->AddComponent<game::ThirdPersonInput>();
        auto* handler = templ->AddComponent<game::PlayerHandler>();
        handler->controller = cc;
        gc->playerTemplate = templ;
        BeforeStart();
        gcGo->SetActive(true);
        Frame();
    }
    // Runs after the scene is built and before its first frame (its start hooks).
    virtual void BeforeStart() {}
    // The preferences close last, so they are still open while the engine is torn down.
    void TearDown() override {
        EngineTest::TearDown();
        engine::Prefs::Close();
    }
    engine::Vector3 PlayerPosition() const { return gc->currentPlayer->transform->Position(); }
    // Kills the live character through its health.
    void KillPlayer() { gc->currentController->ChangeHealth(0); }
};
