// The shipped game scene's power-ups: the panel's wiring, a jetpack point list for every
// milestone, the shield's damage list, the pick-ups with their rings, the player's
// jetpack, shield and booster, and a character walking into a pick-up.
#include "support/ShippedScene.h"
#include <set>
#include "engine/core/Time.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Sprite.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ObjectDamage.h"
#include "game/mechanics/PlayerJetPackPowerUp.h"
#include "game/mechanics/PlayerShieldPowerUp.h"
#include "game/mechanics/Player_SpeedBooster_PowerUp.h"
#include "game/mechanics/PowerUpController.h"
#include "game/mechanics/Powerup.h"

using namespace engine;
using namespace game;

namespace {
// Checks the shipped scene instead of a built one, so a reference lost or a list left incomplete
// in the scene data shows up here. Most checks only read the panel, the pick-ups and the player
// template; the last test starts play and lets physics make the contact. Tests that depend on a
// milestone or on the pick-up switch save that value first, because the code under test reads it
// from there.
class PowerUpSceneTest : public ShippedSceneTest {
protected:
    void SetUp() override {
        ShippedSceneTest::SetUp();
        // A fatal failure in the base only leaves the base's own function, so without this check
        // the lines below would run on a scene that failed to load.
        if (HasFatalFailure()) return;
        pc = PowerUpController::Instance();
        ASSERT_NE(pc, nullptr);
    }
    PowerUpController* pc = nullptr;
};
}  // namespace

TEST_F(PowerUpSceneTest, ThePanelIsWiredAndEveryMilestoneHasJetpackPoints) {
    ASSERT_TRUE(pc->dragLine);
    EXPECT_FALSE(pc->dragLine->gameObject->ActiveSelf()) << "the strip starts shut";
    // The stored padding has to equal the closed position, or the first opening would start its
    // slide from the wrong place.
    EXPECT_EQ(pc->dragLine->padding.left, static_cast<int>(pc->closeDragLineThreshold));
    EXPECT_LT(pc->closeDragLineThreshold, 0);
    EXPECT_GT(pc->duration, 0);
    ASSERT_EQ(pc->powerUpBtns.size(), 3u);
    for (auto& b : pc->powerUpBtns) EXPECT_TRUE(b);
    EXPECT_TRUE(pc->jetpackBtn);
    EXPECT_TRUE(pc->powerUpBtnImage);
    // Icons are held by name, so a misspelt one only shows when it is looked up.
    for (const std::string& s : {pc->jetPackIcon, pc->speedIcon, pc->shieldIcon})
        EXPECT_TRUE(ui::SpriteLibrary::Find(s)) << s;

    const int milestones = static_cast<int>(gc->milestones.size());
    // Stops before the last milestone, which has no next one to compare heights with: three
    // milestones would check 0 and 1.
    for (int m = 0; m + 1 < milestones; ++m) {
        SCOPED_TRACE(m);
        SaveManager::SetMilestone(m);
        EXPECT_EQ(pc->GetCurrentJetpackMilestonePoint(), m);
        // The index has not been moved, so this is the first point of the milestone's list.
        Transform* first = pc->JetpackDestination();
        ASSERT_NE(first, nullptr);
        // Each point is further up than the milestone's start and below the next one's.
        EXPECT_GT(first->Position().y, gc->milestones[m]->Position().y);
        EXPECT_LE(first->Position().y, gc->milestones[m + 1]->Position().y);
        EXPECT_NE(first->GetComponent<HeldToCheckPoint>(), nullptr) << "reaching it moves the destination on";
    }
    ASSERT_FALSE(pc->allDamageAmongEnviornments.empty());
    for (auto& d : pc->allDamageAmongEnviornments) EXPECT_TRUE(d);
    // Every contact damage of the course is in the list.
    size_t all = 0;
    // Counts the objects in the scene that carry contact damage. A hazard added without being
    // listed makes the counts differ, and the shield would leave it dangerous.
    for (GameObject* g : engine->AllGameObjects())
        if (g->GetComponent<ObjectDamage>()) ++all;
    EXPECT_EQ(pc->allDamageAmongEnviornments.size(), all);
}

