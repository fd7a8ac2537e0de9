/*
 * Builds the scene that the power-up tests share and starts play in it, so each test begins with a
 * live player at milestone 0. The set-up wires everything while the game controller is inactive,
 * calls the BeforeStart hook, then activates the controller and starts the game. The player that
 * tests act on is spawned from a template, so the helpers look up its parts and components afresh
 * on each call, which keeps them right after a respawn. Many numbers here, such as the slide time,
 * the padding and the point positions, are relied on by the tests.
 */
#pragma once
// A small course for the power-up tests, on the local ad network: a game controller with
// three milestone spawn points, a player template that carries the jetpack, shield and
// speed booster, the UI controller's bar and jump button, the wallet, the reward router,
// the power-up panel (a strip with three buttons, the main button's image) and two
// hazards whose contact damage the shield switches off.
#include "game/ads/AdsFixture.h"
#include "engine/core/Time.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "game/core/SaveManager.h"
#include "game/economy/ResourceManager.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ObjectDamage.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/mechanics/PlayerJetPackPowerUp.h"
#include "game/mechanics/PlayerShieldPowerUp.h"
#include "game/mechanics/Player_SpeedBooster_PowerUp.h"
#include "game/mechanics/PowerUpController.h"
#include "game/services/MonetizationController.h"
#include "game/ui/UIController.h"

class PowerUpsTest : public AdsTest {
protected:
    game::GameController* gc = nullptr;
    game::UIController* ui = nullptr;
    game::ResourceManager* wallet = nullptr;
    game::MonetizationController* mc = nullptr;
    game::PowerUpController* pc = nullptr;
    game::ThirdPersonCamera* cam = nullptr;
    // The source for spawned players. Changes made here after the start do not reach the live
    // character; use Part or OnPlayer for that.
    engine::GameObject* templ = nullptr;
    engine::ui::Button *jetBtn = nullptr, *shieldBtn = nullptr, *speedBtn = nullptr;
    engine::ui::HorizontalLayoutGroup* strip = nullptr;
    engine::ui::Image* mainBtnImage = nullptr;
    // The same components as in the panel's damage list, kept here so a test can see what the
    // shield did to each.
    std::vector<game::ObjectDamage*> hazards;
    // Jetpack points of milestone 0, in order.
    std::vector<engine::Transform*> points;

