// The speed booster, the pogo stick and the HUD's timed bar: their durations, what each
// changes on the player and puts back, a second grant, a pause and a revive, and the
// upgrade button's attention effect.
#include "PowerUpsFixture.h"
#include "engine/serialize/AssetDatabase.h"
#include "engine/tween/Tweens.h"
#include "game/economy/PlayerStatSO.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace game;

namespace {
// BeforeStart gives the template player a known speed stat, and StatRun works out the running
// speed it should lead to. The tests start a power-up, advance play with Run and check the state
// shortly before and shortly after the expected end.
class TimedPowerUpsTest : public PowerUpsTest {
protected:
    void BeforeStart() override {
        auto s = std::make_unique<PlayerStatSO>();
        // The last value of each entry, 6 + i, is the number StatRun starts from, so the two must
        // change together. Ten entries make 9 the highest speed level.
        for (int i = 0; i < 10; ++i) s->levels.push_back({i + 1, 100 * i, 6.0f + 1.0f * i});
        auto* stat = static_cast<PlayerStatSO*>(AssetDatabase::Get().Add("TestSpeedStat", std::move(s)));
        templ->GetComponent<PlayerHandler>()->moveSpeedStat = stat;
    }
    // The running speed the stats give at a speed level (the handler's formula).
    static float StatRun(int level) { return ((6.0f + level) - 2.0f) * 0.375f + 2.5f; }
};
}  // namespace

TEST_F(TimedPowerUpsTest, TheBoostRunsAtSprintSpeedForTwentySecondsAndEndsOnTheCurrentStats) {
    ThirdPersonController* cc = Controller();
    ASSERT_FLOAT_EQ(cc->freeSpeed.runningSpeed, StatRun(0));
    SetSkipIts(1);
    pc->SpeedBoosterOnButton();
    EXPECT_TRUE(Booster()->canSprint);
    EXPECT_FLOAT_EQ(cc->freeSpeed.runningSpeed, 9.0f);
    EXPECT_TRUE(cc->isSprinting);
    EXPECT_FLOAT_EQ(cc->jumpTimer, 0.2f);
    EXPECT_TRUE(Part("SpeedLines")->ActiveSelf());
    EXPECT_EQ(mainBtnImage->sprite, ui::SpriteLibrary::Find(pc->speedIcon));
    // An upgrade bought during the boost: the boost keeps its speed, the end takes the new one.
    Run(5.0f);
    SaveManager::SetSpeedLevel(3);
    // The new level is applied while the boost is on: the speed must stay 9.0 now and become 5.125
    // at the end, not the 4.0 that held when the boost began.
    Player()->MoveSpeedUpdate();
    Run(0.1f);
    EXPECT_FLOAT_EQ(cc->freeSpeed.runningSpeed, 9.0f);
    // Play is now at 19.9 s, so the boost must still be on; the next 0.2 s takes it to 20.1 s,
    // just past the end.
    Run(14.8f);
    EXPECT_TRUE(Booster()->canSprint);
    EXPECT_TRUE(ui->powerupBar->ActiveSelf());
    Run(0.2f);
    EXPECT_FALSE(Booster()->canSprint);
    EXPECT_FALSE(ui->powerupBar->ActiveSelf());
    EXPECT_FLOAT_EQ(ui->powerupFill->fillAmount, 0.0f);
    EXPECT_FLOAT_EQ(cc->freeSpeed.runningSpeed, StatRun(3));
    EXPECT_FALSE(cc->isSprinting);
    EXPECT_FLOAT_EQ(cc->jumpTimer, 0.3f);
    EXPECT_FALSE(Part("SpeedLines")->ActiveSelf());
    EXPECT_FALSE(pc->ButtonsLocked());
}

TEST_F(TimedPowerUpsTest, TheFieldOfViewWidensWithSpeed) {
    Player_SpeedBooster_PowerUp* b = Booster();
    struct Case {
        float speed, threshold, max, fov;
    } cases[] = {{10, 5, 15, 70}, {0, 5, 15, 60}, {20, 5, 15, 80}, {10, 10, 10, 60}};
    // The expected values follow 60 + 20 * (speed - threshold) / (max - threshold), held between
    // 60 and 80: 10 in the range 5 to 15 is halfway, so 70. The last case has an empty range,
    // where that division would be by zero, and expects 60.
    for (const Case& c : cases) {
        b->speedThreshold = c.threshold;
        b->maxSpeed = c.max;
        EXPECT_FLOAT_EQ(b->TargetFov(c.speed), c.fov) << c.speed;
    }
    b->speedThreshold = 5;
    b->maxSpeed = 15;
    // Moving at 10 m/s while boosted the camera settles at 70; the end snaps it to 60.
    b->Sprint(true);
    Rigidbody* rb = Controller()->GetRigidbody();
    rb->SetVelocity({0, 0, 10});
    // The method is called directly, with no Step between, so no physics step can change the
    // velocity set above. The view nears its target gradually, hence the tolerance of 0.8.
    for (int i = 0; i < 180; ++i) b->SpeedShoesBooster();  // three seconds of frames at 60 Hz
    EXPECT_NEAR(cam->currentState.fov, 70.0f, 0.8f);
    b->Sprint(false);
    EXPECT_FLOAT_EQ(cam->currentState.fov, 60.0f);
}

