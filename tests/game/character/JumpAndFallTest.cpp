// Jumps (heights by manoeuvrability level and slope, the pogo jump, the rise and the fall
// watch it starts), the toast of a jump refused for stamina, fall damage on landing and the
// airborne nudge.
#include "CharacterFixture.h"
#include "engine/ui/Text.h"
#include "game/core/SaveManager.h"
#include "game/ui/NotificationCanvas.h"
#include <cmath>

using namespace character_test;

namespace {
// Drives the character rig through jumps and drops in fixed steps of 0.02 s and checks how height,
// stamina, health and player state change. Several jumps go through an injected button press,
// which covers the stamina charge and the standing delay; others call Jump directly to look at the
// height it picks. The rig first settles for 0.3 s where a test needs it grounded, because the
// jump rules depend on the ground under it. Loops over cases call Fresh first, so one case's
// bodies and saved levels do not reach the next.
class JumpAndFallTest : public CharacterTest {};
}  // namespace

// On flat ground the level alone sets the height and the earlier value is dropped: 9 becomes 4 at
// level 0, and at level 9 it becomes 9 * 2 / 9 + 4 = 6. On the 20 degree slope a height of 4 is
// raised to 5, while 6 stays 6.
TEST_F(JumpAndFallTest, JumpHeightFollowsTheLevelOnFlatGroundAndKeepsHighJumpsOnSlopes) {
    struct Case {
        const char* name;
        float slope;
        int level;
        float before;
        float expected;
    };
    const Case cases[] = {
        {"flat, level 0", 0, 0, 9.0f, 4.0f},
        {"flat, level 9", 0, 9, 4.0f, 9 * 2.0f / 9 + 4},
        {"slope, low jump", 20, 0, 4.0f, 5.0f},
        {"slope, jump already high", 20, 0, 6.0f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        if (c.slope > 0) Ramp(c.slope);
        else Floor();
        SaveManager::SetManeuverabilityLevel(c.level);
        Rig p = Player(Vector3(0, 0.02f, 0));
        Seconds(0.3f);
        ASSERT_TRUE(p.cc->isGrounded());
        // The rig must have measured the slope before Jump runs, or a slope case could pass or
        // fail under the flat-ground rule.
        ASSERT_NEAR(p.cc->groundAngle, c.slope, 0.5f);
        // A value left from before the jump, chosen to differ from the expected result in the
        // first three cases, so a Jump that leaves the height alone fails there.
        p.cc->jumpHeight = c.before;
        p.cc->Jump(false);
        EXPECT_NEAR(p.cc->jumpHeight, c.expected, 1e-4f);
    }
}

// Follows one jump through its phases: the press pays the stamina, the standing delay passes, the
// rise lasts for jumpTimer, and then the fall watch runs until landing.
TEST_F(JumpAndFallTest, AJumpRisesAtJumpHeightForTheJumpTimerThenStartsTheFallWatch) {
    Floor();
    Rig p = Player(Vector3(0, 0.02f, 0));
    Seconds(0.3f);
    const float staminaBefore = p.cc->currentStamina;
    Input::InjectButton("Jump", true);
    Step();
    Input::InjectButton("Jump", false);
    // The cost is taken in the step of the press, before the feet leave the ground, so it is
    // measured here and not after take-off.
    EXPECT_NEAR(staminaBefore - p.cc->currentStamina, p.cc->jumpStamina, 1e-4f);
    // Standing still: the take-off waits the standing-jump delay.
    EXPECT_FALSE(p.cc->isJumping);
    // The extra 0.04 s is two steps of slack for the delay to run out.
    Seconds(p.cc->jumpStandingDelay + 0.04f);
    ASSERT_TRUE(p.cc->isJumping);
    Step();
    EXPECT_NEAR(p.Body()->Velocity().y, 4.0f, 0.25f);
    EXPECT_FALSE(p.handler->ragdollWatch.IsRunning());
    Seconds(p.cc->jumpTimer);
    // The end of isJumping marks the end of the rise, not the landing: the character is still in
    // the air, and this is when the watch starts.
    EXPECT_FALSE(p.cc->isJumping);
    EXPECT_FALSE(p.cc->isGrounded());
    EXPECT_TRUE(p.handler->ragdollWatch.IsRunning());
    Seconds(1.5f);
    EXPECT_TRUE(p.cc->isGrounded());
    EXPECT_FALSE(p.handler->IsRagdolled);  // landed within the watch
}

// With half the jump's cost the press is refused and the toast appears; with one and a half times
// the cost it jumps and the toast stays hidden and empty.
TEST_F(JumpAndFallTest, NoJumpWithoutStaminaAndTheToastSaysSo) {
    struct Case {
        const char* name;
        float staminaInJumps;  // stamina as a multiple of the jump's cost
        bool jumps;
    };
    for (const Case& c : {Case{"short of stamina", 0.5f, false}, Case{"enough stamina", 1.5f, true}}) {
        SCOPED_TRACE(c.name);
        Fresh();
        Floor();
        // The overlay's toast: a panel with its label, hidden at scale 0.
        GameObject* overlay = Make("NotificationCanvas");
        // The overlay stays inactive while it is put together, so the component goes live only
        // after noVideo and toastText are assigned.
        overlay->SetActive(false);
        auto* nc = overlay->AddComponent<NotificationCanvas>();
        GameObject* panel = Make("Toast");
        panel->transform->SetParent(overlay->transform, false);
        panel->transform->SetLocalScale(Vector3(0.0f));
        panel->SetActive(false);
        GameObject* label = Make("Label");
        label->transform->SetParent(panel->transform, false);
        nc->noVideo = panel;
        nc->toastText = label->AddComponent<ui::Text>();
        overlay->SetActive(true);

        Rig p = Player(Vector3(0, 0.02f, 0));
        Seconds(0.3f);
        p.cc->currentStamina = p.cc->jumpStamina * c.staminaInJumps;
        Input::InjectButton("Jump", true);
        Step();
        Input::InjectButton("Jump", false);
        EXPECT_EQ(panel->ActiveSelf(), !c.jumps);
        EXPECT_EQ(nc->toastText->text, c.jumps ? "" : "No Stamina!");
        Seconds(0.5f);
        // After 0.5 s the rise may already be over with the character still falling, so being off
        // the ground counts as a jump too.
        EXPECT_EQ(p.cc->isJumping || !p.cc->isGrounded(), c.jumps);
        if (!c.jumps) {
            EXPECT_NEAR(panel->transform->LocalScale().x, 1.0f, 0.05f);  // grown in
        }
    }
}

TEST_F(JumpAndFallTest, PogoJumpUsesHeightTwentyBlendsToPowerUpAndFlipsFromStanding) {
    Floor();
    ThirdPersonCamera* cam = Camera();
    Rig p = Player(Vector3(0, 0.02f, 0));
    GameObject* trail = Make("JumpTrail");
    // Starts inactive so that the later check proves the jump switched it on.
    trail->SetActive(false);
    p.handler->jumpTrail = trail;
    GameObject* mesh = Make("PlayerMesh");
    mesh->transform->SetParent(p.go->transform, false);
    p.handler->playerMesh = mesh;
    Seconds(0.3f);
    p.handler->playerState = PlayerState::PogoStick;
    p.cc->Jump(false);
    EXPECT_FLOAT_EQ(p.cc->jumpHeight, 20.0f);
    EXPECT_EQ(cam->currentStateName, "PowerUp");
    EXPECT_TRUE(cam->IsBlending());
    EXPECT_TRUE(trail->ActiveSelf());
    EXPECT_FALSE(p.handler->isFlipping);
    // The flip comes after the standing delay plus a further 0.1 s; the last 0.06 s is three steps
    // of slack.
    Seconds(p.cc->jumpStandingDelay + 0.1f + 0.06f);
    EXPECT_TRUE(p.handler->isFlipping);
    EXPECT_TRUE(p.cc->isJumping);
    EXPECT_NEAR(p.Body()->Velocity().y, 20.0f * p.cc->jumpMultiplier, 0.5f);
}

// The damage is 100 for each metre beyond 20: a 25 m drop costs (25 - 20) * 100 = 500 and leaves
// 500 of 1000. With CanApplyDamage off the same landing costs nothing.
TEST_F(JumpAndFallTest, LandingFromTwentyFiveMetresCostsFiveHundredUnlessDamageIsOff) {
    for (bool canApply : {true, false}) {
        SCOPED_TRACE(canApply);
        Fresh();
        Floor();
        Rig p = Player(Vector3(0, 25.0f, 0));
        p.cc->maxHealth = p.cc->currentHealth = 1000;
        p.handler->CanApplyDamage = canApply;
        // One step has to run before the fall limits are read, since the handler fills them in at
        // run time.
        Step();
        ASSERT_EQ(p.cc->fallMinHeight, 20.0f);  // set by the player handler
        ASSERT_EQ(p.cc->fallDamage, 100.0f);
        ASSERT_FALSE(p.cc->isGrounded());
        int steps = 0;
        while (!p.cc->isGrounded() && steps < 300) {
            Step();
            ++steps;
        }
        ASSERT_TRUE(p.cc->isGrounded());
        EXPECT_FLOAT_EQ(p.cc->currentHealth, canApply ? 500.0f : 1000.0f);
        EXPECT_NEAR(p.Pos().y, 0.0f, 0.05f);  // on the floor, not through it
    }
}

// A 30 m drop would cost (30 - 20) * 100 = 1000. Health stops at zero, and the four seconds run on
// past the landing to show that the event does not repeat.
TEST_F(JumpAndFallTest, AFatalFallRaisesOnDeadOnce) {
    Floor();
    Rig p = Player(Vector3(0, 30.0f, 0));
    std::vector<GameObject*> dead;
    p.cc->onDead.AddListener([&](GameObject* g) { dead.push_back(g); });
    Seconds(4.0f);
    EXPECT_TRUE(p.cc->isDead());
    EXPECT_FLOAT_EQ(p.cc->currentHealth, 0.0f);
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0], p.go);
    EXPECT_TRUE(p.input->lockAllInput);
}

