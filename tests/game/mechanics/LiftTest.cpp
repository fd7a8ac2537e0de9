// Lifts: the button while the player is inside, the capped acceleration onto the target,
// one ride per load, and a rider who dies or a cabin that goes away.
#include "MechanicsSupport.h"
#include "engine/tween/Tweens.h"
#include "game/mechanics/Lift.h"

using namespace engine;
using namespace game;
using namespace mechanics_test;

namespace {

// Builds cabins with their button, marker and target, puts the player inside and starts rides
// through the UI's lift button. That click names no cabin, so which lift answers depends on who is
// listening, and several tests turn on this. During a ride the player is a child of the cabin, the
// listed HUD objects are hidden and the cabin's volume is off; arrival, death or destruction of
// the cabin must undo what applies. The fixture's HUD objects are shared by all cabins of a test.
class LiftTest : public MechanicsTest {
protected:
    void SetUp() override {
        MechanicsTest::SetUp();
        gc->StartGame();
        Frame();
        hud = Make("Joystick");
        keyboardOnly = Make("JumpButton");  // hidden in keyboard play
        keyboardOnly->SetActive(false);
    }
    struct Cabin {
        Lift* lift;
        GameObject* button;
        GameObject* marker;
    };
    // A cabin standing on the floor at `at`, going to `to`; its volume is 2 m wide.
    Cabin MakeLift(const Vector3& at, const Vector3& to) {
        GameObject* cabin = Make("Cabin");
        cabin->transform->SetPosition(at);
        cabin->AddComponent<Rigidbody>()->SetIsKinematic(true);
        auto* volume = cabin->AddComponent<BoxCollider>();
        volume->SetIsTrigger(true);
        volume->SetCenter({0, 0.9f, 0});  // a little below the floor: the feet sink into it a hair
        // With the centre at 0.9 and a height of 2.2, the volume reaches from -0.2 to 2.0 above
        // the cabin's origin.
        volume->SetSize({2, 2.2f, 2});
        GameObject* goal = Make("Target");
        // The target is not a child of the cabin; if it were, it would move along and never be
        // reached.
        goal->transform->SetPosition(to);
        GameObject* button = Make("LiftButton");
        button->SetActive(false);
        GameObject* marker = Make("Marker");
        marker->transform->SetParent(cabin->transform, false);
        auto* lift = cabin->AddComponent<Lift>();
        lift->target = goal->transform;
        lift->rb = cabin->GetComponent<Rigidbody>();
        lift->col = volume;
        lift->particleObject = marker;
        lift->btnsToEnable = {Ref<GameObject>(button)};
        // The second entry is already inactive when a ride starts. A lift that switched the whole
        // list back on at the end would wrongly reveal it.
        lift->btnsToDisable = {Ref<GameObject>(hud), Ref<GameObject>(keyboardOnly)};
        Frame();
        return {lift, button, marker};
    }
    GameObject* hud = nullptr;
    GameObject* keyboardOnly = nullptr;
};

}  // namespace

TEST_F(LiftTest, TheButtonShowsWhileThePlayerIsInsideAndTheMarkerShrinksOnlyOnce) {
    Cabin c = MakeLift({10, 0, 0}, {10, 30, 0});
    const uint64_t sounds0 = SoundManager::PlayedTotal();
    PlacePlayer({10, 0.1f, 0});
    Frame();
    EXPECT_TRUE(c.button->ActiveSelf());
    EXPECT_TRUE(c.lift->isPlayerInside);
    // Long enough for the marker to shrink away completely.
    Run(0.7f);
    EXPECT_FLOAT_EQ(c.marker->transform->LocalScale().x, 0.0f);
    PlacePlayer({20, 0.1f, 0});
    Run(0.1f);
    EXPECT_FALSE(c.button->ActiveSelf());
    EXPECT_EQ(c.lift->objectInteraction, 0);
    PlacePlayer({10, 0.1f, 0});
    Run(0.1f);
    EXPECT_TRUE(c.button->ActiveSelf());
    EXPECT_EQ(Count(PlayedSince(sounds0), "CheckpointSound"), 1) << "the marker is gone after the first entry";
}

