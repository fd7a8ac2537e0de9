// Rays, casts and overlaps: hit data, filtering by layer and trigger, moved and scaled
// colliders, compound bodies and meshes.
#include "PhysicsFixture.h"
#include "engine/core/Log.h"
#include <algorithm>

using namespace physics_test;

namespace {
class QueryTest : public PhysicsTest {};

// A quad of two triangles facing +y, 10 m square at height y.
void FlatMesh(MeshCollider* m, float y) {
    // Both triangles are wound so that their normals point up: for 0, 2, 1 the cross product of
    // the two edges leaving corner 0 is along +y. A failed ASSERT leaves only this helper, and the
    // calling test carries on with the failure recorded.
    ASSERT_TRUE(m->SetMesh({{-5, y, -5}, {5, y, -5}, {5, y, 5}, {-5, y, 5}}, {0, 2, 1, 0, 3, 2}));
}
}  // namespace

TEST_F(QueryTest, RaycastReportsPointNormalDistanceAndCollider) {
    BoxCollider* box = Box("Wall", Vector3(0, 1, 5), Vector3(2, 2, 2));
    RaycastHit hit;
    // The wall is centred at z = 5 with a half depth of 1, so its near face is at 4. The direction
    // has length 2, and a distance of 4 rather than 2 shows that distances are in world units, not
    // multiples of the direction.
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 1, 0), Vector3(0, 0, 2), hit, 100));  // direction need not be unit
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    EXPECT_EQ(hit.collider.Get(), box);
    // With no body involved, the hit names the collider's own transform. The next test covers the
    // other case.
    EXPECT_EQ(hit.transform.Get(), box->transform);
    EXPECT_FALSE(hit.rigidbody);

    EXPECT_FALSE(Physics::Raycast(Vector3(0, 1, 0), Vector3(0, 0, 1), hit, 3.9f));  // too short
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 1, 0), Vector3(0, 0, -1), hit, 100));  // wrong way
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 1, 0), Vector3(0, 0, 0), hit, 100));   // no direction
}

TEST_F(QueryTest, HitOnABodyNamesTheBodyAndItsTransform) {
    GameObject* root = At("Cart", Vector3(0, 0, 10));
    auto* rb = root->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    GameObject* child = At("Panel", Vector3(0, 0, 10));
    // Both objects stand at z = 10 before they are joined, and the distances below hold only if
    // the child keeps its world position.
    child->transform->SetParent(root->transform);
    auto* panel = child->AddComponent<BoxCollider>();
    panel->SetSize(Vector3(1, 1, 1));
    auto* far = child->AddComponent<SphereCollider>();  // a second collider of the same body
    // This puts the sphere at (0, 3, 10), clear of the panel, which ends at y = 0.5. A ray at y =
    // 3 therefore meets only the sphere, at 10 - 0.5 = 9.5.
    far->SetCenter(Vector3(0, 3, 0));
    far->SetRadius(0.5f);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), hit, 50));
    EXPECT_EQ(hit.collider.Get(), panel);
    EXPECT_EQ(hit.rigidbody.Get(), rb);
    // The collider sits on the child, yet the transform is that of the object carrying the body,
    // so code that reads hit.transform gets the whole cart.
    EXPECT_EQ(hit.transform.Get(), root->transform);
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 3, 0), Vector3(0, 0, 1), hit, 50));
    EXPECT_EQ(hit.collider.Get(), far);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
}

TEST_F(QueryTest, TriggersAreSkippedUnlessAskedFor) {
    // The zone covers z = 2 to 4 and the wall 7 to 9, so the ray crosses the zone first. Hitting
    // the wall proves that the zone was passed over, not merely farther away.
    BoxCollider* zone = Box("Zone", Vector3(0, 0, 3), Vector3(2, 2, 2), true);
    BoxCollider* wall = Box("Wall", Vector3(0, 0, 8), Vector3(2, 2, 2));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), hit));
    EXPECT_EQ(hit.collider.Get(), wall);
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), hit, Physics::Infinity, LayerMask::AllLayers,
                                 QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.collider.Get(), zone);

    // The sphere lies wholly inside the zone, so only the trigger setting decides between this
    // result and the next one.
    EXPECT_FALSE(Physics::CheckSphere(Vector3(0, 0, 3), 0.5f));
    EXPECT_TRUE(Physics::CheckSphere(Vector3(0, 0, 3), 0.5f, LayerMask::AllLayers, QueryTriggerInteraction::Collide));
    RaycastHit sweep;
    // Sweeps follow the same default as rays: the sphere travels through the zone and stops at the
    // wall.
    ASSERT_TRUE(Physics::SphereCast(Vector3(0, 0, 0), 0.5f, Vector3(0, 0, 1), sweep, 20));
    EXPECT_EQ(sweep.collider.Get(), wall);
}

