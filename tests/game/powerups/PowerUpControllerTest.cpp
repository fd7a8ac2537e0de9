// The power-up panel: payment (skip-it first, else an advert that grants only once it has
// run), the lock while a power-up runs, the strip's slide, and the jetpack's destination
// within the current milestone.
#include "PowerUpsFixture.h"
#include "engine/ui/Sprite.h"

using namespace engine;
using namespace game;

namespace {
// Tests the power-up panel by calling its button handlers directly, so a press goes through even
// when the button itself is locked. A press either spends a skip-it and grants at once, or asks
// for an advert whose payout grants later; the tests follow both paths into the hazards, the
// wallet and the button lock. Others step the strip through its 0.4 s slide and move the jetpack
// index through the point lists. The lock has two causes, a running power-up and a closing strip,
// and one must not release the other.
class PowerUpControllerTest : public PowerUpsTest {};

// One row for each button. The member pointer lets a single loop run the same payment checks on
// all three handlers.
struct ButtonCase {
    const char* name;
    void (PowerUpController::*press)();
    RewardedTypes advert;
    const char* event;
};
const ButtonCase kButtons[] = {
    {"jetpack", &PowerUpController::JetPackBoosterOnButton, RewardedTypes::JetpackPowerUpBtn,
     "design:Gameplay:UI:PowerUpBtns:JetpackBooster"},
    {"shield", &PowerUpController::ShieldBoosterOnButton, RewardedTypes::ShieldPowerUpBtn,
     "design:Gameplay:UI:PowerUpBtns:ShieldBooster"},
    {"speed", &PowerUpController::SpeedBoosterOnButton, RewardedTypes::SpeedPowerUpBtn,
     "design:Gameplay:UI:PowerUpBtns:SpeedBooster"},
};
}  // namespace

TEST_F(PowerUpControllerTest, ASkipItGrantsAtOnceAndIsSpentOnceAndPersisted) {
    // Called through a local: gcc's UBSan misreads `(member->*pointer)()` on a fixture
    // member as an access through a null fixture.
    PowerUpController* const controller = pc;
    // Each row has to leave the panel as it found it, since the next one runs on the same fixture
    // and player.
    for (const ButtonCase& c : kButtons) {
        SCOPED_TRACE(c.name);
        pc->PowerUpInteractable(true);
        SetSkipIts(1);
        (controller->*c.press)();
        EXPECT_TRUE(analytics->WasSent(c.event));
        EXPECT_EQ(SaveManager::GetSkipIts(), 0);
        // The saved count and the wallet's own copy are checked separately, as a payment must
        // lower both.
        EXPECT_EQ(wallet->totalSkipIts, 0);
        EXPECT_TRUE(pc->ButtonsLocked());
        EXPECT_TRUE(Locked());
        EXPECT_FALSE(strip->gameObject->ActiveSelf()) << "a grant shuts the strip";
        EXPECT_EQ(ads->rewardType, RewardedTypes::None) << "no advert with a skip-it";
        // A second press with none left asks for an advert and spends nothing more.
        (controller->*c.press)();
        EXPECT_EQ(SaveManager::GetSkipIts(), 0);
        EXPECT_EQ(ads->rewardType, c.advert);
        // Cleared by hand, because the next row expects no advert request after its first press.
        ads->rewardType = RewardedTypes::None;
        ui->EndTimedPowerUps();
        // A flight gives control back 3.5 s after the press, so 4 s covers the jetpack row before
        // the shield row starts.
        Run(4.0f);  // the jetpack lands and hands back
    }
    EXPECT_TRUE(Player()->CanApplyDamage);
    EXPECT_EQ(Player()->playerState, PlayerState::Normal);
}

TEST_F(PowerUpControllerTest, WithoutSkipItsOnlyAnAdvertIsAskedAndClosingItEarlyGrantsNothing) {
    LoadAll();
    SetSkipIts(0);
    pc->ShieldBoosterOnButton();
    EXPECT_EQ(ads->rewardType, RewardedTypes::ShieldPowerUpBtn);
    EXPECT_TRUE(AllHazardsEnabled(true)) << "nothing before the advert has paid";
    EXPECT_FALSE(pc->ButtonsLocked());
    CloseAdvert(false);
    // Leaves time for a late grant to show itself after the advert was closed without paying.
    Steps(1.0f);
    EXPECT_TRUE(AllHazardsEnabled(true));
    EXPECT_FALSE(OnPlayer<PlayerShieldPowerUp>()->IsOn());
    EXPECT_FALSE(pc->ButtonsLocked());
}