    void SetUp() override {
        AdsTest::SetUp();
        using namespace engine;
        Make("Floor")->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
        // The box is 1 m high and centred at -0.5, which puts its top at y = 0.
        FindObj("Floor")->transform->SetPosition({0, -0.5f, 0});

        wallet = Make("Wallet")->AddComponent<game::ResourceManager>();
        mc = Make("Monetization")->AddComponent<game::MonetizationController>();

        ui = Make("UI")->AddComponent<game::UIController>();
        ui->powerupBar = Make("PowerupBar");
        ui->powerupBar->SetActive(false);
        ui->powerupFill = Make("PowerupFill")->AddComponent<ui::Image>();
        ui->JumpBtn = Make("JumpBtn");
        ui->LevelFailPanel = Make("LevelFailPanel");
        ui->LevelFailPanel->SetActive(false);

        GameObject* camGo = Make("Camera");
        cam = camGo->AddComponent<game::ThirdPersonCamera>();
        cam->currentState.fov = 60;

        GameObject* gcGo = Make("GameController");
        // Inactive until the set-up ends, so the controller does not start before its milestones,
        // heights and player template are set.
        gcGo->SetActive(false);
        gc = gcGo->AddComponent<game::GameController>();
        gc->GroundHeight = Make("Ground")->transform;
        GameObject* top = Make("Top");
        top->transform->SetPosition({0, 40, 0});
        gc->MaximumHeight = top->transform;
        for (int i = 0; i < 3; ++i) {
            GameObject* spawn = Make("Milestone" + std::to_string(i));
            // Spawns at (0, 0, 0), (10, 5, 0) and (20, 10, 0), far enough apart to tell by
            // position which milestone a teleport used.
            spawn->transform->SetPosition({static_cast<float>(i) * 10, static_cast<float>(i) * 5, 0});
            gc->milestones.emplace_back(spawn->transform);
        }
        gc->jetpackEffect = Make("JetpackEffect");

        GameObject* holder = Make("Templates");
        // An inactive parent keeps the template from running as a second player. It is attached
        // before any component is added, so none of them starts.
        holder->SetActive(false);
        templ = Make("Player");
        templ->transform->SetParent(holder->transform, false);
        templ->AddComponent<CapsuleCollider>();
        templ->AddComponent<Rigidbody>()->SetConstraints(RigidbodyConstraints::FreezeRotation);
        auto* cc = templ->AddComponent<game::ThirdPersonController>();
        cc->freeSpeed.runningSpeed = 5.0f;
        cc->freeSpeed.sprintSpeed = 9.0f;
        // Differs from the booster's 0.2 below, as the two speeds above differ from each other, so
        // a boosted value can be told from a normal one.
        cc->jumpTimer = 0.3f;
        auto* input = templ->AddComponent<game::ThirdPersonInput>();
        auto* handler = templ->AddComponent<game::PlayerHandler>();
        handler->controller = cc;
        handler->controllerInput = input;
        handler->playerMesh = Child(templ, "Body");
        // Sits under the body, so its path for Part is Body/PogoStick, not just PogoStick.
        handler->pogoStick = Child(handler->playerMesh.Get(), "PogoStick", false);
        handler->powerupParticle = Child(templ, "PowerupParticle", false);
        auto* jet = templ->AddComponent<game::PlayerJetPackPowerUp>();
        jet->playerHandler = handler;
        // The child names matter: tests find these parts on the live character by the same
        // strings.
        jet->jetpack = Child(templ, "Jetpack", false);
        jet->Bag = Child(templ, "Bag");
        jet->jetpackDone = Child(templ, "JetpackDone", false)->AddComponent<ParticleSystem>();
        auto* shield = templ->AddComponent<game::PlayerShieldPowerUp>();
        shield->shieldPowerUp = Child(templ, "Shield", false)->AddComponent<ParticleSystem>();
        auto* booster = templ->AddComponent<game::Player_SpeedBooster_PowerUp>();
        booster->cc = cc;
        booster->sprintJump = 0.2f;
        game::PowerUpItems items;
        items.powerupType = game::PowerupType::SpeedBooster;
        items.boosterDependencies.emplace_back(Child(templ, "SpeedLines", false));
        booster->powerUpItems.push_back(items);
        gc->playerTemplate = templ;

        // The panel.
        GameObject* pcGo = Make("PowerUps");
        pc = pcGo->AddComponent<game::PowerUpController>();
        GameObject* stripGo = Make("DragLine");
        stripGo->AddComponent<ui::RectTransform>();
        strip = stripGo->AddComponent<ui::HorizontalLayoutGroup>();
        // The strip starts shut, with its padding equal to the closing threshold below and its
        // object inactive. Change both numbers together.
        strip->padding.left = -600;
        stripGo->SetActive(false);
        pc->dragLine = strip;
        pc->closeDragLineThreshold = -600;
        // The slide tests wait 0.2 s for the middle and 0.5 s for the end, so a longer slide would
        // break them.
        pc->duration = 0.4f;
        auto btn = [&](const char* name) {
            GameObject* b = Make(name);
            b->transform->SetParent(stripGo->transform, false);
            b->AddComponent<ui::RectTransform>();
            return b->AddComponent<ui::Button>();
        };
        jetBtn = btn("JetpackBtn");
        shieldBtn = btn("ShieldBtn");
        speedBtn = btn("SpeedBtn");
        pc->powerUpBtns = {Ref<ui::Button>(jetBtn), Ref<ui::Button>(shieldBtn), Ref<ui::Button>(speedBtn)};
        // The jetpack button is in the list above and is also held on its own, since it can be
        // unavailable while the other two are open.
        pc->jetpackBtn = jetBtn;
        mainBtnImage = Make("MainButton")->AddComponent<ui::Image>();
        pc->powerUpBtnImage = mainBtnImage;
        for (int i = 0; i < 2; ++i) {
            GameObject* h = Make("Hazard" + std::to_string(i));
            hazards.push_back(h->AddComponent<game::ObjectDamage>());
            pc->allDamageAmongEnviornments.emplace_back(hazards.back());
        }
        // Only milestone 0 gets an entry. Tests count on milestone 1 having none, to reach the
        // case with no destination.
        game::JetPackPowerUpHandler m0;
        m0.milestoneIndex = 0;
        for (int i = 0; i < 3; ++i) {
            GameObject* pt = Make("JetPoint" + std::to_string(i));
            // The points are (0, 8, 6), (0, 12, 9) and (0, 16, 12), all ahead of the first spawn
            // along +z.
            pt->transform->SetPosition({0, 8.0f + 4.0f * i, 6.0f + 3.0f * i});
            points.push_back(pt->transform);
            GameObject* ledge = Make("JetLedge" + std::to_string(i));  // somewhere to land
            // The ledge is 1 m high and centred 0.5 m below the point, so its top is level with
            // the point and a landed player stays within the tests' 0.3 m.
            ledge->transform->SetPosition(pt->transform->Position() - engine::Vector3(0, 0.5f, 0));
            ledge->AddComponent<BoxCollider>()->SetSize({3, 1, 3});
            m0.checkPoints.emplace_back(pt->transform);
        }
        pc->jetPackPowerUps.push_back(m0);

        // The last chance for a derived fixture to change the wiring: all of it exists, and the
        // controller has not yet been activated.
        BeforeStart();
        engine::Prefs::SetInt("IsFirstTime", 1);  // straight into play at the milestone's spawn
        gcGo->SetActive(true);
        // One step after activation lets the controller start before the game is started; the step
        // after that lets the spawn finish.
        Step();
        gc->StartGame();
        Step();
        ASSERT_TRUE(gc->currentPlayer) << "no player spawned";
    }
    virtual void BeforeStart() {}

