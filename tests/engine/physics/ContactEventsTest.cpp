// Trigger enter / stay / exit and collision enter, from the diff of touching pairs, and
// the exits owed when a collider goes away.
#include "PhysicsFixture.h"

using namespace physics_test;

namespace {
class ContactEventsTest : public PhysicsTest {
public:
    // A 4 m trigger cube at the origin with a log, and a kinematic ball with a log.
    void SetUp() override {
        PhysicsTest::SetUp();
        MakePair();
    }
    void MakePair() {
        zone = Box("Zone", Vector3(0.0f), Vector3(4, 4, 4), true);
        zoneLog = zone->gameObject->AddComponent<ContactLog>();
        ball = Ball("Ball", Vector3(0, 0, -6), 0.5f);
        Body(ball, true);
        ballLog = ball->gameObject->AddComponent<ContactLog>();
    }
    void MoveBall(float z) { ball->GetComponent<Rigidbody>()->MovePosition(Vector3(0, 0, z)); }

    BoxCollider* zone = nullptr;
    SphereCollider* ball = nullptr;
    ContactLog* zoneLog = nullptr;
    ContactLog* ballLog = nullptr;
};
using Lines = std::vector<std::string>;
}  // namespace

TEST_F(ContactEventsTest, EnterOnceStayEveryStepExitOnceOnBothSides) {
    Step();
    EXPECT_TRUE(zoneLog->Take().empty());
    MoveBall(-2.51f);  // a centimetre short of the face: not yet in
    Step();
    EXPECT_TRUE(zoneLog->Take().empty());
    MoveBall(0);
    Step();
    EXPECT_EQ(zoneLog->Take(), Lines{"enter:Ball"});
    EXPECT_EQ(ballLog->Take(), Lines{"enter:Zone"});
    Step(3);
    EXPECT_EQ(zoneLog->Take(), (Lines{"stay:Ball", "stay:Ball", "stay:Ball"}));
    EXPECT_EQ(ballLog->Count("stay:Zone"), 3);
    ballLog->Take();
    MoveBall(6);
    Step();
    EXPECT_EQ(zoneLog->Take(), Lines{"exit:Ball"});
    EXPECT_EQ(ballLog->Take(), Lines{"exit:Zone"});
    Step(3);
    EXPECT_TRUE(zoneLog->lines.empty());
}

TEST_F(ContactEventsTest, StaticColliderMovedByItsTransformReportsToo) {
    Object::DestroyImmediate(ball->GetComponent<Rigidbody>());
    Step();
    ball->transform->SetPosition(Vector3(0, 1, 0));
    Step(2);
    EXPECT_EQ(zoneLog->Take(), (Lines{"enter:Ball", "stay:Ball"}));
    ball->transform->SetPosition(Vector3(0, 10, 0));
    Step();
    EXPECT_EQ(zoneLog->Take(), Lines{"exit:Ball"});
}

