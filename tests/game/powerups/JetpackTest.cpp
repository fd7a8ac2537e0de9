// The jetpack: the lift, the flight along its arc with no control and no fall damage, the
// landing and settling second, the hand-back, and the milestone shortcut teleports.
#include "PowerUpsFixture.h"
#include "engine/core/Math.h"
#include "game/ui/TouchControls.h"

using namespace engine;
using namespace game;

namespace {
class JetpackTest : public PowerUpsTest {
protected:
    bool InputLocked() const { return OnPlayer<ThirdPersonInput>()->lockAllInput; }
    bool Kinematic() const { return Controller()->GetRigidbody()->IsKinematic(); }
    GameObject* Model() { return Part("Jetpack"); }
};
}  // namespace

TEST_F(JetpackTest, AFlightLiftsCarriesLandsSettlesAndHandsBack) {
    struct TouchPlay {
        TouchPlay() { TouchControls::SetTouchMode(true); }
        ~TouchPlay() { TouchControls::SetTouchMode(false); }
    } touch;  // the jump button is on screen
    SetSkipIts(1);
    const Vector3 start = gc->currentPlayer->transform->Position();
    pc->JetPackBoosterOnButton();
    // Lifted: locked, kinematic, no fall damage, rising 1.5 m in 0.5 s.
    Run(0.45f);
    EXPECT_TRUE(InputLocked());
    EXPECT_TRUE(Kinematic());
    EXPECT_FALSE(Player()->CanApplyDamage);
    EXPECT_EQ(Player()->playerState, PlayerState::Normal);
    EXPECT_GT(gc->currentPlayer->transform->Position().y, start.y + 1.0f);
    // Flying from 0.5 s: the jetpack worn, the bag off, the jump button hidden.
    Run(0.2f);
    EXPECT_EQ(Player()->playerState, PlayerState::Jetpack);
    EXPECT_TRUE(Model()->ActiveSelf());
    EXPECT_FALSE(Part("Bag")->ActiveSelf());
    EXPECT_FALSE(ui->JumpBtn->ActiveSelf());
    EXPECT_FALSE(Controller()->GetRigidbody()->UseGravity());
    Run(1.5f);
    EXPECT_EQ(Player()->playerState, PlayerState::Jetpack);
    // Arrived at 2.5 s: on the point, still locked for the settling second.
    Run(0.4f);
    EXPECT_EQ(Player()->playerState, PlayerState::Normal);
    EXPECT_LT(math::Distance(gc->currentPlayer->transform->Position(), points[0]->Position()), 0.3f);
    EXPECT_TRUE(InputLocked());
    EXPECT_FALSE(Player()->CanApplyDamage);
    EXPECT_TRUE(ui->JumpBtn->ActiveSelf());
    EXPECT_FALSE(Kinematic());
    EXPECT_FALSE(pc->ButtonsLocked());
    // Control back 3.5 s after the press; the model shrinks away over 0.5 s.
    Run(1.0f);
    EXPECT_FALSE(InputLocked());
    EXPECT_TRUE(Player()->CanApplyDamage);
    EXPECT_TRUE(Model()->ActiveSelf());
    Run(0.6f);
    EXPECT_FALSE(Model()->ActiveSelf());
    EXPECT_EQ(Model()->transform->LocalScale(), Vector3(1.0f));
    EXPECT_FALSE(Part("Bag")->ActiveSelf()) << "the bag stays hidden after the first flight";
    EXPECT_EQ(pc->jetpackIndex, 0) << "the grant does not move the index on";
}

TEST_F(JetpackTest, TheFlightFacesTheDestinationAndKeepsGoingWhilePaused) {
    SetSkipIts(1);
    gc->currentPlayer->transform->SetRotation(math::Euler(0, 180, 0));  // facing away
    pc->JetPackBoosterOnButton();
    Run(0.6f);
    Time::SetTimeScale(0.0f);
    // Real time goes on: the arc ends while paused; the settling second waits.
    for (int i = 0; i < 150; ++i) Step();
    EXPECT_LT(math::Distance(gc->currentPlayer->transform->Position(), points[0]->Position()), 0.3f);
    EXPECT_EQ(Player()->playerState, PlayerState::Normal);
    for (int i = 0; i < 120; ++i) Step();
    EXPECT_TRUE(InputLocked());
    Time::SetTimeScale(1.0f);
    Run(1.1f);
    EXPECT_FALSE(InputLocked());

    // The turn happened before the pause: facing the point horizontally (it lies along +z).
    const Vector3 fwd = gc->currentPlayer->transform->Forward();
    EXPECT_GT(fwd.z, 0.0f);
    EXPECT_NEAR(fwd.y, 0.0f, 1e-3f);
}

