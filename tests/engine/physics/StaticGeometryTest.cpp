// Static geometry: solid static boxes are merged into one shape per area, yet every hit,
// contact and event still names the box's own collider; a step looks only at colliders
// whose transform changed; a merged box that moves, changes layer or goes away leaves the
// merge without disturbing the others.
#include "PhysicsFixture.h"
#include "engine/physics/PhysicsInternal.h"

using namespace physics_test;

namespace {
class StaticGeometryTest : public PhysicsTest {
public:
    // A row of ten 2 m platforms along x, tops at y = 0, 3 m apart.
    void SetUp() override {
        PhysicsTest::SetUp();
        for (int i = 0; i < 10; ++i) row.push_back(Box("P" + std::to_string(i), Vector3(i * 3.0f, -0.5f, 0), Vector3(2, 1, 2)));
        Step();
    }
    // The collider a ray straight down onto x hits, or null.
    Collider* Down(float x, int mask = ~0) {
        RaycastHit hit;
        if (!Physics::Raycast(Vector3(x, 5, 0), Vector3(0, -1, 0), hit, 20.0f, mask)) return nullptr;
        return hit.collider.Get();
    }
    std::vector<BoxCollider*> row;
};
}  // namespace

TEST_F(StaticGeometryTest, MergedBoxesAnswerQueriesAsThemselves) {
    EXPECT_EQ(World()->MergedColliderCount(), 10);
    EXPECT_EQ(World()->StaticAreaCount(), 1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Down(i * 3.0f), row[i]) << i;
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(Vector3(i * 3.0f, 5, 0), Vector3(0, -1, 0), hit, 20.0f));
        EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
        EXPECT_EQ(hit.transform.Get(), row[i]->transform);
        EXPECT_EQ(hit.rigidbody.Get(), nullptr);
    }
    EXPECT_EQ(Down(1.5f), nullptr) << "the gap between two platforms";
    RaycastHit cast;
    ASSERT_TRUE(Physics::SphereCast(Vector3(12, 5, 0), 0.3f, Vector3(0, -1, 0), cast, 20.0f));
    EXPECT_EQ(cast.collider.Get(), row[4]);
    auto over = Physics::OverlapSphere(Vector3(7.5f, 0, 0), 0.6f);
    ASSERT_EQ(over.size(), 2u);
    EXPECT_TRUE((over[0] == row[2] && over[1] == row[3]) || (over[0] == row[3] && over[1] == row[2]));
}

TEST_F(StaticGeometryTest, ContactsAndTriggersNameTheBoxTheyTouch) {
    auto* log = row[6]->gameObject->AddComponent<ContactLog>();
    auto* other = row[5]->gameObject->AddComponent<ContactLog>();
    SphereCollider* ball = Ball("Ball", Vector3(18, 1, 0), 0.5f);
    Body(ball);
    auto* ballLog = ball->gameObject->AddComponent<ContactLog>();
    Step(40);
    EXPECT_EQ(log->Count("hit:Ball"), 1);
    EXPECT_TRUE(other->lines.empty());
    ASSERT_EQ(ballLog->collisions.size(), 1u);
    EXPECT_EQ(ballLog->collisions[0].collider.Get(), row[6]);
    EXPECT_NEAR(ball->transform->Position().y, 0.5f, 0.02f) << "resting on the platform's top";

    // A trigger over platform 2 hears the platform that it overlaps, once.
    BoxCollider* zone = Box("Zone", Vector3(6, 0, 0), Vector3(1, 1, 1), true);
    auto* zoneLog = zone->gameObject->AddComponent<ContactLog>();
    Step(2);
    EXPECT_EQ(zoneLog->Count("enter:P2"), 1);
    EXPECT_EQ(zoneLog->Count("enter:P1") + zoneLog->Count("enter:P3"), 0);
}

TEST_F(StaticGeometryTest, AStepLooksOnlyAtWhatChanged) {
    Step();
    EXPECT_EQ(World()->CollidersPolledLastStep(), 0);
    row[3]->transform->SetPosition(Vector3(9, 4.5f, 0));  // lifted 5 m
    Step();
    EXPECT_EQ(World()->CollidersPolledLastStep(), 1);
    EXPECT_EQ(World()->MergedColliderCount(), 9) << "a box that moves leaves the merge";
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(9, 10, 0), Vector3(0, -1, 0), hit, 20.0f));
    EXPECT_NEAR(hit.point.y, 5.0f, 1e-3f) << "hit where it is now";
    EXPECT_EQ(hit.collider.Get(), row[3]);
    for (int i = 0; i < 10; ++i) {
        if (i == 3) continue;
        EXPECT_EQ(Down(i * 3.0f), row[i]) << i;
    }
    Step();
    EXPECT_EQ(World()->CollidersPolledLastStep(), 0);
}

TEST_F(StaticGeometryTest, RemovedOrReLayeredBoxesLeaveTheOthersInPlace) {
    row[0]->SetEnabled(false);
    row[9]->gameObject->SetActive(false);
    Object::DestroyImmediate(row[4]->gameObject);
    Step();
    EXPECT_EQ(Down(0), nullptr);
    EXPECT_EQ(Down(27), nullptr);
    EXPECT_EQ(Down(12), nullptr);
    for (int i : {1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(Down(i * 3.0f), row[i]) << i;

    row[7]->gameObject->SetLayer(5);
    Step();
    EXPECT_EQ(Down(21, 1 << 5), row[7]);
    EXPECT_EQ(Down(18, 1 << 5), nullptr);
    EXPECT_EQ(Down(21, 1 << 0), nullptr);

    row[0]->SetEnabled(true);
    Step();
    EXPECT_EQ(Down(0), row[0]);
}

TEST_F(StaticGeometryTest, AreasStayOutOfTheWorldsPerStepPasses) {
    // Bullet's per-step passes (bounds, kinematic state, islands) walk the world's object
    // list: a hundred areas of static boxes add nothing to it, yet are stood on and hit.
    btCollisionWorld& bt = *World()->Internal().world;
    const int objects = bt.getNumCollisionObjects();
    std::vector<BoxCollider*> tower;
    for (int k = 1; k <= 100; ++k)
        tower.push_back(Box("T" + std::to_string(k), Vector3(0, k * 40.0f - 0.5f, 40), Vector3(2, 1, 2)));
    Step();
    EXPECT_EQ(World()->StaticAreaCount(), 101);
    EXPECT_EQ(bt.getNumCollisionObjects(), objects);

    SphereCollider* ball = Ball("Ball", Vector3(0, 3001, 40), 0.5f);
    Body(ball);
    Step(60);
    EXPECT_NEAR(ball->transform->Position().y, 3000.5f, 0.02f) << "resting on the 75th box";
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 2045, 40), Vector3(0, -1, 0), hit, 20.0f));
    EXPECT_EQ(hit.collider.Get(), tower[50]);

    // Areas emptied leave the broadphase; a box put back makes its area again.
    Object::DestroyImmediate(tower[10]->gameObject);
    Step();
    EXPECT_EQ(World()->StaticAreaCount(), 100);
    RaycastHit none;
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 445, 40), Vector3(0, -1, 0), none, 10.0f));
    Box("Back", Vector3(0, 439.5f, 40), Vector3(2, 1, 2));
    Step();
    EXPECT_EQ(World()->StaticAreaCount(), 101);
    EXPECT_TRUE(Physics::Raycast(Vector3(0, 445, 40), Vector3(0, -1, 0), none, 10.0f));
}