TEST_F(QueryTest, LayerMasksFilterEveryQuery) {
    BoxCollider* near = Box("Near", Vector3(0, 0, 3), Vector3(2, 2, 2));
    BoxCollider* far = Box("Far", Vector3(0, 0, 8), Vector3(2, 2, 2));
    // The layers change after the colliders exist and no step follows, so the queries below must
    // see the new layer at once.
    near->gameObject->SetLayer(LayerMask::NameToLayer("Pipe"));
    far->gameObject->SetLayer(LayerMask::NameToLayer("Ground"));
    const int ground = LayerMask::GetMask("Ground");
    const int both = LayerMask::GetMask("Ground", "Pipe");

    RaycastHit hit;
    // The nearer box is on another layer, so the ray has to go on through it instead of stopping
    // with no result.
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), hit, 100, ground));
    EXPECT_EQ(hit.collider.Get(), far);
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), hit, 100, both));
    EXPECT_EQ(hit.collider.Get(), near);
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 100, LayerMask::GetMask("Water")));
    // Both boxes have left the default layer, so a mask of that layer alone finds nothing on the
    // line.
    EXPECT_FALSE(Physics::Linecast(Vector3(0, 0, 0), Vector3(0, 0, 20), LayerMask::GetMask("Default")));

    ASSERT_TRUE(Physics::SphereCast(Vector3(0, 0, 0), 0.5f, Vector3(0, 0, 1), hit, 100, ground));
    EXPECT_EQ(hit.collider.Get(), far);
    // The sphere spans z = 2.5 to 8.5 and so touches both boxes, at 2 to 4 and 7 to 9. The mask
    // leaves only the far one, and the same sphere without a mask finds two.
    EXPECT_EQ(Physics::OverlapSphere(Vector3(0, 0, 5.5f), 3.0f, ground), std::vector<Collider*>{far});
    EXPECT_EQ(Physics::OverlapSphere(Vector3(0, 0, 5.5f), 3.0f).size(), 2u);
}

TEST_F(QueryTest, RaycastAllIsNearestFirstAndLinecastStopsAtTheEnd) {
    // The boxes are created out of order on purpose, so a result in creation order would fail.
    // Their near faces are at 2.5, 5.5 and 8.5.
    Box("C", Vector3(0, 0, 9), Vector3(1, 1, 1));
    Box("A", Vector3(0, 0, 3), Vector3(1, 1, 1));
    Box("B", Vector3(0, 0, 6), Vector3(1, 1, 1));
    auto hits = Physics::RaycastAll(Vector3(0, 0, 0), Vector3(0, 0, 1), 100);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->gameObject->name, "A");
    EXPECT_EQ(hits[1].collider->gameObject->name, "B");
    EXPECT_EQ(hits[2].collider->gameObject->name, "C");
    EXPECT_NEAR(hits[1].distance, 5.5f, 1e-3f);

    RaycastHit hit;
    // The line ends at 2.4, a tenth short of the near face of A.
    EXPECT_FALSE(Physics::Linecast(Vector3(0, 0, 0), Vector3(0, 0, 2.4f), hit));
    ASSERT_TRUE(Physics::Linecast(Vector3(0, 0, 7), Vector3(0, 0, 0), hit));  // backwards: B's near face
    EXPECT_NEAR(hit.point.z, 6.5f, 1e-3f);
    // SweepPoint takes a start and an end point, not a direction. Here it drops from y = 5 onto
    // the top of A, so the normal points up.
    ASSERT_TRUE(Physics::SweepPoint(Vector3(0, 5, 3), Vector3(0, -5, 3), LayerMask::AllLayers, hit));
    EXPECT_EQ(hit.collider->gameObject->name, "A");
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
}