TEST_F(TimedPowerUpsTest, ASecondGrantRunsItsFullTime) {
    ui->SpeedBooster();
    Run(10.0f);
    ui->SpeedBooster();
    // Play is at 21 s. The second grant, given at 10 s, holds until 30 s, and the last wait
    // reaches 30.2 s.
    Run(11.0f);  // past the first grant's end
    EXPECT_TRUE(Booster()->canSprint);
    EXPECT_TRUE(ui->powerupBar->ActiveSelf());
    Run(9.2f);
    EXPECT_FALSE(Booster()->canSprint);
}

TEST_F(TimedPowerUpsTest, ABoostThatRunsOutDuringAPauseEndsWhenPlayResumes) {
    ui->SpeedBooster();
    Run(19.9f);
    Time::SetTimeScale(0.0f);
    // Only 0.1 s of the 20 is left, yet these 120 frames at time scale 0 must not end the boost.
    // The 0.2 s of play after the pause does.
    for (int i = 0; i < 120; ++i) Step();
    EXPECT_TRUE(Booster()->canSprint);
    Time::SetTimeScale(1.0f);
    Run(0.2f);
    EXPECT_FALSE(Booster()->canSprint);
    EXPECT_FALSE(pc->ButtonsLocked());
}

TEST_F(TimedPowerUpsTest, ARevivePutsAnEndToTheShieldAndTheBoost) {
    SetSkipIts(2);
    pc->ShieldBoosterOnButton();
    ui->SpeedBooster();
    ASSERT_TRUE(AllHazardsEnabled(false));
    gc->PlayerRevive(false);
    EXPECT_TRUE(AllHazardsEnabled(true));
    EXPECT_FALSE(ui->TimedPowerUpRunning());
    EXPECT_FALSE(ui->powerupBar->ActiveSelf());
    // Waiting by respawnTimer keeps the test valid if that delay changes; the extra 0.5 s lets the
    // respawn finish.
    Run(gc->respawnTimer + 0.5f);
    ASSERT_NE(Player(), nullptr);
    EXPECT_FALSE(Booster()->canSprint);
    EXPECT_FALSE(OnPlayer<PlayerShieldPowerUp>()->IsOn());
    EXPECT_FALSE(OnPlayer<ThirdPersonInput>()->lockAllInput);
}

TEST_F(TimedPowerUpsTest, ThePogoStickLastsFiveSecondsAndASecondOneRestartsIt) {
    ThirdPersonController* cc = Controller();
    ui->PogostickClick();
    EXPECT_EQ(Player()->playerState, PlayerState::PogoStick);
    EXPECT_TRUE(cc->blockApplyFallDamage);
    EXPECT_FALSE(Player()->CanApplyDamage);
    EXPECT_TRUE(ui->powerupBar->ActiveSelf());
    Run(0.6f);
    EXPECT_TRUE(Part("Body/PogoStick")->ActiveSelf());
    SaveManager::SetSpeedLevel(2);
    Player()->MoveSpeedUpdate();
    Run(2.4f);
    // The second stick starts at 3.0 s and so ends at 8.0 s. The checks below fall at 6.0 s, past
    // the first one's end at 5.0 s, then at 8.2 s, and at 9.3 s for the damage.
    ui->PogostickClick();
    Run(3.0f);  // past the first one's end
    EXPECT_EQ(Player()->playerState, PlayerState::PogoStick);
    Run(2.2f);
    EXPECT_EQ(Player()->playerState, PlayerState::Normal);
    EXPECT_FALSE(Part("Body/PogoStick")->ActiveSelf());
    EXPECT_FALSE(ui->powerupBar->ActiveSelf());
    EXPECT_FALSE(cc->blockApplyFallDamage);
    EXPECT_FLOAT_EQ(cc->freeSpeed.runningSpeed, StatRun(2)) << "the speed the stats give now";
    EXPECT_FALSE(Player()->CanApplyDamage) << "damage returns 1 s after the end";
    Run(1.1f);
    EXPECT_TRUE(Player()->CanApplyDamage);
}