TEST_F(PowerUpControllerTest, AnAdvertWatchedToTheEndGrantsTheShieldAfterItHasRun) {
    LoadAll();
    SetSkipIts(0);
    pc->ShieldBoosterOnButton();
    // Without an advert on screen the next check would pass for the wrong reason, so the test
    // stops here.
    ASSERT_NE(sdk::ads::AdOverlay::Current(), nullptr);
    Steps(0.5f);
    EXPECT_TRUE(AllHazardsEnabled(true)) << "not while the advert is on screen";
    CloseAdvert(true);
    ASSERT_TRUE(StepUntil([&] { return OnPlayer<PlayerShieldPowerUp>()->IsOn(); }, 3.0f));
    EXPECT_TRUE(AllHazardsEnabled(false));
    EXPECT_TRUE(pc->ButtonsLocked());
    EXPECT_EQ(SaveManager::GetSkipIts(), 0);
}

TEST_F(PowerUpControllerTest, NothingIsChargedWhenAGrantCannotHappen) {
    SetSkipIts(2);
    // The milestone's jetpack points are all behind the player: an empty list.
    pc->jetPackPowerUps[0].checkPoints.clear();
    // Asks for all the buttons to open, yet the jetpack button stays off because it has no
    // destination; the shield button shows that the others did open.
    pc->PowerUpInteractable(true);
    Step();
    EXPECT_FALSE(jetBtn->interactable) << "shown unavailable";
    EXPECT_TRUE(shieldBtn->interactable);
    pc->JetPackBoosterOnButton();
    EXPECT_EQ(SaveManager::GetSkipIts(), 2);
    EXPECT_EQ(ads->rewardType, RewardedTypes::None);
    EXPECT_FALSE(pc->ButtonsLocked());
    EXPECT_EQ(Player()->playerState, PlayerState::Normal);

    // No player: the shield leaves the hazards dangerous and the skip-it in the wallet.
    Object::Destroy(gc->currentPlayer.Get());
    // The step lets the destruction take effect, so that the presses below find no player.
    Step();
    pc->ShieldBoosterOnButton();
    // The grant is also called directly, as its own check for a player has to hold without the
    // button's.
    pc->RewardShield();
    EXPECT_TRUE(AllHazardsEnabled(true));
    EXPECT_EQ(SaveManager::GetSkipIts(), 2);
    EXPECT_FALSE(pc->ButtonsLocked());
}

TEST_F(PowerUpControllerTest, TheShieldSwitchesEveryListedDamageOffForTwentySeconds) {
    SetSkipIts(1);
    pc->ShieldBoosterOnButton();
    EXPECT_TRUE(AllHazardsEnabled(false));
    EXPECT_TRUE(Part("Shield")->ActiveSelf());
    EXPECT_TRUE(ui->powerupBar->ActiveSelf());
    EXPECT_EQ(mainBtnImage->sprite, ui::SpriteLibrary::Find(pc->shieldIcon));
    Run(19.8f);
    EXPECT_TRUE(AllHazardsEnabled(false));
    EXPECT_TRUE(pc->ButtonsLocked());
    // 0.2 s of 20 s left is a fill of 0.01; the tolerance of 0.005 equals 0.1 s.
    EXPECT_NEAR(ui->powerupFill->fillAmount, 0.2f / 20.0f, 0.005f);
    Run(0.3f);
    EXPECT_TRUE(AllHazardsEnabled(true));
    EXPECT_FALSE(Part("Shield")->ActiveSelf());
    EXPECT_FALSE(ui->powerupBar->ActiveSelf());
    EXPECT_FALSE(pc->ButtonsLocked());
    EXPECT_TRUE(shieldBtn->interactable && speedBtn->interactable && jetBtn->interactable);
}

