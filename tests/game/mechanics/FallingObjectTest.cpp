// Falling objects: one fall 3 s after the player's first touch, and the start pose again
// (for good) after a revive.
#include "game/gameplay/GameplayFixture.h"
#include "engine/physics/Layers.h"
#include "game/mechanics/FallingObject.h"

using namespace engine;
using namespace game;

namespace {

// Hangs a kinematic, gravity-free block in the air and feeds its FallingObject touches by calling
// OnTriggerEnter directly, so no test depends on steering the player into it. Time then advances
// through Run, and AtRest tells whether the block still hangs, or hangs again, in its start pose.
// Revives go through the game controller, whose OnPlayerRevived event is the link back to the
// block.
class FallingObjectTest : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        gc->StartGame();
        Frame();
        block = Make("Block");
        block->transform->SetPosition(Vector3(3, 6, 3));
        block->transform->SetEulerAngles(Vector3(0, 20, 0));
        body = block->AddComponent<Rigidbody>();
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        block->AddComponent<BoxCollider>();
        falling = block->AddComponent<FallingObject>();
        // The pose has to be set before this frame: the first test expects initPos to hold (3, 6,
        // 3) once it has run.
        Frame();
    }
    // Looked up on each call because a revive brings a new character; a cached collider would
    // belong to the old one.
    Collider* PlayerCollider() const { return gc->currentPlayer->GetComponent<Collider>(); }
    // The layer is part of the pose: a fall moves the block to IgnoreLayer, and the revive has to
    // undo that too.
    bool AtRest() const {
        return body->IsKinematic() && !body->UseGravity() && block->Layer() == 0 &&
               glm::length(block->transform->Position() - Vector3(3, 6, 3)) < 1e-4f &&
               math::Angle(block->transform->Rotation(), math::Euler(0, 20, 0)) < 0.01f;
    }

    GameObject* block = nullptr;
    Rigidbody* body = nullptr;
    FallingObject* falling = nullptr;
};

TEST_F(FallingObjectTest, FallsOnceThreeSecondsAfterThePlayersFirstTouchAndHangsAgainAfterARevive) {
    EXPECT_EQ(falling->initPos, Vector3(3, 6, 3));
    EXPECT_EQ(falling->rb.Get(), body);
    // Something that is not the player does not set it off.
    GameObject* crate = Make("Crate");
    falling->OnTriggerEnter(crate->AddComponent<BoxCollider>());
    EXPECT_FALSE(falling->Once);

    falling->OnTriggerEnter(PlayerCollider());
    EXPECT_TRUE(falling->Once);
    Run(1.0f);
    falling->OnTriggerEnter(PlayerCollider());  // touched again: no second fall
    // 1.0 + 1.9 = 2.9 s after the first touch, just short of the delay; the next 0.2 s passes it.
    // Had the second touch restarted the wait, the block would still hang at 3.1 s.
    Run(1.9f);
    EXPECT_TRUE(AtRest()) << "fell early";
    Run(0.2f);
    EXPECT_FALSE(body->IsKinematic());
    EXPECT_TRUE(body->UseGravity());
    EXPECT_EQ(block->Layer(), LayerMask::NameToLayer("IgnoreLayer"));
    EXPECT_FALSE(falling->IsInvoking(&FallingObject::FallObject)) << "a second fall is pending";
    Run(0.6f);
    EXPECT_LT(block->transform->Position().y, 5.0f);
    EXPECT_GT(math::Angle(block->transform->Rotation(), math::Euler(0, 20, 0)), 5.0f) << "no tumble";

    gc->PlayerRevive(false);
    Frame();
    EXPECT_TRUE(AtRest()) << "not back in its start pose after the revive";
    Run(5.0f);  // the new character
    ASSERT_TRUE(gc->currentPlayer);
    falling->OnTriggerEnter(PlayerCollider());
    // Longer than the 3 s delay, so a block that had been armed again would have dropped by now.
    Run(4.0f);
    EXPECT_TRUE(AtRest()) << "fell a second time in one scene load";
}

TEST_F(FallingObjectTest, ADisabledObjectIsNotResetByARevive) {
    falling->OnTriggerEnter(PlayerCollider());
    Run(3.5f);
    ASSERT_FALSE(body->IsKinematic());
    falling->SetEnabled(false);
    gc->PlayerRevive(false);
    Frame();
    EXPECT_FALSE(body->IsKinematic());
    // Disabling must also remove the revive listener, otherwise the count would stay at one.
    EXPECT_EQ(gc->OnPlayerRevived.Count(), 0u);
}

}  // namespace