TEST_F(QueryTest, RayStartingInsideAColliderDoesNotHitIt) {
    Box("Room", Vector3(0, 0, 0), Vector3(4, 4, 4));
    BoxCollider* wall = Box("Wall", Vector3(0, 0, 10), Vector3(2, 2, 2));
    RaycastHit hit;
    // The room spans -2 to 2 and holds the origin, so the ray leaves through its face at z = 2
    // without a hit and goes on to the wall.
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), hit, 100));
    EXPECT_EQ(hit.collider.Get(), wall);
    // In this direction there is only the room's own face at z = -2, so nothing is left to hit.
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, -1), hit, 100));
}

TEST_F(QueryTest, MovedStaticColliderIsFoundWhereItWentAfterAStepOrASync) {
    BoxCollider* box = Box("Crate", Vector3(0, 0, 5), Vector3(1, 1, 1));
    // No step has run yet, so a newly added collider must be visible to queries straight away.
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 100));

    box->transform->SetPosition(Vector3(10, 0, 5));
    // The step carries the transform edit over to the collider, after which it must be gone from
    // the old place and present in the new one.
    Step();
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 100));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(10, 0, 0), Vector3(0, 0, 1), hit, 100));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);

    box->transform->SetPosition(Vector3(-10, 0, 5));
    // Does the same without advancing the simulation, for code that moves something and queries it
    // within the same frame.
    Physics::SyncTransforms();
    EXPECT_TRUE(Physics::Raycast(Vector3(-10, 0, 0), Vector3(0, 0, 1), 100));
}

TEST_F(QueryTest, ScaleAndRotationOfTheTransformApply) {
    BoxCollider* box = Box("Beam", Vector3(0, 0, 10), Vector3(1, 1, 1));
    // The centre is given in local units, so the scale applies to it as well as to the size: x
    // runs from 1 to 3 and z from 8 to 12.
    box->SetCenter(Vector3(1, 0, 0));
    box->transform->SetLocalScale(Vector3(2, 1, 4));  // centre at x = 2, 2 m wide, 4 m deep
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(2, 0, 0), Vector3(0, 0, 1), hit, 100));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-3f);
    // At x = 3.2 the ray passes just beyond the scaled edge at 3.
    EXPECT_FALSE(Physics::Raycast(Vector3(3.2f, 0, 0), Vector3(0, 0, 1), 100));
    Bounds b = box->GetBounds();
    EXPECT_NEAR(b.Min().x, 1.0f, 1e-4f);
    EXPECT_NEAR(b.Max().z, 12.0f, 1e-4f);

    box->transform->SetRotation(math::Euler(0, 90, 0));  // depth now runs along x
    Step();
    b = box->GetBounds();
    EXPECT_NEAR(b.Size().x, 4.0f, 1e-3f);
    EXPECT_NEAR(b.Size().z, 2.0f, 1e-3f);
    ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), hit, 100));
    // The turn brings the centre to z = 8 and makes the half depth 1, so the near face is at 7.
    EXPECT_NEAR(hit.distance, 10.0f - 1.0f - 2.0f, 1e-3f);  // centre (1,0,0) turned to (0,0,-2)
}

TEST_F(QueryTest, BoundsFollowShapeAxisAndScale) {
    // Every case uses radius 0.5 and height 3. In the third, the radius becomes 0.5 × 2 = 1,
    // giving 2 m across while the length along z stays 3. In the fourth, the height shrinks to
    // 0.3, but the two caps still need 1 m.
    struct Case {
        int direction;
        Vector3 scale;
        Vector3 size;
    } cases[] = {
        {1, Vector3(1, 1, 1), Vector3(1, 3, 1)},
        {0, Vector3(1, 1, 1), Vector3(3, 1, 1)},
        {2, Vector3(1, 2, 1), Vector3(2, 2, 3)},  // radius takes the larger cross scale
        {1, Vector3(1, 0.1f, 1), Vector3(1, 1, 1)},  // never shorter than its two caps
    };
    for (const Case& c : cases) {
        GameObject* go = At("Capsule", Vector3(0, 0, 0));
        go->transform->SetLocalScale(c.scale);
        auto* cap = go->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.5f);
        cap->SetHeight(3);
        cap->SetDirection(c.direction);
        const Vector3 size = cap->GetBounds().Size();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(size[k], c.size[k], 1e-4f) << "direction " << c.direction << " axis " << k;
        // Removed at once so that each case starts without the capsule of the one before at the
        // same spot.
        Object::DestroyImmediate(go);
    }
    SphereCollider* s = Ball("Ball", Vector3(0, 0, 0), 1.0f);
    s->transform->SetLocalScale(Vector3(1, 3, 1));
    // A sphere stays a sphere under uneven scale and takes the largest factor: radius 1 × 3 = 3,
    // hence 6 m even along x, where the scale is 1.
    EXPECT_NEAR(s->GetBounds().Size().x, 6.0f, 1e-4f);
    EXPECT_TRUE(s->GetBounds().Contains(Vector3(2.9f, 0, 0)));
}

