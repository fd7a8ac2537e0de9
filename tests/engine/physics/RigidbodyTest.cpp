// Bodies: gravity, force modes, constraints, kinematic moves, character-style capsules,
// sleeping and the write-back to transforms.
#include "PhysicsFixture.h"
#include <cmath>

using namespace physics_test;

namespace {
class RigidbodyTest : public PhysicsTest {
protected:
    // A free body far from anything.
    Rigidbody* FreeBox(const std::string& name, const Vector3& pos, float mass = 1.0f) {
        // The collider is added before the body. Angular drag is set to zero so that a spin keeps
        // its rate, which the torque test relies on.
        Rigidbody* rb = Body(Box(name, pos, Vector3(1, 1, 1)));
        rb->SetMass(mass);
        rb->SetAngularDrag(0);
        return rb;
    }
    // A ramp of `degrees` about z whose top surface passes through the origin.
    BoxCollider* Ramp(float degrees) {
        BoxCollider* r = Box("Ramp", Vector3(0.0f), Vector3(30, 1, 10));
        // Lowering the box by half its thickness puts the top face through the pivot, so the face
        // still passes through the origin after the turn.
        r->SetCenter(Vector3(0, -0.5f, 0));
        r->transform->SetRotation(math::Euler(0, 0, degrees));
        return r;
    }
    // The player's shape: a 1.8 m capsule, rotation frozen.
    Rigidbody* Character(const Vector3& feet) {
        GameObject* go = At("Player", feet);
        auto* cap = go->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.22f);
        cap->SetHeight(1.8f);
        // Half the height, so the object's position is at the soles and the tests can read the
        // height above ground directly from y.
        cap->SetCenter(Vector3(0, 0.9f, 0));
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(60);
        rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        return rb;
    }
};
}  // namespace

TEST_F(RigidbodyTest, GravityPullsOnlyBodiesThatUseIt) {
    Rigidbody* falling = FreeBox("Falling", Vector3(0, 100, 0));
    Rigidbody* floating = FreeBox("Floating", Vector3(10, 100, 0));
    floating->SetUseGravity(false);
    // Velocity is updated before position in each step, so the sum runs from 1 to 50, which is 50
    // × 51 / 2 = 1275. The drop is about 5.003 m, slightly more than the 4.905 m of the exact
    // formula.
    Step(50);  // 1 s
    // Semi-implicit Euler over 50 steps: y = 100 - g·dt²·(1 + 2 + ... + 50).
    EXPECT_NEAR(falling->transform->Position().y, 100.0f - 9.81f * kStep * kStep * 1275.0f, 1e-3f);
    EXPECT_NEAR(falling->Velocity().y, -9.81f, 1e-3f);
    EXPECT_FLOAT_EQ(floating->transform->Position().y, 100.0f);

    // The second batch of 50 steps also lasts one second, so an acceleration of 5 gives 5 m/s
    // along z.
    Physics::SetGravity(Vector3(0, 0, 5));  // a changed world gravity reaches every body
    Step(50);
    EXPECT_NEAR(falling->Velocity().z, 5.0f, 1e-3f);
    EXPECT_NEAR(floating->Velocity().z, 0.0f, 1e-6f);
    floating->SetUseGravity(true);
    Step(10);
    // Ten steps last 0.2 s, and 5 × 0.2 = 1 m/s. Gravity counts only from the moment it is
    // switched on, with nothing made up for the time before.
    EXPECT_NEAR(floating->Velocity().z, 1.0f, 1e-3f);
}