TEST_F(JumpAndFallTest, ACharacterHangingInTheAirForASecondIsPushedTwoMetresDown) {
    struct Case {
        const char* name;
        bool ragdolled;
        float drop;
    };
    for (const Case& c : {Case{"normal", false, 2.0f}, Case{"after a ragdoll fall", true, 0.0f}}) {
        SCOPED_TRACE(c.name);
        Fresh();
        Floor();
        Rig p = Player(Vector3(0, 10.0f, 0));
        p.handler->IsRagdolled = c.ragdolled;
        Step();
        p.Body()->SetUseGravity(false);  // caught on something: it neither falls nor lands
        // The step above ran with gravity on, so any fall speed it gave has to be cleared as well.
        p.Body()->SetVelocity(Vector3(0.0f));
        LogCapture log;
        const float y0 = p.Pos().y;
        int steps = 0;
        float yBefore = y0;
        // The log line marks the step of the nudge. After a ragdoll fall it must not come, so that
        // case runs the full 100 steps, or 2 s.
        while (!log.Contains("goes there") && steps < 100) {
            // Keeps the height from before the latest step, because the step that logs the nudge
            // may already move the character.
            yBefore = p.Pos().y;
            Step();
            ++steps;
        }
        EXPECT_NEAR(yBefore, y0, 1e-3f) << "nothing moves it before the nudge";
        if (c.ragdolled) {
            EXPECT_FALSE(log.Contains("goes there"));
        } else {
            EXPECT_NEAR(steps * kStep, 1.0f, 0.06f);
            const float y1 = p.Pos().y;
            Seconds(0.5f);
            EXPECT_NEAR(y1 - p.Pos().y, 1.0f, 0.05f);  // 2 m/s
        }
        // At 2 m/s the 2 m push lasts one second. Waiting much longer shows that it stops there
        // and does not carry on down.
        Seconds(2.0f);
        EXPECT_NEAR(p.Pos().y, y0 - c.drop, 0.01f);
        EXPECT_NEAR(Flat(p.Pos()), 0.0f, 1e-3f);
    }
}