TEST_F(JetpackTest, ADestinationStraightAboveTurnsNothing) {
    points[0]->SetPosition(gc->currentPlayer->transform->Position() + Vector3(0, 10, 0));
    const Quaternion before = gc->currentPlayer->transform->Rotation();
    SetSkipIts(1);
    pc->JetPackBoosterOnButton();
    Run(1.5f);
    EXPECT_LT(math::Angle(before, gc->currentPlayer->transform->Rotation()), 0.01f);
}

TEST_F(JetpackTest, AGoneDestinationNeitherLiftsNorCharges) {
    SetSkipIts(1);
    Object::Destroy(points[0]->gameObject);
    Step();
    pc->JetPackBoosterOnButton();
    Run(1.0f);
    EXPECT_EQ(SaveManager::GetSkipIts(), 1);
    EXPECT_FALSE(InputLocked());
    EXPECT_FALSE(Kinematic());
    EXPECT_TRUE(Player()->CanApplyDamage);
    // Called straight with no destination: nothing is frozen.
    ui->JetpackBtnClick(nullptr);
    EXPECT_FALSE(InputLocked());
    EXPECT_FALSE(pc->ButtonsLocked());
}

TEST_F(JetpackTest, ASecondFlightDuringTheShrinkRestoresTheModel) {
    SetSkipIts(2);
    pc->JetPackBoosterOnButton();
    Run(3.7f);  // shrinking
    ASSERT_LT(Model()->transform->LocalScale().x, 1.0f);
    pc->IncreaseJetpackIndex();
    pc->JetPackBoosterOnButton();
    Run(0.6f);
    EXPECT_EQ(Model()->transform->LocalScale(), Vector3(1.0f));
    EXPECT_TRUE(Model()->ActiveSelf());
    Run(2.0f);
    EXPECT_LT(math::Distance(gc->currentPlayer->transform->Position(), points[1]->Position()), 0.3f);
}

TEST_F(JetpackTest, TheShortcutTeleportsLandTheSameWay) {
    auto* jet = OnPlayer<PlayerJetPackPowerUp>();
    SaveManager::SetMilestone(1);
    gc->SkipMilestoneShortcut();
    EXPECT_EQ(gc->currentPlayer->transform->Position(), gc->milestones[2]->Position());
    EXPECT_TRUE(InputLocked());
    Run(1.1f);
    EXPECT_FALSE(Kinematic());
    EXPECT_TRUE(InputLocked());
    Run(1.0f);
    EXPECT_FALSE(InputLocked());

    gc->MoveToCurrentMilestone();
    EXPECT_EQ(gc->currentPlayer->transform->Position(), gc->milestones[1]->Position());
    Run(2.2f);

    // From the last milestone there is no next one.
    SaveManager::SetMilestone(2);
    const Vector3 at = gc->currentPlayer->transform->Position();
    jet->Teleportation(true);
    EXPECT_EQ(gc->currentPlayer->transform->Position(), at);
    EXPECT_FALSE(InputLocked());
}

TEST_F(JetpackTest, ADeathInFlightLeavesTheNextCharacterInControl) {
    struct TouchPlay {
        TouchPlay() { TouchControls::SetTouchMode(true); }
        ~TouchPlay() { TouchControls::SetTouchMode(false); }
    } touch;
    SetSkipIts(1);
    pc->JetPackBoosterOnButton();
    Run(1.0f);
    ASSERT_EQ(Player()->playerState, PlayerState::Jetpack);
    ASSERT_FALSE(ui->JumpBtn->ActiveSelf());
    GameObject* old = gc->currentPlayer.Get();
    Controller()->ChangeHealth(0);
    Run(1.0f);
    gc->PlayerRevive(false);
    Run(gc->respawnTimer + 0.5f);
    ASSERT_NE(gc->currentPlayer.Get(), old);
    EXPECT_TRUE(ui->JumpBtn->ActiveSelf());
    EXPECT_FALSE(InputLocked());
    EXPECT_FALSE(Kinematic());
    EXPECT_TRUE(Player()->CanApplyDamage);
    EXPECT_EQ(Player()->playerState, PlayerState::Normal);
    EXPECT_FALSE(pc->ButtonsLocked());
}