TEST_F(RigidbodyTest, ForceModesScaleByMassAndTimeAsNamed) {
    // In numbers, the expected speeds are 0.1, 0.2, 5 and 10 m/s. Only the first two modes depend
    // on the step length, and only Force and Impulse on the mass.
    struct Case {
        ForceMode mode;
        float expected;  // velocity along x after one step from a push of 10 on a 2 kg body
    } cases[] = {
        {ForceMode::Force, 10.0f / 2.0f * kStep},
        {ForceMode::Acceleration, 10.0f * kStep},
        {ForceMode::Impulse, 10.0f / 2.0f},
        {ForceMode::VelocityChange, 10.0f},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The bodies stand 10 m apart so that those already moving do not reach the next one
        // during the few steps of its case.
        Rigidbody* rb = FreeBox("Pushed" + std::to_string(i), Vector3(i * 10.0f, 50, 0), 2.0f);
        rb->SetUseGravity(false);
        Step();
        rb->AddForce(Vector3(10, 0, 0), c.mode);
        Step();
        EXPECT_NEAR(rb->Velocity().x, c.expected, 1e-4f) << "mode " << static_cast<int>(c.mode);
        Step();  // a force lasts one step; an impulse is not applied twice
        EXPECT_NEAR(rb->Velocity().x, c.expected, 1e-4f) << "mode " << static_cast<int>(c.mode);
        ++i;
    }
}

TEST_F(RigidbodyTest, TorqueAsVelocityChangeSpinsAtThatRateUpToTheLimit) {
    Rigidbody* rb = FreeBox("Spinner", Vector3(0, 50, 0));
    rb->SetUseGravity(false);
    rb->AddTorque(Vector3(0, 3, 0), ForceMode::VelocityChange);
    // Read before any step: a velocity change shows at once instead of waiting for the simulation.
    EXPECT_NEAR(rb->AngularVelocity().y, 3.0f, 1e-5f);
    Step(25);  // 0.5 s at 3 rad/s
    const Vector3 fwd = rb->transform->Forward();
    // Forward starts along +z and a positive turn about y swings it toward +x, so atan2(x, z)
    // gives the angle turned: 3 × 0.5 = 1.5 rad.
    EXPECT_NEAR(std::atan2(fwd.x, fwd.z), 1.5f, 1e-2f);
    EXPECT_NEAR(rb->AngularVelocity().y, 3.0f, 1e-4f);

    // A wild spin (a falling object's random torque) is held at the maximum rate.
    rb->AddTorque(Vector3(-360 * 100.0f, 200 * 100.0f, 50 * 100.0f), ForceMode::VelocityChange);
    // The push asks for more than 40000 rad/s. The limit of 7 is already in force before the next
    // step and must still hold after several.
    EXPECT_NEAR(glm::length(rb->AngularVelocity()), 7.0f, 1e-3f);
    Step(5);
    EXPECT_NEAR(glm::length(rb->AngularVelocity()), 7.0f, 1e-2f);
    EXPECT_TRUE(std::isfinite(rb->transform->Position().x));
}

TEST_F(RigidbodyTest, FrozenAxesDoNotDrift) {
    Floor();
    // The cases run side by side, 8 m apart, each with its own box, and FreezeAll is additionally
    // checked as a whole after the loop.
    struct Case {
        RigidbodyConstraints freeze;
        int axis;  // position axis that must stay, or -1 for rotation only
    } cases[] = {
        {RigidbodyConstraints::FreezePositionX, 0},
        {RigidbodyConstraints::FreezePositionY, 1},
        {RigidbodyConstraints::FreezePositionZ, 2},
        {RigidbodyConstraints::FreezeAll, 1},
    };
    int i = 0;
    for (const Case& c : cases) {
        // A body dropped onto the edge of a box gets knocked in every direction.
        Box("Edge" + std::to_string(i), Vector3(i * 8.0f, 0.5f, 0), Vector3(1, 1, 1));
        // The body's centre is 0.1 m beyond the side of the box, so it strikes the edge off
        // balance and the contact pushes it sideways and spins it.
        Rigidbody* rb = FreeBox("Frozen" + std::to_string(i), Vector3(i * 8.0f + 0.6f, 3, 0.3f));
        rb->transform->SetRotation(math::Euler(10, 20, 30));
        rb->SetConstraints(c.freeze);
        rb->AddForce(Vector3(3, 4, -5), ForceMode::VelocityChange);
        rb->AddTorque(Vector3(1, 2, 3), ForceMode::VelocityChange);
        // Taken after the pushes but before any step, so it is the exact position that the frozen
        // axis must keep.
        const Vector3 start = rb->transform->Position();
        const Quaternion startRot = rb->transform->Rotation();
        for (int s = 0; s < 150; ++s) {
            Step();
            // Compares for equality, without a tolerance, at every step: a small error corrected
            // later would still count as drift.
            ASSERT_EQ(rb->transform->Position()[c.axis], start[c.axis]) << "case " << i << " step " << s;
        }
        if (c.freeze == RigidbodyConstraints::FreezeAll) {
            EXPECT_EQ(rb->transform->Position(), start);
            EXPECT_LT(math::Angle(rb->transform->Rotation(), startRot), 1e-3f);
        } else {
            // Without this, a body that stayed still altogether would pass the check on its frozen
            // axis.
            EXPECT_GT(glm::length(rb->transform->Position() - start), 0.1f) << "case " << i << " never moved";
        }
        ++i;
    }
}

