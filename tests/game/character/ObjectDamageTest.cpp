// Contact damage of hazards: the layer and tag filters, one hit per entry, continuous
// damage while inside, collision contacts, and the enabled switch.
#include "CharacterFixture.h"
#include "engine/physics/SphereCollider.h"
#include "game/gameplay/character/ObjectDamage.h"

using namespace character_test;

namespace {
// Puts a victim with 100 health into contact with a hazard and reads the health left after some
// steps. Most tests use a trigger box and a kinematic ball, which stays where it is put and can be
// moved in and out at will. One test drops the ball onto a solid slab to get a real collision, and
// the last one runs the full player rig into a hazard. The hazard's damage record is filled in on
// a hit, so it is checked after the contact.
class ObjectDamageTest : public CharacterTest {
protected:
    // A hazard trigger around `at`.
    ObjectDamage* Hazard(const Vector3& at, float amount) {
        BoxCollider* box = Box("Hazard", at, Vector3(2, 2, 2), true);
        auto* d = box->gameObject->AddComponent<ObjectDamage>();
        d->damage.damageValue = amount;
        return d;
    }
    // Something with health that can be moved in and out (a kinematic ball).
    HealthController* Victim(const Vector3& at, const std::string& tag = "Player", int layer = kPlayerLayer) {
        GameObject* go = Make("Victim");
        go->tag = tag;
        go->SetLayer(layer);
        go->transform->SetPosition(at);
        go->AddComponent<SphereCollider>()->SetRadius(0.3f);
        go->AddComponent<Rigidbody>()->SetIsKinematic(true);
        auto* h = go->AddComponent<HealthController>();
        h->maxHealth = h->currentHealth = 100;
        return h;
    }
    // Moves the ball through its rigidbody and not its transform. The tests run steps after each
    // call before they read the health.
    static void MoveTo(HealthController* h, const Vector3& p) { h->GetComponent<Rigidbody>()->MovePosition(p); }
};
}  // namespace

// A mask that is set decides alone: a layer inside it is hit whatever the tag, and one outside it
// is spared even when its tag is listed. The tags count when the mask is 0, and with neither
// filter the victim is hit.
TEST_F(ObjectDamageTest, FiltersPassByLayerOrElseByTag) {
    struct Case {
        const char* name;
        int mask;
        std::vector<std::string> tags;
        const char* victimTag;
        int victimLayer;
        bool hit;
    };
    const int player = 1 << kPlayerLayer;
    const Case cases[] = {
        {"no filters", 0, {}, "Player", kPlayerLayer, true},
        {"tag listed", 0, {"Enemy", "Player"}, "Player", kPlayerLayer, true},
        {"tag not listed", 0, {"Enemy"}, "Player", kPlayerLayer, false},
        {"layer in mask, tag not listed", player, {"Enemy"}, "Untagged", kPlayerLayer, true},
        {"mask set, layer not in it", 1 << 0, {"Player"}, "Player", kPlayerLayer, false},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectDamage* d = Hazard(Vector3(x, 1, 0), 30);
        d->layerToCollide = c.mask;
        d->tags = c.tags;
        // Created inside the hazard, so the overlap at the start has to count as an entry.
        HealthController* h = Victim(Vector3(x, 1, 0), c.victimTag, c.victimLayer);
        Step(3);
        EXPECT_FLOAT_EQ(h->currentHealth, c.hit ? 70.0f : 100.0f);
        if (c.hit) {
            EXPECT_TRUE(d->damage.hitReaction);
            EXPECT_EQ(d->damage.sender.Get(), d->transform);
            EXPECT_EQ(d->damage.receiver.Get(), h->transform);
        }
        // The world is not reset between cases, so each pair stands 10 m from the last, well clear
        // of the 2 m boxes.
        x += 10;
    }
}

