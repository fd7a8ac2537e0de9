// Player handler: stats from levels and outfits, the fall watch, the back flip, the pogo stick.
#include "GameplayFixture.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/core/SaveManager.h"
#include "game/economy/CustomizationHandler.h"
#include "game/economy/OutfitBoostSO.h"
#include "game/economy/PlayerStatSO.h"

using namespace engine;
using game::SaveManager;

namespace {
// The stats and gloves go onto the template before StartGame, so the spawned character starts with
// them. After that, p and cc point at the spawned character's components, not the template's.
class PlayerHandlerTest : public GameplayTest {
protected:
    game::PlayerHandler* p = nullptr;
    game::ThirdPersonController* cc = nullptr;
    game::OutfitBoostSO* glove = nullptr;

    // Entry i holds level number i + 1, 100 * i, and the value base + step * i. For TestSpeed (6,
    // 0.5) index 0 gives 6 and index 9 gives 10.5. The asset database takes over ownership, so the
    // returned pointer must not be deleted.
    static game::PlayerStatSO* Stat(const std::string& name, float base, float step) {
        auto s = std::make_unique<game::PlayerStatSO>();
        for (int i = 0; i < 10; ++i) s->levels.push_back({i + 1, 100 * i, base + step * i});
        return static_cast<game::PlayerStatSO*>(AssetDatabase::Get().Add(name, std::move(s)));
    }
    void SetUp() override {
        GameplayTest::SetUp();
        auto* handler = templ->GetComponent<game::PlayerHandler>();
        handler->moveSpeedStat = Stat("TestSpeed", 6, 0.5f);
        handler->staminaStat = Stat("TestStamina", 10, 2);
        handler->maneuverabilityStat = Stat("TestManeuver", 1, 1);
        auto g = std::make_unique<game::OutfitBoostSO>();
        g->BoostProvided.SpeedValue = 10;  // percent
        glove = static_cast<game::OutfitBoostSO*>(AssetDatabase::Get().Add("TestGlove", std::move(g)));
        // Index 0 is an empty slot, meaning no glove; index 1 is the boost. This is the index the
        // stored glove choice refers to.
        handler->Gloves = {Ref<game::OutfitBoostSO>(), Ref<game::OutfitBoostSO>(glove)};
        gc->StartGame();
        Frame();
        p = gc->player.Get();
        cc = gc->currentController.Get();
    }
    // Starts a fall from rest at the given height. The grounded flag is cleared by hand because
    // the tests call ActivateRagdoll straight afterwards, before a frame could update it, and a
    // grounded character starts no watch.
    void Lift(float y) {
        cc->GetRigidbody()->SetPosition({0, y, 0});
        cc->GetRigidbody()->SetVelocity({0, 0, 0});
        cc->SetGrounded(false);
    }
};
}  // namespace

TEST_F(PlayerHandlerTest, LevelZeroStatsAndAGloveChangeReapplyingThem) {
    EXPECT_FLOAT_EQ(cc->jumpHeight, 4.0f);
    // With the level 0 value of 6 this is 4 * 0.375 + 2.5 = 4.0.
    EXPECT_FLOAT_EQ(cc->freeSpeed.runningSpeed, (6 - 2) * 0.375f + 2.5f);
    EXPECT_FLOAT_EQ(cc->maxStamina, 10);
    EXPECT_FLOAT_EQ(cc->fallMinHeight, 20);
    EXPECT_FLOAT_EQ(cc->fallDamage, 100);

    auto* panel = Make("Outfits")->AddComponent<game::CustomizationHandler>();
    // The handler subscribed at its start; this panel came later, so subscribe as a new
    // character would (a respawn registers again).
    panel->OnSelectGloves.Add(p, &game::PlayerHandler::GlovesUpdate);
    // The event carries no index, so the new choice has to be stored before it is raised.
    SaveManager::SetGlovesIndex(1);
    panel->OnSelectGloves.Invoke();
    // The 10 percent is taken from the raw stat, not from the converted speed: 0.6 + 1.5 + 2.5 =
    // 4.6, where a tenth of the converted 4.0 would give 4.4.
    EXPECT_FLOAT_EQ(cc->freeSpeed.runningSpeed, 6 * 0.10f + (6 - 2) * 0.375f + 2.5f);

    // Index 9 is the last of the ten entries, with a value of 10. The stat range 1 to 10 is spread
    // over jump heights 4 to 6, so the top level adds the full 2.
    SaveManager::SetManeuverabilityLevel(9);
    p->ManeuverabilityUpdate();
    EXPECT_NEAR(cc->jumpHeight, 6.0f, 1e-4);  // level 9: 9 × 2/9 + 4
}