TEST_F(PowerUpControllerTest, TheStripSlidesOpenAndClosedWithTheButtonsLockedWhileClosing) {
    pc->OpenClosePowerUpPanel();
    EXPECT_TRUE(strip->gameObject->ActiveSelf());
    // Half of the 0.4 s slide: the padding must be strictly between shut at -600 and open at 0.
    // The next 0.3 s runs past the end.
    Run(0.2f);
    EXPECT_GT(strip->padding.left, -600);
    EXPECT_LT(strip->padding.left, 0);
    Run(0.3f);
    EXPECT_EQ(strip->padding.left, 0);
    EXPECT_TRUE(shieldBtn->interactable);

    pc->OpenClosePowerUpPanel();
    EXPECT_TRUE(Locked()) << "locked while it slides shut";
    Run(0.2f);
    // The strip stays active until the slide has finished; switching it off at once would cut the
    // movement short.
    EXPECT_TRUE(strip->gameObject->ActiveSelf());
    EXPECT_TRUE(Locked());
    Run(0.3f);
    EXPECT_EQ(strip->padding.left, -600);
    EXPECT_FALSE(strip->gameObject->ActiveSelf());
    EXPECT_FALSE(Locked());
}

TEST_F(PowerUpControllerTest, ClosingTheStripDuringAPowerUpKeepsTheButtonsLocked) {
    SetSkipIts(1);
    pc->SpeedBoosterOnButton();
    ASSERT_TRUE(pc->ButtonsLocked());
    pc->OpenClosePowerUpPanel();  // opens
    Run(0.5f);
    pc->OpenClosePowerUpPanel();  // closes
    // The slide ends here and would normally unlock the buttons, but the boost has run for only 1
    // s.
    Run(0.5f);
    EXPECT_FALSE(strip->gameObject->ActiveSelf());
    EXPECT_TRUE(Locked()) << "the boost still runs: no second paid grant";
    // 21 s after the press, past the end of the boost, the lock has to be gone.
    Run(20.0f);
    EXPECT_FALSE(Locked());
}

TEST_F(PowerUpControllerTest, TheDestinationFollowsTheMarkersPassedAndWraps) {
    EXPECT_EQ(pc->GetCurrentJetpackMilestonePoint(), 0);
    EXPECT_EQ(pc->JetpackDestination(), points[0]);
    // Three points, so the index goes 0, 1, 2 and then back to 0 on the third call below.
    pc->IncreaseJetpackIndex();
    pc->IncreaseJetpackIndex();
    EXPECT_EQ(pc->JetpackDestination(), points[2]);
    pc->IncreaseJetpackIndex();
    EXPECT_EQ(pc->jetpackIndex, 0);
    pc->IncreaseJetpackIndex();
    pc->ResetJetpackIndex();  // the free respawn
    EXPECT_EQ(pc->JetpackDestination(), points[0]);

    // An index past the end: logged, reset, the first point used.
    pc->jetpackIndex = 7;
    EXPECT_EQ(pc->JetpackDestination(true), points[0]);
    EXPECT_EQ(pc->jetpackIndex, 0);

    // Entries exist only for milestones with points: milestone 2's entry is the second one.
    JetPackPowerUpHandler m2;
    m2.milestoneIndex = 2;
    m2.checkPoints.emplace_back(points[1]);
    pc->jetPackPowerUps.push_back(m2);
    SaveManager::SetMilestone(2);
    EXPECT_EQ(pc->GetCurrentJetpackMilestonePoint(), 2);
    EXPECT_EQ(pc->JetpackDestination(), points[1]);
    SaveManager::SetMilestone(1);
    // Milestone 1 has no entry: the lookup gives -1 and the destination is null, which callers
    // must check before they lift or charge.
    EXPECT_EQ(pc->GetCurrentJetpackMilestonePoint(), -1);
    EXPECT_EQ(pc->JetpackDestination(), nullptr);
    pc->IncreaseJetpackIndex();
    EXPECT_EQ(pc->jetpackIndex, 0) << "no entry: the index stays at 0";
}

TEST_F(PowerUpControllerTest, AJetpackPointMarkerMovesTheDestinationOnOnce) {
    GameObject* marker = Make("Marker");
    marker->AddComponent<BoxCollider>()->SetIsTrigger(true);
    auto* held = marker->AddComponent<HeldToCheckPoint>();
    auto* playerCollider = gc->currentPlayer->GetComponent<CapsuleCollider>();
    held->OnTriggerEnter(playerCollider);
    // The second contact is made by hand although the marker is already off, so the marker itself
    // has to ignore repeats; otherwise the index would be 2 and a point would be skipped.
    held->OnTriggerEnter(playerCollider);
    EXPECT_EQ(pc->jetpackIndex, 1);
    EXPECT_FALSE(marker->ActiveSelf());
}