// The first entry takes 100 to 40. The second would give -20, but health stops at 0 and the death
// is reported once.
TEST_F(ObjectDamageTest, ATriggerHitsOncePerEntryAndKillsAtZero) {
    ObjectDamage* d = Hazard(Vector3(0, 1, 0), 60);
    HealthController* h = Victim(Vector3(5, 1, 0));
    int deaths = 0;
    h->onDead.AddListener([&](GameObject*) { ++deaths; });
    MoveTo(h, Vector3(0, 1, 0));
    Seconds(1.0f);
    EXPECT_FLOAT_EQ(h->currentHealth, 40.0f);  // staying inside does not hit again
    // A trigger hit has no contact point to report; the hazard's own position stands in for it.
    EXPECT_EQ(d->damage.hitPosition, d->transform->Position());
    MoveTo(h, Vector3(5, 1, 0));
    // These steps outside let the exit register; without it the return would not be a new entry.
    Step(2);
    MoveTo(h, Vector3(0, 1, 0));
    Step(2);
    EXPECT_FLOAT_EQ(h->currentHealth, 0.0f);
    EXPECT_TRUE(h->isDead());
    EXPECT_EQ(deaths, 1);
}

TEST_F(ObjectDamageTest, ContinuousDamageHitsEveryPeriodWhileInsideAndOnlyWhileEnabled) {
    ObjectDamage* d = Hazard(Vector3(0, 1, 0), 10);
    d->continuousDamage = true;
    d->damageFrequency = 0.5f;
    HealthController* h = Victim(Vector3(0, 1, 0));
    Step(2);  // entered: the first hit is immediate
    EXPECT_FLOAT_EQ(h->currentHealth, 90.0f);
    Seconds(1.0f);  // then at 0.5 s and 1.0 s
    EXPECT_FLOAT_EQ(h->currentHealth, 70.0f);

    d->SetEnabled(false);  // the shield: no damage at all
    // Three periods pass while disabled, so a hazard that kept hitting would have taken 30.
    Seconds(1.5f);
    EXPECT_FLOAT_EQ(h->currentHealth, 70.0f);
    d->SetEnabled(true);
    // Just over one period. The check asks only for some loss, as the exact moment of the next hit
    // after enabling is not fixed here.
    Seconds(0.6f);
    EXPECT_LT(h->currentHealth, 70.0f);

    // A target whose collider is switched off leaves the list.
    const float before = h->currentHealth;
    // The ball itself stays inside the box, so a target is dropped for its collider's state and
    // not for having moved away.
    h->GetComponent<SphereCollider>()->SetEnabled(false);
    Seconds(1.5f);
    EXPECT_FLOAT_EQ(h->currentHealth, before);
    EXPECT_TRUE(d->targets.empty());
}

TEST_F(ObjectDamageTest, ACollisionHitsAtTheFirstContactPoint) {
    // Solid, with its top at -0.5 + 0.5 = 0, which is the height expected for the contact point
    // below.
    BoxCollider* slab = Box("Slab", Vector3(0, -0.5f, 0), Vector3(4, 1, 4));
    auto* d = slab->gameObject->AddComponent<ObjectDamage>();
    d->collisionMethod = DamageCollisionMethod::OnColliderEnter;
    d->damage.damageValue = 25;
    HealthController* h = Victim(Vector3(0, 1, 0));
    h->GetComponent<Rigidbody>()->SetIsKinematic(false);  // falls onto the slab
    Seconds(1.5f);
    EXPECT_FLOAT_EQ(h->currentHealth, 75.0f);
    EXPECT_NEAR(d->damage.hitPosition.y, 0.0f, 0.05f);
}

TEST_F(ObjectDamageTest, ThePlayerCharacterLosesHealthFromAHazard) {
    Floor();
    Rig p = Player(Vector3(0, 0.02f, 0));
    p.cc->maxHealth = p.cc->currentHealth = 100;
    // Spans z = 2 to 4 in the runner's path. One entry costs 40, whether the character is still
    // inside at the end or has run through.
    ObjectDamage* d = Hazard(Vector3(0, 1, 3), 40);
    d->tags = {"Player"};
    Seconds(0.3f);
    Hold("Vertical", 1);
    Seconds(1.5f);
    EXPECT_FLOAT_EQ(p.cc->currentHealth, 60.0f);
}