TEST_F(QueryTest, SphereCastSkipsWhatItStartsInAndReportsTheSurface) {
    Floor();
    BoxCollider* ceiling = Box("Ceiling", Vector3(0, 10.5f, 0), Vector3(10, 1, 10));
    RaycastHit hit;
    // The sphere overlaps the floor at the start; only the ceiling counts.
    ASSERT_TRUE(Physics::SphereCast(Vector3(0, 0.2f, 0), 1.0f, Vector3(0, 1, 0), hit, 40));
    // The sphere begins with its centre at 0.2 and reaches down to -0.8, below the floor's top at
    // 0, so a floor hit would show up here as the wrong collider.
    EXPECT_EQ(hit.collider.Get(), ceiling);
    // The distance is how far the centre travels: it stops one radius below the ceiling's
    // underside at 10, so 9 - 0.2 = 8.8. The hit point lies on the ceiling itself.
    EXPECT_NEAR(hit.distance, 10.0f - 0.2f - 1.0f, 1e-2f);
    EXPECT_NEAR(hit.point.y, 10.0f, 1e-2f);
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-3f);
    // A limit of 5 ends the sweep before the 8.8 it needs.
    EXPECT_FALSE(Physics::SphereCast(Vector3(0, 0.2f, 0), 1.0f, Vector3(0, 1, 0), hit, 5));

    float d = 0;
    // The two points are the centres of the caps, so the capsule's lowest point is 3 - 0.5 = 2.5
    // above the floor.
    ASSERT_TRUE(Physics::CapsuleCast(Vector3(0, 3, 0), Vector3(0, 4, 0), 0.5f, Vector3(0, -1, 0), hit, 10));
    d = hit.distance;
    EXPECT_NEAR(d, 2.5f, 1e-2f);
}

// Box A spans x = -0.5 to 0.5 and B spans 2.5 to 3.5, and the second argument of OverlapBox is a
// half extent. The turned box reaches 0.8 × (cos 45° + sin 45°), about 1.13, so it covers 0.37 to
// 2.63 and meets both. Unturned it would cover 0.7 to 2.3 and meet neither.
TEST_F(QueryTest, OverlapsFindTouchingCollidersOnly) {
    BoxCollider* a = Box("A", Vector3(0, 0, 0), Vector3(1, 1, 1));
    BoxCollider* b = Box("B", Vector3(3, 0, 0), Vector3(1, 1, 1));
    // Covers x = 0.45 to 2.35, which overlaps A by 0.05 and stops 0.15 short of B.
    auto found = Physics::OverlapBox(Vector3(1.4f, 0, 0), Vector3(0.95f, 0.5f, 0.5f));
    EXPECT_EQ(found, std::vector<Collider*>{a});
    found = Physics::OverlapBox(Vector3(1.5f, 0, 0), Vector3(1.1f, 0.5f, 0.5f));
    // The test does not depend on the order of the results, so both lists are sorted by address
    // before they are compared.
    std::sort(found.begin(), found.end());
    std::vector<Collider*> both{a, b};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(found, both);
    // Turned 45° the same box reaches further along x.
    EXPECT_EQ(Physics::OverlapBox(Vector3(1.5f, 0, 0), Vector3(0.8f, 0.5f, 0.8f), math::Euler(0, 45, 0)).size(), 2u);
    // The box's lower face is at 0.4, under the top of A at 0.5. In the next check it is at 0.6
    // and clears it.
    EXPECT_TRUE(Physics::CheckBox(Vector3(0, 0.9f, 0), Vector3(0.5f)));
    EXPECT_FALSE(Physics::CheckBox(Vector3(0, 1.1f, 0), Vector3(0.5f)));
    // The capsule lies along x at y = 1.2, so its underside is at 0.45 and dips into the top of
    // both boxes.
    EXPECT_TRUE(Physics::CheckCapsule(Vector3(0, 1.2f, 0), Vector3(3, 1.2f, 0), 0.75f));
    EXPECT_TRUE(Physics::OverlapSphere(Vector3(0, 5, 0), 1.0f).empty());
    EXPECT_TRUE(Physics::OverlapCapsule(Vector3(0, 0, 2), Vector3(3, 0, 2), 0.4f).empty());
}