TEST_F(RigidbodyTest, FrozenRotationKeepsTheBodyUpright) {
    Floor();
    Box("Bump", Vector3(0, 0.1f, 0), Vector3(1, 0.2f, 1));
    // The bump ends at x = 0.5 and the box spans -0.05 to 0.95, so only part of it finds support
    // and it would tip if it were free to turn.
    Rigidbody* rb = FreeBox("Upright", Vector3(0.45f, 3, 0));  // lands half over the bump's edge
    rb->SetFreezeRotation(true);
    EXPECT_TRUE(rb->FreezeRotation());
    Step(100);
    EXPECT_LT(math::Angle(rb->transform->Rotation(), math::Identity()), 1e-3f);
    rb->SetFreezeRotation(false);
    // SetFreezeRotation works on the same flags as SetConstraints. Nothing else was set, so
    // clearing it leaves none.
    EXPECT_EQ(rb->Constraints(), RigidbodyConstraints::None);
}

TEST_F(RigidbodyTest, KinematicMovePositionArrivesExactlyAndCarriesARider) {
    BoxCollider* deck = Box("Platform", Vector3(0, 0, 0), Vector3(4, 0.5f, 4));
    Rigidbody* platform = Body(deck, true);
    // The deck's top is at 0.25 and the rider's half height is 0.5, so at 0.75 the rider starts in
    // contact.
    Rigidbody* rider = FreeBox("Rider", Vector3(0, 0.75f, 0));
    Step(25);  // settle
    const Vector3 riderStart = rider->transform->Position();

    // 2 m/s along x for 3 s, as a moving platform drives it: toward the target by at most
    // speed × dt, landing on it.
    const Vector3 target(6, 0, 0);
    // Each step covers 2 × 0.02 = 0.04 m, so 6 m takes 150 steps and the rest hold the platform at
    // its target. Every turn starts from where the last step left it.
    for (int s = 0; s < 160; ++s) {
        const Vector3 p = platform->Position();
        const Vector3 d = target - p;
        const float len = glm::length(d);
        // The last stretch passes the target itself instead of a computed point, which allows the
        // equality checks below. It also covers a length of zero, which the division could not
        // handle.
        platform->MovePosition(len <= 2.0f * kStep ? target : p + d / len * (2.0f * kStep));
        Step();
    }
    EXPECT_EQ(platform->transform->Position(), target);
    EXPECT_EQ(platform->Position(), target);
    // The rider came along by friction (lagging at the start, sliding on at the stop) and
    // is still on the deck near where it stood.
    Step(50);
    const Vector3 moved = rider->transform->Position() - riderStart;
    EXPECT_NEAR(moved.x, 6.0f, 0.1f);
    EXPECT_NEAR(moved.y, 0.0f, 0.02f);

    // Up as well: a lift pushes its rider.
    for (int s = 0; s < 50; ++s) {
        // Fifty moves of 0.05 m add up to a lift of 2.5 m at 2.5 m/s.
        platform->MovePosition(platform->Position() + Vector3(0, 0.05f, 0));
        Step();
    }
    EXPECT_NEAR(platform->Position().y, 2.5f, 1e-4f);
    // The rider must keep its starting height of 0.75 above the platform's centre, within a few
    // centimetres, so it neither sinks into the deck nor is thrown off.
    EXPECT_NEAR(rider->transform->Position().y - platform->Position().y, 0.75f, 0.06f);
    // A kinematic body ignores gravity and pushes.
    platform->AddForce(Vector3(0, 1000, 0), ForceMode::Impulse);
    Step(10);
    EXPECT_NEAR(platform->Position().y, 2.5f, 1e-4f);

    const Quaternion turned = math::Euler(0, 30, 0);
    platform->MoveRotation(turned);
    EXPECT_LT(math::Angle(platform->Rotation(), math::Identity()), 1e-3f);  // takes effect in the step
    Step();
    EXPECT_LT(math::Angle(platform->transform->Rotation(), turned), 1e-3f);
}