TEST_F(ContactEventsTest, ExitsAreOwedWhenAColliderGoesAway) {
    struct Case {
        const char* name;
        std::function<void(ContactEventsTest&)> remove;
        Lines zoneHears, ballHears;
    };
    const Case cases[] = {
        {"ball collider disabled", [](ContactEventsTest& t) { t.ball->SetEnabled(false); }, {"exit:Ball"}, {"exit:Zone"}},
        {"ball deactivated", [](ContactEventsTest& t) { t.ball->gameObject->SetActive(false); }, {"exit:Ball"}, {}},
        // A destroy lands at the end of the frame, after that frame's step.
        {"ball destroyed", [](ContactEventsTest& t) { Object::Destroy(t.ball->gameObject); }, {"stay:Ball", "exit:Ball"}, {}},
        {"trigger disabled", [](ContactEventsTest& t) { t.zone->SetEnabled(false); }, {"exit:Ball"}, {"exit:Zone"}},
        {"trigger deactivated", [](ContactEventsTest& t) { t.zone->gameObject->SetActive(false); }, {}, {"exit:Zone"}},
        {"trigger destroyed", [](ContactEventsTest& t) { Object::Destroy(t.zone->gameObject); }, {}, {"stay:Zone", "exit:Zone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveBall(0);
        Step(2);
        ASSERT_EQ(zoneLog->Take(), (Lines{"enter:Ball", "stay:Ball"}));
        ballLog->Take();
        Ref<ContactLog> zl(zoneLog), bl(ballLog);
        Ref<BoxCollider> zr(zone);
        Ref<SphereCollider> br(ball);
        c.remove(*this);
        Step(2);
        EXPECT_EQ(zl ? zl->Take() : Lines{}, c.zoneHears);
        EXPECT_EQ(bl ? bl->Take() : Lines{}, c.ballHears);
        EXPECT_EQ(World()->ContactPairCount(), 0);

        // Fresh pair for the next case.
        if (zr) Object::DestroyImmediate(zr->gameObject);
        if (br) Object::DestroyImmediate(br->gameObject);
        MakePair();
    }
}

TEST_F(ContactEventsTest, ReenablingInsideEntersAgain) {
    MoveBall(0);
    Step(2);
    zoneLog->Take();
    zone->SetEnabled(false);
    EXPECT_EQ(zoneLog->Take(), Lines{"exit:Ball"});  // at once, while the ball still exists
    zone->SetEnabled(true);
    Step();
    EXPECT_EQ(zoneLog->Take(), Lines{"enter:Ball"});
}

TEST_F(ContactEventsTest, ReshapingABodyInsideATriggerKeepsThePair) {
    // A frozen character's capsule centre is moved while it stands in a checkpoint.
    Floor();
    GameObject* player = At("Player", Vector3(0, -2, 0));
    auto* cap = player->AddComponent<CapsuleCollider>();
    cap->SetCenter(Vector3(0, 0.9f, 0));
    cap->SetRadius(0.3f);
    cap->SetHeight(1.8f);
    Body(cap)->SetConstraints(RigidbodyConstraints::FreezeAll);
    Step(2);
    EXPECT_EQ(zoneLog->Count("enter:Player"), 1);
    zoneLog->Take();
    cap->SetCenter(Vector3(0, 0.5f, 0));
    player->GetComponent<Rigidbody>()->SetMass(80);
    Step(3);
    EXPECT_EQ(zoneLog->Count("stay:Player"), 3);
    EXPECT_EQ(zoneLog->Count("exit:Player") + zoneLog->Count("enter:Player"), 0);
}

TEST_F(ContactEventsTest, TriggersIgnoreEachOtherButSeeStaticColliders) {
    Box("OtherZone", Vector3(1, 0, 0), Vector3(2, 2, 2), true);
    Box("Pillar", Vector3(-1, 0, 0), Vector3(0.5f, 6, 0.5f));
    Step(2);
    EXPECT_EQ(zoneLog->Take(), (Lines{"enter:Pillar", "stay:Pillar"}));
}

TEST_F(ContactEventsTest, BodyObjectHearsItsChildTriggers) {
    GameObject* cart = At("Cart", Vector3(0, 0, -6));
    auto* rb = cart->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    auto* cartLog = cart->AddComponent<ContactLog>();
    GameObject* sensor = At("Sensor", Vector3(0, 0, -6));
    sensor->transform->SetParent(cart->transform);
    auto* sensorBox = sensor->AddComponent<BoxCollider>();
    sensorBox->SetIsTrigger(true);
    auto* sensorLog = sensor->AddComponent<ContactLog>();
    Box("Post", Vector3(0, 0, 5), Vector3(0.5f, 3, 0.5f));
    rb->MovePosition(Vector3(0, 0, 5));
    Step();
    EXPECT_EQ(sensorLog->Take(), Lines{"enter:Post"});
    EXPECT_EQ(cartLog->Take(), Lines{"enter:Post"});
    EXPECT_EQ(sensorBox->AttachedRigidbody(), rb);
    // The trigger follows its body.
    EXPECT_NEAR(sensorBox->GetBounds().center.z, 5.0f, 1e-4f);
}

TEST_F(ContactEventsTest, LayerChangeIsPickedUpBeforeTheNextStep) {
    MoveBall(0);
    Step(2);
    zoneLog->Take();
    const int water = LayerMask::NameToLayer("Water");
    LayerMask::IgnoreLayerCollision(0, water);
    Step();
    EXPECT_EQ(zoneLog->Take(), Lines{"stay:Ball"});  // both still on Default
    ball->gameObject->SetLayer(water);
    Step();
    EXPECT_EQ(zoneLog->Take(), Lines{"exit:Ball"});
    LayerMask::IgnoreLayerCollision(0, water, false);
    Step();
    EXPECT_EQ(zoneLog->Take(), Lines{"enter:Ball"});
}

TEST_F(ContactEventsTest, CollisionEnterOnceWithContactsAndRelativeVelocity) {
    BoxCollider* floor = Floor();
    auto* floorLog = floor->gameObject->AddComponent<ContactLog>();
    SphereCollider* drop = Ball("Drop", Vector3(3, 2, 3), 0.5f);
    Rigidbody* rb = Body(drop);
    auto* dropLog = drop->gameObject->AddComponent<ContactLog>();
    Step(100);
    EXPECT_EQ(dropLog->Count("hit:Floor"), 1);
    EXPECT_EQ(floorLog->Count("hit:Drop"), 1);
    ASSERT_EQ(dropLog->collisions.size(), 1u);
    const Collision& hit = dropLog->collisions[0];
    EXPECT_EQ(hit.collider.Get(), floor);
    EXPECT_FALSE(hit.rigidbody);
    ASSERT_GT(hit.ContactCount(), 0);
    EXPECT_NEAR(hit.GetContact(0).normal.y, 1.0f, 1e-3f);  // from the floor towards the ball
    EXPECT_NEAR(hit.GetContact(0).point.y, 0.0f, 0.05f);
    EXPECT_NEAR(hit.relativeVelocity.y, std::sqrt(2 * 9.81f * 1.5f), 0.4f);
    const Collision& other = floorLog->collisions[0];
    EXPECT_EQ(other.rigidbody.Get(), rb);
    EXPECT_NEAR(other.GetContact(0).normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(other.relativeVelocity.y, -hit.relativeVelocity.y, 1e-4f);
    // Kinematic and static colliders never "collide" with each other.
    EXPECT_EQ(ballLog->Count("hit:Floor"), 0);
}

TEST_F(ContactEventsTest, IgnoredLayerPairsPassThroughEachOther) {
    BoxCollider* floor = Floor();
    floor->gameObject->SetLayer(LayerMask::NameToLayer("Ground"));
    SphereCollider* a = Ball("A", Vector3(0, 2, 10), 0.5f);
    SphereCollider* b = Ball("B", Vector3(2, 2, 10), 0.5f);
    Body(a);
    Body(b);
    b->gameObject->SetLayer(LayerMask::NameToLayer("Player"));
    LayerMask::IgnoreLayerCollision(LayerMask::NameToLayer("Player"), LayerMask::NameToLayer("Ground"));
    EXPECT_TRUE(LayerMask::GetIgnoreLayerCollision(LayerMask::NameToLayer("Ground"), LayerMask::NameToLayer("Player")));
    Step(50);
    EXPECT_NEAR(a->transform->Position().y, 0.5f, 0.02f);  // rests on the floor
    EXPECT_LT(b->transform->Position().y, -2.0f);         // fell through it
}

// A body walked through a thin trigger turned across its way, and stopped just past it but
// still within the box round the turned trigger: the trigger hears it leave and no more.
// (Its contact point from inside the box, kept, read as ever deeper as the body walked out,
// and the trigger went on hearing the body: a fire grate burned a player standing past it.)
TEST_F(ContactEventsTest, ABodyWalkedOutOfATurnedTriggerLeavesIt) {
    BoxCollider* grate = Box("Grate", Vector3(20, 1, 0), Vector3(2.9f, 2, 1.4f), true);
    grate->transform->SetRotation(math::Euler(0, 58, 0));
    auto* grateLog = grate->gameObject->AddComponent<ContactLog>();
    GameObject* walker = At("Walker", Vector3(0.0f));
    auto* capsule = walker->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.22f);
    capsule->SetHeight(1.8f);
    Rigidbody* rb = Body(capsule, true);
    const Vector3 across = grate->transform->Forward();  // the grate's thin way
    const Vector3 centre(20, 0.95f, 0);
    for (float s = -2.5f; s <= 1.9f; s += 0.09f) {
        rb->MovePosition(centre + across * s);
        Step();
    }
    Step(5);
    const Lines lines = grateLog->Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "enter:Walker");
    EXPECT_EQ(lines.back(), "exit:Walker") << "still heard " << lines.size() << " times";
    Step(20);
    EXPECT_TRUE(grateLog->lines.empty()) << grateLog->lines.size() << " stays after it left";
}
