// Delivery of trigger stays when one side has nobody to hear them, and the pair and
// contact tables behind the events as they grow and shrink.
#include "PhysicsFixture.h"
#include "engine/physics/PhysicsInternal.h"
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <random>

// Every allocation through operator new in this program is counted (malloc serves them all).
// (GCC takes the free in these replacements for a mismatch with the operator new they replace.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> g_news{0};
}
void* operator new(std::size_t n) {
    ++g_news;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
    ++g_news;
    const size_t align = static_cast<size_t>(a);
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace physics_test;

namespace {
using Lines = std::vector<std::string>;

// A behaviour that takes no contact hooks, as renderers are.
class Looks : public Behaviour {
public:
    Looks() { receivesContacts = false; }
};

class ContactDeliveryTest : public PhysicsTest {
public:
    using PhysicsTest::At;
    using PhysicsTest::Body;
    using PhysicsTest::Step;
    // A static trigger resting in a static wall that carries only looks: a pair whose wall
    // side has no behaviour to hear it, the shape of most of the tower's ladder rungs.
    void SetUp() override {
        PhysicsTest::SetUp();
        zone = Box("Zone", Vector3(0.0f), Vector3(2, 2, 2), true);
        wall = Box("Wall", Vector3(0, 0, 1.5f), Vector3(4, 4, 2));
        wall->gameObject->AddComponent<Looks>();
        Step(3);
        ASSERT_EQ(World()->ContactPairCount(), 1);
    }
    BoxCollider* zone = nullptr;
    BoxCollider* wall = nullptr;
};

// Counts its stays.
class StayCounter : public Behaviour {
public:
    int stays = 0;
    void OnTriggerStay(Collider*) override { ++stays; }
};

// Enables a disabled behaviour of another object from its own stay.
class EnableOnStay : public Behaviour {
public:
    Behaviour* target = nullptr;
    void OnTriggerStay(Collider*) override {
        if (target) target->SetEnabled(true);
    }
};
}  // namespace

TEST_F(ContactDeliveryTest, StaysReachAHearerThatArrivesLater) {
    struct Case {
        const char* name;
        // Gives the wall's side a log at once or after a step; returns it.
        std::function<ContactLog*(ContactDeliveryTest&)> arrive;
    };
    const Case cases[] = {
        {"log added", [](ContactDeliveryTest& t) { return t.wall->gameObject->AddComponent<ContactLog>(); }},
        {"disabled log enabled",
         [](ContactDeliveryTest& t) {
             auto* log = t.wall->gameObject->AddComponent<ContactLog>();
             log->SetEnabled(false);
             t.Step(2);
             log->Take();
             log->SetEnabled(true);
             return log;
         }},
        {"object with a log reactivated",
         [](ContactDeliveryTest& t) {
             auto* log = t.wall->gameObject->AddComponent<ContactLog>();
             t.wall->gameObject->SetActive(false);
             t.Step(2);
             t.wall->gameObject->SetActive(true);
             t.Step();  // the pair enters again
             log->Take();
             return log;
         }},
        {"log on the trigger's side", [](ContactDeliveryTest& t) { return t.zone->gameObject->AddComponent<ContactLog>(); }},
        // No behaviour starts here: the wall's collider moves onto a body whose object
        // already had a log running.
        {"wall put under a body with a log",
         [](ContactDeliveryTest& t) {
             GameObject* holder = t.At("Holder", Vector3(0.0f));
             auto* log = holder->AddComponent<ContactLog>();
             t.Step(2);
             EXPECT_TRUE(log->lines.empty());
             t.wall->transform->SetParent(holder->transform, true);
             t.Body(log, true);
             return log;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ContactLog* log = c.arrive(*this);
        Step(2);
        const std::string other = log->gameObject == zone->gameObject ? "stay:Wall" : "stay:Zone";
        EXPECT_EQ(log->Take(), (Lines{other, other}));
    }
}

TEST_F(ContactDeliveryTest, ABehaviourStartedByAStayHearsTheOtherSideOfTheSameStay) {
    // The zone's collider was made first, so its side of the pair is told first.
    auto* enabler = zone->gameObject->AddComponent<EnableOnStay>();
    auto* log = wall->gameObject->AddComponent<ContactLog>();
    log->SetEnabled(false);
    enabler->target = log;
    Step();
    EXPECT_EQ(log->Take(), Lines{"stay:Zone"});
}

TEST_F(ContactDeliveryTest, ManyPairsEnterAndLeaveOnceEach) {
    // Enough pairs to outgrow the tables several times, ended in a scattered order.
    constexpr int kBalls = 700;
    auto* log = zone->gameObject->AddComponent<ContactLog>();
    std::vector<SphereCollider*> balls;
    for (int i = 0; i < kBalls; ++i) balls.push_back(Ball("B" + std::to_string(i), Vector3(0, 50.0f + i, 0), 0.05f));
    Step();
    // Into the zone on a grid, apart from each other.
    for (int i = 0; i < kBalls; ++i)
        balls[i]->transform->SetPosition(Vector3(-0.9f + 0.2f * (i % 10), -0.9f + 0.2f * (i / 10 % 10), -0.9f + 0.2f * (i / 100)));
    Step();
    EXPECT_EQ(World()->ContactPairCount(), kBalls + 1);
    EXPECT_EQ(log->Count("enter:B0"), 1);
    std::mt19937 rng(7);
    std::vector<int> order(kBalls);
    for (int i = 0; i < kBalls; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    // Out in four batches; those still in keep staying.
    for (int batch = 0; batch < 4; ++batch) {
        for (int k = batch * kBalls / 4; k < (batch + 1) * kBalls / 4; ++k)
            balls[order[k]]->transform->SetPosition(Vector3(0, 50.0f + order[k], 0));
        Step();
        EXPECT_EQ(World()->ContactPairCount(), 1 + kBalls - (batch + 1) * kBalls / 4);
    }
    for (int i = 0; i < kBalls; ++i) {
        const std::string name = "B" + std::to_string(i);
        ASSERT_EQ(log->Count("enter:" + name), 1) << name;
        ASSERT_EQ(log->Count("exit:" + name), 1) << name;
    }
    // The last batch stayed through the three steps before it left.
    EXPECT_EQ(log->Count("stay:B" + std::to_string(order.back())), 3);
}

TEST_F(ContactDeliveryTest, StepsInSteadyContactAllocateNothing) {
    // Stays heard and unheard, a resting body's collision pair and merged static floor.
    auto* counter = zone->gameObject->AddComponent<StayCounter>();
    for (int i = 0; i < 40; ++i)
        Ball("B" + std::to_string(i), Vector3(-0.8f + 0.4f * (i % 5), -0.8f + 0.4f * (i / 5 % 5), i < 25 ? 0.0f : 0.4f), 0.1f);
    Floor();
    Body(Box("Crate", Vector3(5, 0.5f, 5), Vector3(1, 1, 1)));
    Step(100);  // settled, every list grown
    const int pairs = World()->ContactPairCount();
    ASSERT_GE(pairs, 42);
    const int stays = counter->stays;
    const long before = g_news.load();
    for (int i = 0; i < 20; ++i) World()->PhysicsStep(kStep);
    EXPECT_EQ(g_news.load() - before, 0);
    EXPECT_EQ(counter->stays - stays, 20 * (pairs - 1));  // every pair but the crate's on the floor
    EXPECT_EQ(World()->ContactPairCount(), pairs);
}

TEST(PairTableTest, MatchesAMapThroughAddsAndRemovals) {
    PairTable table;
    std::map<uint64_t, uint64_t> model;  // key -> seenStep
    std::mt19937_64 rng(11);
    // Keys from a small range, so runs of neighbours form and removals shift them back.
    for (int op = 0; op < 20000; ++op) {
        const uint64_t key = (rng() % 900) << (rng() % 2 ? 32 : 0);
        if (table.Find(key)) {
            for (size_t i = 0; i < table.Size(); ++i)
                if (table[i].key == key) {
                    table.RemoveAt(i);
                    break;
                }
            model.erase(key);
        } else {
            PhysicsPair p;
            p.key = key;
            p.seenStep = static_cast<uint64_t>(op);
            table.Add(p);
            model[key] = p.seenStep;
        }
        if (op % 997 == 0 || op == 19999) {
            ASSERT_EQ(table.Size(), model.size());
            for (auto& [k, seen] : model) {
                const PhysicsPair* p = table.Find(k);
                ASSERT_TRUE(p) << k;
                ASSERT_EQ(p->seenStep, seen);
            }
        }
    }
}