TEST_F(RigidbodyTest, TransformEditsTeleportBodies) {
    Rigidbody* rb = FreeBox("Teleported", Vector3(0, 10, 0));
    Step(10);
    rb->transform->SetPosition(Vector3(5, 20, 5));
    // Read after the edit: moving the transform places the body elsewhere but keeps its speed,
    // about -1.96 m/s after ten steps of falling.
    const Vector3 v = rb->Velocity();
    Step();
    EXPECT_NEAR(rb->transform->Position().x, 5.0f, 1e-5f);
    // The next step carries on from the new place with the old speed: 20 + (-1.96 - 0.196) × 0.02,
    // about 19.957.
    EXPECT_NEAR(rb->transform->Position().y, 20.0f + (v.y - 9.81f * kStep) * kStep, 1e-4f);
    rb->SetPosition(Vector3(-5, 30, 0));
    // The body reports the new position before any step has run.
    EXPECT_EQ(rb->Position(), Vector3(-5, 30, 0));
    // Switching to kinematic stops it where it is.
    rb->SetIsKinematic(true);
    Step(10);
    EXPECT_EQ(rb->transform->Position(), Vector3(-5, 30, 0));
}

TEST_F(RigidbodyTest, CharacterCapsuleRestsOnFlatGroundWithoutJitter) {
    Box("Ground", Vector3(0, -0.5f, 0), Vector3(10, 1, 10));
    Rigidbody* rb = Character(Vector3(0, 0.05f, 0));
    Step(25);
    // The starting values lie beyond any real height, so the first sample replaces both.
    float lo = 1e9f, hi = -1e9f;
    for (int s = 0; s < 100; ++s) {  // 2 s, velocity set each step as a controller does
        const Vector3 v = rb->Velocity();
        // Only the sideways speed is overwritten. Keeping y lets gravity and the ground contact
        // work on undisturbed, and any jitter they cause shows up in the range measured here.
        rb->SetVelocity(Vector3(0, v.y, 0));
        Step();
        const float y = rb->transform->Position().y;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    EXPECT_LT(hi - lo, 0.001f);
    EXPECT_NEAR(lo, 0.0f, 0.02f);
}

TEST_F(RigidbodyTest, CharacterCapsuleStandsStillOnSlopesUpTo45Degrees) {
    for (float degrees : {20.0f, 45.0f}) {
        SCOPED_TRACE(degrees);
        Ramp(degrees);
        Rigidbody* rb = Character(Vector3(0, 0.3f, 0));
        // Standing still the controller holds the capsule with full friction.
        rb->GetComponent<CapsuleCollider>()->SetFriction(1);
        // A slope of 45° needs a friction of tan 45° = 1 to hold. With Maximum the pair gets at
        // least the capsule's 1, whatever the ramp itself has.
        rb->GetComponent<CapsuleCollider>()->SetFrictionCombine(MaterialCombine::Maximum);
        Step(25);
        const Vector3 start = rb->transform->Position();
        for (int s = 0; s < 100; ++s) {
            const Vector3 v = rb->Velocity();
            // Clearing the sideways speed each step removes any slip that has built up, so what is
            // measured is the creep within single steps, added up over 2 s.
            rb->SetVelocity(Vector3(0, v.y, 0));
            Step();
        }
        EXPECT_LT(glm::length(rb->transform->Position() - start), 0.02f);
        // Without friction the same capsule slides.
        rb->GetComponent<CapsuleCollider>()->SetFriction(0);
        // With Minimum the capsule's zero wins over the ramp's friction, so nothing holds it.
        rb->GetComponent<CapsuleCollider>()->SetFrictionCombine(MaterialCombine::Minimum);
        for (int s = 0; s < 50; ++s) {
            const Vector3 v = rb->Velocity();
            rb->SetVelocity(Vector3(0, v.y, 0));
            Step();
        }
        // Measured from the same start as the check for standing still, so the slide has to be
        // clearly larger than the 0.02 m allowed there.
        EXPECT_GT(glm::length(rb->transform->Position() - start), 0.05f);
        // Both objects go before the next angle, or the second ramp would be built through the
        // first.
        Object::DestroyImmediate(rb->gameObject);
        Object::DestroyImmediate(engine->FindObject("Ramp"));
    }
}

TEST_F(RigidbodyTest, CentreOfMassFollowsTheCollidersUnlessSet) {
    GameObject* go = At("Hammer", Vector3(0, 50, 0));
    auto* head = go->AddComponent<BoxCollider>();
    head->SetCenter(Vector3(0, 2, 0));
    head->SetSize(Vector3(1, 1, 1));
    auto* rb = go->AddComponent<Rigidbody>();
    Step();
    // The collider's centre is at y = 2 and is the only mass, so the centre of mass lies there and
    // not at the object's origin.
    EXPECT_NEAR(rb->CenterOfMass().y, 2.0f, 1e-4f);
    // One step of falling from rest is 9.81 × 0.02 × 0.02, about 0.004 m, which leaves the centre
    // at roughly 51.996.
    EXPECT_NEAR(rb->WorldCenterOfMass().y, 50.0f + 2.0f - 9.81f * kStep * kStep, 1e-3f);
    rb->SetCenterOfMass(Vector3(0, 0.5f, 0));
    Step();
    // A value set by hand survives the step instead of being worked out again from the collider.
    EXPECT_NEAR(rb->CenterOfMass().y, 0.5f, 1e-5f);
    EXPECT_NEAR(rb->WorldCenterOfMass().y - rb->transform->Position().y, 0.5f, 1e-4f);
    // Mass and shape give the inertia: a 1 kg unit cube about its centre is 1/6 per axis.
    EXPECT_GT(rb->InertiaTensor().x, 1.0f / 6.0f);  // off-centre: parallel-axis term added
}

TEST_F(RigidbodyTest, BodiesSleepWhenStillAndWakeWhenPushed) {
    Floor();
    Rigidbody* rb = FreeBox("Sleeper", Vector3(0, 0.5f, 0));
    // The box starts resting on the floor, with its underside at y = 0, and 200 steps give it 4 s
    // to come to rest.
    Step(200);
    EXPECT_TRUE(rb->IsSleeping());
    const Vector3 rest = rb->transform->Position();
    rb->AddForce(Vector3(0, 5, 0), ForceMode::VelocityChange);
    // The push alone wakes the body, before any step runs.
    EXPECT_FALSE(rb->IsSleeping());
    Step();
    EXPECT_GT(rb->transform->Position().y, rest.y);
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());
    // The body was still moving up from the push, so Sleep must also clear its speed.
    EXPECT_EQ(rb->Velocity(), Vector3(0.0f));
    rb->WakeUp();
    EXPECT_FALSE(rb->IsSleeping());
}