TEST_F(QueryTest, DisabledAndDeactivatedCollidersAreNotHit) {
    BoxCollider* box = Box("Crate", Vector3(0, 0, 5), Vector3(1, 1, 1));
    // Neither the switches of the component nor that of the object is followed by a step, so each
    // must take effect on the very next query.
    box->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 100));
    box->SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 100));
    box->gameObject->SetActive(false);
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 100));
}

TEST_F(QueryTest, MeshColliderIsHitFromItsFrontOnly) {
    GameObject* go = At("Ground", Vector3(0, 0, 0));
    auto* mesh = go->AddComponent<MeshCollider>();
    FlatMesh(mesh, 1.0f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(1, 5, 1), Vector3(0, -1, 0), hit, 10));
    EXPECT_EQ(hit.collider.Get(), mesh);
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_GE(hit.triangleIndex, 0);
    // The same quad approached from below shows its back side, which does not count as a hit.
    EXPECT_FALSE(Physics::Raycast(Vector3(1, -5, 1), Vector3(0, 1, 0), hit, 10));

    go->transform->SetLocalScale(Vector3(2, 3, 2));  // the quad now spans 20 m at y = 3
    Step();
    // The point (8, 8) lies outside the unscaled quad, which ends at 5, and inside the scaled one,
    // which ends at 10. A hit therefore needs the new scale in the collision shape.
    ASSERT_TRUE(Physics::Raycast(Vector3(8, 5, 8), Vector3(0, -1, 0), hit, 10));
    EXPECT_NEAR(hit.point.y, 3.0f, 1e-4f);
}

TEST_F(QueryTest, BadMeshIsRefusedWithItsReason) {
    LogCapture log;
    auto* mesh = Make("Broken")->AddComponent<MeshCollider>();
    // Three vertices allow indices 0 to 2. The message gives both the bad index and its position
    // in the list.
    EXPECT_FALSE(mesh->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "MeshCollider on 'Broken': index 3 at position 2 is out of range (3 vertices)"));
    EXPECT_FALSE(mesh->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "MeshCollider on 'Broken': 2 indices is not a whole number of triangles"));
    // The point (0.2, 0.2) is inside the triangle the vertices describe, yet after two refusals
    // there must be nothing to hit.
    EXPECT_FALSE(Physics::Raycast(Vector3(0.2f, 1, 0.2f), Vector3(0, -1, 0), 5));
    // A good mesh afterwards works.
    EXPECT_TRUE(mesh->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1}));
    // The order 0, 2, 1 makes the triangle face up, toward the ray, so the same ray now finds it.
    EXPECT_TRUE(Physics::Raycast(Vector3(0.2f, 1, 0.2f), Vector3(0, -1, 0), 5));
}

TEST_F(QueryTest, InvalidCastArgumentsAreRefusedWithAnError) {
    LogCapture log;
    RaycastHit hit;
    EXPECT_FALSE(Physics::SphereCast(Vector3(0.0f), -1.0f, Vector3(0, 0, 1), hit, 10));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Physics.SphereCast: radius -1 must be above 0"));
    // A zero radius gives an empty list and a negative ray length gives no hit. The log text is
    // compared only for the sphere cast above.
    EXPECT_TRUE(Physics::OverlapSphere(Vector3(0.0f), 0.0f).empty());
    EXPECT_FALSE(Physics::Raycast(Vector3(0.0f), Vector3(0, 0, 1), -5.0f));
}