    engine::GameObject* FindObj(const std::string& name) { return engine::Engine::Current().FindObject(name); }
    // The parent is set without keeping the world position, so the child sits at the parent's
    // origin.
    engine::GameObject* Child(engine::GameObject* parent, const std::string& name, bool active = true) {
        engine::GameObject* c = Make(name);
        c->transform->SetParent(parent->transform, false);
        c->SetActive(active);
        return c;
    }
    // A part of the live character by its path below the character.
    engine::GameObject* Part(const std::string& path) const {
        // Gives null both when there is no player and when the path is not found, so a misspelt
        // path looks the same as a missing character.
        engine::Transform* t = gc->currentPlayer ? gc->currentPlayer->transform->Find(path) : nullptr;
        return t ? t->gameObject : nullptr;
    }
    void SetSkipIts(int n) {
        // The count lives in the save and in the wallet. Setting only one would leave them out of
        // step before the payment under test.
        game::SaveManager::SaveSkipIts(n);
        wallet->totalSkipIts = n;
    }
    game::PlayerHandler* Player() const { return gc->player.Get(); }
    game::ThirdPersonController* Controller() const { return gc->currentController.Get(); }
    // Looks on the current character each time; a pointer kept from before a respawn would belong
    // to the old one. It is null when no player is alive.
    template <class T>
    T* OnPlayer() const {
        return gc->currentPlayer ? gc->currentPlayer->GetComponent<T>() : nullptr;
    }
    game::Player_SpeedBooster_PowerUp* Booster() const { return OnPlayer<game::Player_SpeedBooster_PowerUp>(); }
    // Asks whether all hazards are in the given state, so true and false are not opposites: with
    // one on and one off, both calls return false.
    bool AllHazardsEnabled(bool on) const {
        for (auto* h : hazards)
            if (h->enabled() != on) return false;
        return true;
    }
    // Leaves out the jetpack button, which can be off merely for want of a destination. Unlike the
    // panel's ButtonsLocked, this reads the buttons themselves, so it also sees the lock while the
    // strip closes.
    bool Locked() const { return !shieldBtn->interactable && !speedBtn->interactable; }
};