TEST_F(TimedPowerUpsTest, StartersWithoutAPlayerChangeNothing) {
    Object::Destroy(gc->currentPlayer.Get());
    Step();
    ui->SpeedBooster();
    ui->ShieldBooster();
    ui->PogostickClick();
    ui->JetpackBtnClick(points[0]);
    EXPECT_FALSE(ui->powerupBar->ActiveSelf());
    EXPECT_FALSE(ui->TimedPowerUpRunning());
}

TEST_F(TimedPowerUpsTest, OverlappingAttentionEffectsLeaveNoPulseBehind) {
    ui->UpgradeBtn = Make("UpgradeBtn");
    ui->upgradeDummyBtn = Make("UpgradeDummy");
    ui->upgradeDummyBtn->SetActive(false);
    ui->PlayUpgradeAnimation();
    Run(2.0f);  // the first one pulses
    ASSERT_TRUE(ui->upgradeAnime.IsActive());
    // This run starts at 2.0 s and must stop the first one's pulse. At 3.0 s its own pulse has not
    // begun, at 6.5 s it is pulsing, and at 8.0 s it is over.
    ui->PlayUpgradeAnimation();  // a revive soon after
    Run(1.0f);
    EXPECT_FALSE(ui->upgradeAnime.IsActive()) << "the first pulse was stopped";
    Run(3.5f);  // past the first run's end (5.6 s): the second one pulses on until 7.6 s
    EXPECT_TRUE(ui->upgradeAnime.IsActive());
    Run(1.5f);
    EXPECT_FALSE(ui->upgradeAnime.IsActive());
    EXPECT_EQ(ui->UpgradeBtn->transform->LocalScale(), Vector3(1.0f));

    // With every stat at the top no dummy flies.
    SaveManager::SetSpeedLevel(9);
    SaveManager::SetStaminaLevel(9);
    SaveManager::SetManeuverabilityLevel(9);
    ui->PlayUpgradeAnimation();
    Run(0.1f);
    EXPECT_FALSE(ui->upgradeDummyBtn->ActiveSelf());
    EXPECT_FALSE(ui->upgradeAnime.IsActive());
}

TEST_F(TimedPowerUpsTest, TheOfferedButtonFillsOverFiveSecondsThenGoes) {
    GameObject* btn = Make("Offer");
    ui->powerUpBtn = btn->AddComponent<ui::Button>();
    ui->powerUpBtnFill = Make("OfferFill")->AddComponent<ui::Image>();
    ui->btnText = Make("OfferLabel")->AddComponent<ui::Text>();
    ui->jetpackIcon = Make("JetIcon");
    ui->pogostickIcon = Make("PogoIcon");
    btn->SetActive(false);
    struct Case {
        void (UIController::*offer)();
        const char* label;
        bool jetpack;
    } cases[] = {{&UIController::JetpackBtnActivate, "Jetpack", true},
                 {&UIController::PogoStickBtnActivate, "Pogo Stick", false}};
    UIController* const controller = ui;  // see PowerUpControllerTest: gcc's UBSan and member pointers
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int clicks = 0;
        // The listener is added before the offer, which must clear it. It holds a reference to
        // this pass's counter, so it must not stay on the button into the next pass.
        ui->powerUpBtn->onClick.AddListener([&clicks] { ++clicks; });
        (controller->*c.offer)();
        EXPECT_TRUE(btn->ActiveSelf());
        EXPECT_FLOAT_EQ(ui->powerUpBtnFill->fillAmount, 0.0f);
        EXPECT_EQ(ui->btnText->text, c.label);
        EXPECT_EQ(ui->jetpackIcon->ActiveSelf(), c.jetpack);
        EXPECT_EQ(ui->pogostickIcon->ActiveSelf(), !c.jetpack);
        ui->powerUpBtn->Press();
        EXPECT_EQ(clicks, 0) << "the run-time listeners are cleared";
        Run(2.5f);
        EXPECT_NEAR(ui->powerUpBtnFill->fillAmount, 0.5f, 0.1f);
        EXPECT_TRUE(btn->ActiveSelf());
        Run(2.6f);
        EXPECT_FLOAT_EQ(ui->powerUpBtnFill->fillAmount, 1.0f);
        EXPECT_FALSE(btn->ActiveSelf());
    }
}