TEST_F(RigidbodyTest, SleepingBodyFallsWhenItsSupportGoesOrMoves) {
    for (bool disable : {true, false}) {
        SCOPED_TRACE(disable ? "support disabled" : "support moved away");
        // The shelf's top is at 4.75 + 0.25 = 5, so a unit box centred at 5.5 stands exactly on
        // it.
        BoxCollider* shelf = Box("Shelf", Vector3(0, 4.75f, 0), Vector3(2, 0.5f, 2));
        Rigidbody* rb = FreeBox("Book", Vector3(0, 5.5f, 0));
        Step(200);
        // The body has to be asleep first, because the test is about a change of its support
        // waking it with no push on the body itself.
        ASSERT_TRUE(rb->IsSleeping());
        if (disable) shelf->SetEnabled(false);
        else shelf->transform->SetPosition(Vector3(10, 4.75f, 0));
        Step(25);
        // Half a second of free fall is about 1.27 m, so the centre ends near 4.2, below where the
        // shelf's top was.
        EXPECT_LT(rb->transform->Position().y, 5.0f);
        Object::DestroyImmediate(shelf->gameObject);
        Object::DestroyImmediate(rb->gameObject);
    }
}

TEST_F(RigidbodyTest, ChildCollidersMakeOneBodyAndFallbackToStaticWhenItGoes) {
    GameObject* root = At("Crate", Vector3(0, 10, 0));
    GameObject* part = At("Lid", Vector3(0, 11, 0));
    part->transform->SetParent(root->transform);
    auto* lid = part->AddComponent<BoxCollider>();
    auto* base = root->AddComponent<BoxCollider>();
    auto* rb = root->AddComponent<Rigidbody>();  // added after its colliders
    // The body is added last, so it has to pick up colliders that already exist, on its own object
    // as well as on a child. No step is needed for that.
    EXPECT_EQ(lid->AttachedRigidbody(), rb);
    EXPECT_EQ(base->AttachedRigidbody(), rb);
    Step(10);
    EXPECT_LT(part->transform->Position().y, 11.0f);
    // The lid has to move with the root as one rigid piece, keeping its offset of 1 m.
    EXPECT_NEAR(part->transform->Position().y - root->transform->Position().y, 1.0f, 1e-4f);
    EXPECT_EQ(rb->AttachedColliders().size(), 2u);

    Object::DestroyImmediate(rb);
    // The link is gone at once. What remains are two static colliders, which must stop where they
    // are and still be found by the ray below.
    EXPECT_EQ(lid->AttachedRigidbody(), nullptr);
    const float y = part->transform->Position().y;
    Step(10);
    EXPECT_EQ(part->transform->Position().y, y);
    EXPECT_TRUE(Physics::Raycast(Vector3(0, 20, 0), Vector3(0, -1, 0), 20));
}