TEST_F(PowerUpSceneTest, ThePickupsAndThePlayersPowerUpsAreComplete) {
    Frame();  // the game controller's start
    std::set<PowerupType> kinds;
    ASSERT_GE(gc->powerups.size(), 3u);
    for (auto& go : gc->powerups) {
        ASSERT_TRUE(go);
        auto* p = go->GetComponent<Powerup>();
        ASSERT_NE(p, nullptr) << go->name;
        kinds.insert(p->powerup);
        // Contacts reach a pick-up through its trigger, so a solid collider here would block the
        // player instead of starting the ring.
        EXPECT_TRUE(p->triggerDetection && p->triggerDetection->IsTrigger()) << go->name;
        EXPECT_TRUE(p->allMesh) << go->name;
        EXPECT_TRUE(p->fillParent) << go->name;
        EXPECT_TRUE(p->fillerImage) << go->name;
        EXPECT_FALSE(go->ActiveSelf()) << "hidden while CanActivatePowerups is not 1";
    }
    // The set drops repeats, so this asks for three different types, not merely three pick-ups.
    EXPECT_EQ(kinds.size(), 3u);

    ASSERT_TRUE(gc->playerTemplate);
    // The template is read directly, so the wiring can be checked without starting a game or
    // spawning a player.
    GameObject* t = gc->playerTemplate.Get();
    auto* jet = t->GetComponent<PlayerJetPackPowerUp>();
    ASSERT_NE(jet, nullptr);
    EXPECT_TRUE(jet->playerHandler && jet->jetpack && jet->Bag && jet->jetpackDone);
    auto* shield = t->GetComponent<PlayerShieldPowerUp>();
    ASSERT_NE(shield, nullptr);
    EXPECT_TRUE(shield->shieldPowerUp);
    auto* booster = t->GetComponent<Player_SpeedBooster_PowerUp>();
    ASSERT_NE(booster, nullptr);
    EXPECT_TRUE(booster->cc);
    ASSERT_EQ(booster->powerUpItems.size(), 1u);
    EXPECT_FALSE(booster->powerUpItems[0].boosterParticle.empty());
    EXPECT_GT(booster->sprintJump, 0.0f) << "a jump timer of 0 would leave no jump while boosted";
}

TEST_F(PowerUpSceneTest, ACharacterWalkingIntoAPickupStartsItsRing) {
    // Saved before the toggle, which reads it; with any value but 1 the pick-ups would stay hidden
    // and could not be touched.
    SaveManager::SetCanActivatePowerups(1);
    gc->PowerupsToggle();
    Prefs::SetInt("IsFirstTime", 1);
    gc->StartGame();
    Frame();
    ASSERT_TRUE(gc->currentPlayer);
    auto* p = engine->FindObject("PickupJetpack1")->GetComponent<Powerup>();
    ASSERT_NE(p, nullptr);
    Rigidbody* rb = gc->currentPlayer->GetComponent<Rigidbody>();
    const Vector3 at = p->transform->Position();
    // Starts 2.5 m short of the pick-up along z and slightly above its height, outside the
    // trigger, so that the character really enters it.
    rb->SetPosition(at + Vector3(0, 0.05f, -2.5f));
    Frame();
    // The limit of 120 frames makes a missed contact a failed check instead of an endless loop.
    for (int i = 0; i < 120 && !p->CountdownStarted; ++i) {
        // Set again each frame so that friction or the controller cannot stop the walk; the
        // vertical speed is kept so gravity still acts.
        rb->SetVelocity({0, rb->Velocity().y, 2.0f});
        Frame();
    }
    EXPECT_TRUE(p->CountdownStarted);
}