// 30 m with 0.02 s steps: 0.2 m/s more each step up to 15 m/s, and exactly onto the target.
TEST_F(LiftTest, TheRideAcceleratesByTheCapAndStopsExactlyOnTheTarget) {
    Cabin c = MakeLift({10, 0, 0}, {10, 30, 0});
    // Off centre but inside the 2 m volume, so the rider's move to kRiderLocalZ can be told from
    // simply staying put.
    PlacePlayer({10.3f, 0.1f, 0.8f});
    Frame();
    ASSERT_TRUE(c.button->ActiveSelf());
    ui->LiftBtnClick();
    EXPECT_FALSE(c.button->ActiveSelf());
    EXPECT_FALSE(hud->ActiveSelf());
    EXPECT_EQ(gc->currentPlayer->transform->Parent(), c.lift->transform);
    EXPECT_FALSE(c.lift->col->enabled());

    std::vector<float> speeds, heights;
    // The limit is a guard of 8 s. Reaching 15 m/s takes 75 steps and 11.4 m, and the other 18.6 m
    // pass at 0.3 m a step, so the ride needs about 137 steps.
    for (int i = 0; i < 400 && c.lift->canMove; ++i) {
        const int before = counter->steps;
        gc->thirdPersonInputRef->cc->input = Vector3(1, 0, 1);  // pushing does not move the rider
        Frame(kStep);
        // The speed check below takes sample i as the result of step i + 1, which holds only with
        // exactly one physics step per frame.
        ASSERT_EQ(counter->steps - before, 1);
        // Asked again after the frame because the ride may have ended in it, and the speed is then
        // already back to 0.
        if (c.lift->canMove) {
            speeds.push_back(c.lift->currentSpeed);
            heights.push_back(c.lift->transform->Position().y);
            EXPECT_NEAR(gc->currentPlayer->transform->LocalPosition().z, Lift::kRiderLocalZ, 1e-4f);
        }
    }
    ASSERT_FALSE(speeds.empty());
    for (size_t i = 0; i < speeds.size(); ++i) EXPECT_NEAR(speeds[i], std::min(0.2f * (i + 1), 15.0f), 1e-3f) << i;
    for (size_t i = 1; i < heights.size(); ++i) EXPECT_GT(heights[i], heights[i - 1]);
    EXPECT_LT(heights.back(), 30.0f);
    Frame(kStep);
    EXPECT_EQ(c.lift->transform->Position().y, 30.0f) << "no overshoot";
    EXPECT_EQ(c.lift->currentSpeed, 0.0f);
    EXPECT_EQ(gc->currentPlayer->transform->Parent(), nullptr);
    EXPECT_TRUE(hud->ActiveSelf());
    EXPECT_FALSE(keyboardOnly->ActiveSelf()) << "only what the ride hid comes back";
    EXPECT_FALSE(gc->currentPlayer->GetComponent<Rigidbody>()->IsKinematic());
    EXPECT_FALSE(gc->thirdPersonInputRef->lockAllInput);
}

TEST_F(LiftTest, ALiftRunsOnceAndALaterLiftsButtonDoesNotRunItAgain) {
    Cabin a = MakeLift({10, 0, 0}, {10, 3, 0});
    Cabin b = MakeLift({-20, 0, 0}, {-20, 30, 0});
    PlacePlayer({10, 0.1f, 0});
    Frame();
    ui->LiftBtnClick();
    // By the same acceleration 3 m take about 39 steps, under 0.8 s, so the lift has long arrived.
    Run(2.0f, kStep);
    ASSERT_FALSE(a.lift->canMove);
    ASSERT_EQ(a.lift->transform->Position().y, 3.0f);
    // Back into the arrived cabin: no button.
    PlacePlayer({10, 3.1f, 0});
    Run(0.2f, kStep);
    EXPECT_FALSE(a.button->ActiveSelf());

    PlacePlayer({-20, 0.1f, 0});
    Frame();
    ASSERT_TRUE(b.button->ActiveSelf());
    ui->LiftBtnClick();
    Run(0.5f, kStep);
    EXPECT_TRUE(b.lift->canMove);
    EXPECT_FALSE(a.lift->canMove);
    // The click for the second cabin reaches whichever lift still listens. The first must have
    // stopped doing so, or it would take the player as its rider again.
    EXPECT_EQ(a.lift->Rider(), nullptr);
    EXPECT_EQ(gc->currentPlayer->transform->Parent(), b.lift->transform);
    EXPECT_FALSE(hud->ActiveSelf()) << "the first lift ended a ride it should not have started";
}

TEST_F(LiftTest, ARiderWhoDiesIsLetGoAndTheCabinGoesOnAlone) {
    Cabin c = MakeLift({10, 0, 0}, {10, 30, 0});
    PlacePlayer({10, 0.1f, 0});
    Frame();
    ui->LiftBtnClick();
    Run(0.5f, kStep);
    // Kept because the test follows this body, whatever the controller does with currentPlayer
    // after the death.
    GameObject* body = gc->currentPlayer.Get();
    KillPlayer();
    Frame(kStep);
    EXPECT_EQ(body->transform->Parent(), nullptr);
    EXPECT_EQ(c.lift->Rider(), nullptr);
    const float y = body->transform->Position().y;
    Run(0.5f, kStep);
    EXPECT_LE(body->transform->Position().y, y + 0.01f) << "the body does not ride on";
    // The cabin reached about 5 m/s in the first half second and climbs nearly 4 m in the second,
    // so 1 m is an easy margin.
    EXPECT_GT(c.lift->transform->Position().y, y + 1.0f);
}

TEST_F(LiftTest, ACabinDestroyedMidRideLetsTheRiderGoAndLeavesNoTween) {
    Cabin c = MakeLift({10, 0, 0}, {10, 30, 0});
    PlacePlayer({10, 0.1f, 0});
    Frame();
    ui->LiftBtnClick();  // the marker is still shrinking
    Frame(kStep);
    GameObject* player = gc->currentPlayer.Get();
    Object::Destroy(c.lift->gameObject);
    Frame(kStep);
    ASSERT_TRUE(gc->currentPlayer);
    EXPECT_EQ(gc->currentPlayer.Get(), player);
    // Destroying an object takes its children with it, so the rider has to be unparented before
    // the cabin goes.
    EXPECT_EQ(player->transform->Parent(), nullptr);
    EXPECT_TRUE(hud->ActiveSelf());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // Would call into the destroyed lift if it had not stopped listening to the button.
    ui->LiftBtnClick();  // nobody listens any more
    Frame(kStep);
}