TEST_F(RigidbodyTest, AColliderMovedUnderABodyJoinsItAndLeavesWhenMovedOut) {
    Rigidbody* rb = FreeBox("Crate", Vector3(0, 30, 0));
    GameObject* loose = At("Handle", Vector3(5, 30, 0));
    auto* handle = loose->AddComponent<BoxCollider>();
    // Stepping first makes sure that the handle has really been set up on its own before it
    // changes parent.
    Step(2);
    EXPECT_EQ(handle->AttachedRigidbody(), nullptr);
    loose->transform->SetParent(rb->transform, true);
    // The change of parent is followed by steps before the membership is checked, both on joining
    // and on leaving.
    Step(2);
    ASSERT_EQ(rb->AttachedColliders().size(), 2u) << "built static, then moved under the body";
    Step(20);
    EXPECT_LT(loose->transform->Position().y, 29.9f) << "falls with the crate";
    loose->transform->SetParent(nullptr, true);
    Step(2);
    EXPECT_EQ(rb->AttachedColliders().size(), 1u);
    const float y = loose->transform->Position().y;
    Step(10);
    // Equality without a tolerance shows that the handle no longer moves at all, so no speed is
    // left over from the fall.
    EXPECT_EQ(loose->transform->Position().y, y) << "static again";
}

TEST_F(RigidbodyTest, DragSlowsTheBody) {
    Rigidbody* rb = FreeBox("Dragged", Vector3(0, 50, 0));
    rb->SetUseGravity(false);
    rb->SetDrag(2);
    rb->SetVelocity(Vector3(10, 0, 0));
    // After 50 steps the speed is 10 / 1.04^50, about 1.407. Continuous decay would give 10 ×
    // e^-2, about 1.353, which is just outside the tolerance, so the check fixes the per-step
    // formula.
    Step(50);
    // v / (1 + 2 × 0.02) per step.
    EXPECT_NEAR(rb->Velocity().x, 10.0f * std::pow(1.0f / 1.04f, 50.0f), 0.05f);
}