TEST_F(PlayerHandlerTest, FallWatchRagdollsOnlyLongNormalFalls) {
    // Grounded: no watch at all.
    p->ActivateRagdoll();
    EXPECT_FALSE(p->ragdollWatch.IsRunning());

    // A short fall lands before 1.5 s.
    Lift(2.0f);
    p->ActivateRagdoll();
    // Keeps a copy of the handle; comparing ids after the second call shows whether the same watch
    // is still the current one.
    RoutineHandle first = p->ragdollWatch;
    p->ActivateRagdoll();  // a second call starts no second watch
    EXPECT_EQ(p->ragdollWatch.id, first.id);
    // Longer than the 1.5 s limit, so a watch that failed to notice the landing would have
    // ragdolled the player by now.
    Run(2.0f);
    EXPECT_FALSE(p->IsRagdolled);

    // On the pogo stick a long fall never ragdolls.
    p->playerState = game::PlayerState::PogoStick;
    Lift(60.0f);
    p->ActivateRagdoll();
    Run(2.0f);
    EXPECT_FALSE(p->IsRagdolled);

    p->playerState = game::PlayerState::Normal;
    // Lifted again because the previous case let the character fall for 2 s. From 60 up it is
    // still in the air when the limit passes.
    Lift(60.0f);
    p->ActivateRagdoll();
    // The checks at 1.4 s and 1.6 s close in on the 1.5 s limit from both sides. Once it fires,
    // the watch must also be over, so that a later fall can start a new one.
    Run(1.4f);
    EXPECT_FALSE(p->IsRagdolled);
    Run(0.2f);
    EXPECT_TRUE(p->IsRagdolled);
    EXPECT_FALSE(p->ragdollWatch.IsRunning());
}

TEST_F(PlayerHandlerTest, SecondBackflipWhileFlippingIsIgnored) {
    // The template has no mesh, so the flip is given an object of its own to turn.
    GameObject* mesh = Make("Mesh");
    mesh->transform->SetParent(gc->currentPlayer->transform, false);
    p->playerMesh = mesh;
    p->DoBackflip();
    EXPECT_TRUE(p->isFlipping);
    Run(0.3f);
    p->DoBackflip();  // still flipping: ignored (a second flip would still run at 1.1 s)
    // Brings the clock to 1.1 s after the first call. The first flip is over by then, while one
    // started at 0.3 s would be only 0.8 s old.
    Run(0.8f);
    EXPECT_FALSE(p->isFlipping);
    EXPECT_LT(math::Angle(mesh->transform->LocalRotation(), math::Identity()), 0.5f);  // back where it was
}

TEST_F(PlayerHandlerTest, PogoEndRestoresSpeedsAndDamageReturnsAfterASecond) {
    // Taken before the ride, since the ride's end must return to this value and not to whatever
    // the speed was changed to on the way.
    float run = cc->freeSpeed.runningSpeed;
    p->PogostickAction();
    EXPECT_EQ(p->playerState, game::PlayerState::PogoStick);
    EXPECT_FALSE(p->CanApplyDamage);
    EXPECT_FLOAT_EQ(cc->jumpHeight, 20.0f);  // the pogo jump
    cc->freeSpeed.runningSpeed = 9;          // as a speed power-up would
    // Just past the end of the ride. State, speed and jump are back, but protection from damage
    // outlasts them and is still on here; the next 1.05 s carry the test beyond that extra second.
    Run(5.1f);
    EXPECT_EQ(p->playerState, game::PlayerState::Normal);
    EXPECT_FLOAT_EQ(cc->freeSpeed.runningSpeed, run);
    EXPECT_FLOAT_EQ(cc->jumpHeight, 4.0f);
    EXPECT_FALSE(p->CanApplyDamage);
    Run(1.05f);
    EXPECT_TRUE(p->CanApplyDamage);
}

TEST_F(PlayerHandlerTest, JetpackTakeOffRisesWithGroundChecksOffThenBackOn) {
    auto* input = gc->currentPlayer->GetComponent<game::ThirdPersonInput>();
    // The fixture's template sets the handler's controller but not its input, so the link the
    // jetpack needs to lock the input is made here.
    p->controllerInput = input;
    float y = gc->currentPlayer->transform->Position().y;
    p->JetpackAction();
    EXPECT_FALSE(p->CanApplyDamage);
    EXPECT_TRUE(input->lockAllInput);
    // A kinematic body is not moved by gravity or forces, so the climb measured below comes from
    // the take-off itself.
    EXPECT_TRUE(cc->GetRigidbody()->IsKinematic());
    EXPECT_FALSE(cc->CanCheckGround);
    // By 0.6 s the 1.5 rise is complete and the ground checks, switched off for the take-off, are
    // on again.
    Run(0.6f);
    EXPECT_NEAR(gc->currentPlayer->transform->Position().y, y + 1.5f, 0.05f);
    EXPECT_TRUE(cc->CanCheckGround);
}
