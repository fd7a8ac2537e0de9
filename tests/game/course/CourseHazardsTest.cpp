// The hazards of the shipped course: each kind stands on the route between the milestones
// it belongs to, carries its damage and its look, kills in its danger zone and spares a
// player waiting beside it; the ball toss beside the start; milestone 2 is the clue.
#include "support/ShippedScene.h"
#include "engine/audio/AudioSource.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/Resources.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ObjectDamage.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/mechanics/DamageHandler.h"
#include "game/mechanics/FallingObject.h"
#include "game/mechanics/FireTrigger.h"
#include "game/mechanics/HammerDamageController.h"
#include "game/mechanics/LeverPull.h"
#include "game/mechanics/PlayerPipeRaycast.h"
#include "game/mechanics/ParticleHurdleController.h"
#include "game/mechanics/Projectile.h"
#include "game/mechanics/SpikeControls.h"
#include <cmath>
#include <functional>
#include <set>

using namespace engine;
using namespace game;

namespace {

class CourseHazardsTest : public ShippedSceneTest {
protected:
    void SetUp() override {
        ShippedSceneTest::SetUp();
        if (HasFatalFailure()) return;
        Physics::SyncTransforms();
    }

    // Play started at milestone m's spawn point: the character, or null when there is none.
    ThirdPersonController* PlayFrom(int m) {
        Prefs::SetInt("IsFirstTime", 1);
        SaveManager::SetMilestone(m);
        gc->StartGame();
        Run(0.5f);
        return gc->currentController.Get();
    }
    // The hazard's own object: the child of "Hazards" that holds the component.
    static Transform* HazardRoot(const Component* c) {
        Transform* t = c->transform;
        while (t->Parent() && t->Parent()->gameObject->name != "Hazards") t = t->Parent();
        return t->Parent() ? t : nullptr;
    }
    // The course platform the hazard stands on.
    static GameObject* Host(const Transform* root) {
        RaycastHit hit;
        const Vector3 from = root->Position() - root->Forward() * 0.3f + Vector3(0, 2.5f, 0);
        if (!Physics::Raycast(from, Vector3(0, -1, 0), hit, 6.0f)) return nullptr;
        GameObject* go = hit.collider->gameObject;
        const Transform* p = go->transform->Parent();
        return p && p->gameObject->name == "Course" ? go : nullptr;
    }
    static float Top(const GameObject* piece) {
        return piece->transform->Position().y + piece->transform->LocalScale().y / 2;
    }
    // The milestone whose stretch a height belongs to: i when milestone i <= y < milestone i + 1.
    int StretchOf(float y) const {
        int stretch = -1;
        for (size_t i = 0; i < gc->milestones.size(); ++i)
            if (gc->milestones[i]->Position().y <= y + 0.01f) stretch = static_cast<int>(i);
        return stretch;
    }
    // Enabled, deadly, and its filters let the player through.
    static void ExpectKills(const ObjectDamage* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->enabled());
        EXPECT_GE(d->damage.damageValue, 100.0f);
        GameObject* player = Resources::Load("Player");
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(d->PassesFilters(player)) << "does not hit the player";
    }
    static bool HasTrigger(const GameObject* go) {
        for (Collider* c : go->GetComponents<Collider>())
            if (c->IsTrigger()) return true;
        return false;
    }
    // Every renderer of the hazard draws with a material of its own.
    static void ExpectDressed(const Transform* root) {
        const auto renderers = root->gameObject->GetComponentsInChildren<Renderer>(true);
        EXPECT_GE(renderers.size(), 3u) << root->gameObject->name;
        for (Renderer* r : renderers) {
            ASSERT_FALSE(r->materials.empty()) << r->gameObject->name;
            for (auto& m : r->materials) EXPECT_TRUE(m) << r->gameObject->name;
        }
    }

};

TEST_F(CourseHazardsTest, EveryKindStandsOnTheRouteBetweenItsMilestones) {
    struct Kind {
        const char* name;
        std::function<std::vector<Component*>()> find;
        std::set<int> stretches;  // each between milestone `stretch` and the next, one or more there
    };
    auto all = [this](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return [this] {
            std::vector<Component*> out;
            for (T* t : engine->FindObjectsOfType<T>()) out.push_back(t);
            return out;
        };
    };
    const Kind kinds[] = {
        // The tower's stretches (assets/data/tower.txt): each kind comes back further up.
        {"spikes", all(static_cast<SpikeControls*>(nullptr)), {0, 3, 6, 9}},
        {"steam hurdle", all(static_cast<ParticleHurdleController*>(nullptr)), {0, 4, 7}},
        {"hammer", all(static_cast<HammerDamageController*>(nullptr)), {1, 4, 7, 9}},
        {"falling block", all(static_cast<FallingObject*>(nullptr)), {1, 6}},
        {"fire", all(static_cast<FireTrigger*>(nullptr)), {2, 5, 8}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::vector<Component*> found = k.find();
        ASSERT_FALSE(found.empty());
        std::set<int> seen;
        for (Component* c : found) {
            Transform* root = HazardRoot(c);
            ASSERT_NE(root, nullptr) << "not among the course's hazards";
            GameObject* host = Host(root);
            ASSERT_NE(host, nullptr) << "not standing on a course platform";
            EXPECT_NEAR(root->Position().y, Top(host), 0.01f) << "not on " << host->name << "'s top";
            EXPECT_TRUE(k.stretches.count(StretchOf(Top(host)))) << "on " << host->name << " in stretch "
                                                                 << StretchOf(Top(host));
            seen.insert(StretchOf(Top(host)));
            ExpectDressed(root);
        }
        EXPECT_EQ(seen, k.stretches);
    }
}

TEST_F(CourseHazardsTest, EachHazardCarriesItsDamageAndItsEffects) {
    for (SpikeControls* s : engine->FindObjectsOfType<SpikeControls>()) {
        SCOPED_TRACE(s->gameObject->name);
        ExpectKills(s->GetComponent<ObjectDamage>());
        EXPECT_NE(s->GetComponent<DamageHandler>(), nullptr) << "the spike death is never finished";
        EXPECT_TRUE(HasTrigger(s->gameObject));
        ASSERT_TRUE(s->audio);
        EXPECT_TRUE(s->audio->clip) << "no warning sound";
        EXPECT_GT(glm::length(s->pointToAnimateStart - s->transform->LocalPosition()), 0.5f) << "does not move";
    }
    for (HammerDamageController* h : engine->FindObjectsOfType<HammerDamageController>()) {
        SCOPED_TRACE(h->gameObject->name);
        ExpectKills(h->GetComponent<ObjectDamage>());
        EXPECT_TRUE(HasTrigger(h->gameObject));
        ASSERT_TRUE(h->audioSource);
        EXPECT_TRUE(h->audioSource->clip);
        ASSERT_TRUE(h->dustParticle);
        EXPECT_FALSE(h->dustParticle->main.playOnAwake);
        // Swings a quarter turn across its platform.
        EXPECT_NEAR(math::Angle(h->transform->Rotation(), math::Euler(h->targetRotation)), 90.0f, 0.5f);
    }
    for (ParticleHurdleController* p : engine->FindObjectsOfType<ParticleHurdleController>()) {
        SCOPED_TRACE(p->gameObject->name);
        ASSERT_FALSE(p->hurdleParticles.empty());
        for (auto& ps : p->hurdleParticles) {
            ASSERT_TRUE(ps);
            EXPECT_FALSE(ps->main.playOnAwake);
            EXPECT_FALSE(ps->main.loop);
        }
        EXPECT_NEAR(p->hurdleParticles[0]->main.duration + p->hurdleParticles[0]->main.startLifetime.Max(), 3.5f, 1e-4f);
        ASSERT_TRUE(p->triggerDetection);
        EXPECT_TRUE(p->triggerDetection->IsTrigger());
        EXPECT_FALSE(p->triggerDetection->enabled()) << "armed before the first burst";
        ExpectKills(p->triggerDetection->GetComponent<ObjectDamage>());
        ASSERT_TRUE(p->audio);
        EXPECT_TRUE(p->audio->clip);
    }
    for (FireTrigger* f : engine->FindObjectsOfType<FireTrigger>()) {
        SCOPED_TRACE(f->gameObject->name);
        ASSERT_TRUE(f->Fire);
        EXPECT_TRUE(HasTrigger(f->gameObject));
        EXPECT_EQ(f->GetComponent<ObjectDamage>(), nullptr) << "fire kills by itself, also through the shield";
        EXPECT_FALSE(f->Fire->GetComponentsInChildren<ParticleSystem>(true).empty()) << "no flames";
    }
    for (FallingObject* f : engine->FindObjectsOfType<FallingObject>()) {
        SCOPED_TRACE(f->gameObject->name);
        ASSERT_TRUE(f->rb);
        EXPECT_TRUE(f->rb->IsKinematic());
        EXPECT_FALSE(f->rb->UseGravity());
        ObjectDamage* d = f->GetComponent<ObjectDamage>();
        ExpectKills(d);
        EXPECT_EQ(d->collisionMethod, DamageCollisionMethod::OnColliderEnter);
        bool zone = false;
        for (Collider* c : f->gameObject->GetComponentsInChildren<Collider>()) zone = zone || c->IsTrigger();
        EXPECT_TRUE(zone) << "nothing to touch";
        // It falls clear of the course, down to the ground.
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(f->transform->Position() - Vector3(0, 0.8f, 0), Vector3(0, -1, 0), hit, 400.0f));
        EXPECT_EQ(hit.collider->gameObject->name, "Ground");
        EXPECT_TRUE(f->IsActiveAndEnabled());
        // Falling objects and the lever's bridge are what a revive puts back.
        EXPECT_EQ(gc->OnPlayerRevived.Count(),
                  engine->FindObjectsOfType<FallingObject>().size() + engine->FindObjectsOfType<LeverPull>().size());
    }
}

TEST_F(CourseHazardsTest, TheClueMilestonesAndTheLast) {
    ASSERT_EQ(gc->milestones.size(), 11u);
    const std::set<size_t> clues = {2, 4, 6, 8, 9};
    for (size_t i = 0; i < gc->milestones.size(); ++i) {
        CheckPoint* cp = gc->milestones[i]->GetComponent<SaveCheckPointData>()->checkPointData.Get();
        ASSERT_NE(cp, nullptr);
        EXPECT_EQ(cp->IsClue, clues.count(i) > 0) << i;
    }
    CheckPoint* last = gc->milestones[10]->GetComponent<SaveCheckPointData>()->checkPointData.Get();
    EXPECT_TRUE(last->IsMilestone);
    EXPECT_EQ(last->MilestoneCount, 10);
}

TEST_F(CourseHazardsTest, TheBallTossesThrowIntoTheirBasketsBesideTheRoute) {
    auto tosses = engine->FindObjectsOfType<Projectile>();
    ASSERT_GE(tosses.size(), 2u);  // beside the start, and one more on the grass (assets/data/tower.txt)
    const Vector3 start = gc->spawnPointFirstTime->Position();
    float nearest = 1e9f;
    for (Projectile* p : tosses) {
        SCOPED_TRACE(p->gameObject->name);
        ASSERT_TRUE(p->startPosition && p->target);
        float speed, angle, time;
        ASSERT_TRUE(p->CurrentArc(speed, angle, time));
        EXPECT_NEAR(p->initialVelocity, speed, 0.01f * speed) << "the ball misses its basket";
        EXPECT_EQ(p->GetComponent<Collider>(), nullptr) << "the ball should not hit anyone";
        // Both ends stand on the ground, not over the course.
        for (Transform* end : {p->startPosition.Get(), p->target.Get()}) {
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(end->Position() + Vector3(0, 20, 0), Vector3(0, -1, 0), hit, 40.0f));
            EXPECT_EQ(hit.collider->gameObject->name, "Ground");
        }
        const Vector3 at = p->startPosition->Position();
        nearest = std::min(nearest, glm::length(Vector3(at.x - start.x, 0, at.z - start.z)));
    }
    // One stands beside the start, where play begins.
    EXPECT_LT(nearest, 12.0f);
}

// On each hazard's platform: a player waiting on the near side lives through whole
// cycles; one standing in the danger zone dies within one. Either way the revive point
// stays off the platform.
TEST_F(CourseHazardsTest, DangerZonesKillAndTheNearSideIsSafe) {
    struct Case {
        const char* platform;
        float across;  // where the danger is, across the platform
        bool safe;
    };
    const Case cases[] = {
        {"SpikeWalk", 0.0f, true},  {"SpikeWalk", 0.0f, false},  {"SteamWalk", 0.0f, true},
        {"SteamWalk", 0.0f, false}, {"HammerWalk", 0.85f, true}, {"HammerWalk", 0.85f, false},
        {"FireWalk", 0.0f, true},   {"FireWalk", 0.0f, false},
        // Their second instances, further up the tower.
        {"SpikeWalk2", 0.0f, true}, {"SpikeWalk2", 0.0f, false}, {"SteamWalk2", 0.0f, true},
        {"SteamWalk2", 0.0f, false}, {"HammerWalk2", 0.85f, true}, {"HammerWalk2", 0.85f, false},
        {"FireWalk2", 0.0f, true},  {"FireWalk2", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform << (c.safe ? ", waiting" : ", in the danger zone"));
        TearDown();
        SetUp();
        ASSERT_NE(PlayFrom(0), nullptr);
        GameObject* piece = engine->FindObject(c.platform);
        ASSERT_NE(piece, nullptr);
        const Transform* t = piece->transform;
        const float along = c.safe ? -(t->LocalScale().z / 2 - 1.0f) : 0.0f;
        const Vector3 at = t->Position() + Vector3(0, t->LocalScale().y / 2 + 0.02f, 0) + t->Forward() * along +
                           t->Right() * c.across;
        ThirdPersonController* cc = gc->currentController.Get();
        cc->GetRigidbody()->SetPosition(at);
        cc->GetRigidbody()->SetVelocity(Vector3(0.0f));
        Run(c.safe ? 12.0f : 6.0f);
        EXPECT_EQ(cc->isDead(), !c.safe);
        if (c.safe) {
            EXPECT_LT(glm::length(cc->transform->Position() - at), 0.3f) << "pushed off its spot";
        }
        // A revive bought now comes back off the hazard's platform, not into the danger again.
        auto* probe = cc->GetComponent<PlayerPipeRaycast>();
        ASSERT_NE(probe, nullptr);
        const Vector3 back = probe->GetLastPipePosition();
        const Bounds b = piece->GetComponent<Collider>()->GetBounds();
        EXPECT_FALSE(std::abs(back.x - b.center.x) <= b.extents.x && std::abs(back.z - b.center.z) <= b.extents.z)
            << "the revive point is on " << c.platform << " at " << back.x << " " << back.z;
        EXPECT_GT(back.y, 0.5f) << "the revive point is on the ground";
    }
}

// Stepping near the runway's edge sets the block over the gap off: it drops 3 s later,
// down to the ground, and a revive hangs it back for good.
TEST_F(CourseHazardsTest, TheBlockOverTheGapDropsOnceAndHangsAgainAfterARevive) {
    ASSERT_NE(PlayFrom(1), nullptr);
    auto* block = engine->FindObjectOfType<FallingObject>();
    ASSERT_NE(block, nullptr);
    const Vector3 hung = block->transform->Position();
    GameObject* wall = engine->FindObject("LadderWall");
    ASSERT_NE(wall, nullptr);
    const Transform* w = wall->transform;
    const Vector3 edge = w->Position() + Vector3(0, w->LocalScale().y / 2 + 0.02f, 0) +
                         w->Forward() * (w->LocalScale().z / 2 - 0.5f);
    Rigidbody* body = gc->currentController->GetRigidbody();
    body->SetPosition(edge);
    Run(0.5f);
    EXPECT_TRUE(block->Once) << "reaching the edge does not set it off";
    Run(2.3f);
    EXPECT_TRUE(block->rb->IsKinematic()) << "fell early";
    Run(0.4f);
    EXPECT_FALSE(block->rb->IsKinematic());
    Run(3.0f);
    EXPECT_LT(block->transform->Position().y, 2.0f) << "did not reach the ground";
    EXPECT_FALSE(gc->currentController->isDead()) << "it fell on a player waiting at the edge";

    gc->PlayerRevive(false);
    Frame();
    EXPECT_LT(glm::length(block->transform->Position() - hung), 1e-3f);
    EXPECT_TRUE(block->rb->IsKinematic());
    Run(5.0f);
    ASSERT_TRUE(gc->currentController);
    gc->currentController->GetRigidbody()->SetPosition(edge);
    Run(4.0f);
    EXPECT_LT(glm::length(block->transform->Position() - hung), 1e-3f) << "fell twice in one load";
}

}  // namespace

// Riding a moving platform or a lift cabin leaves the revive point where the player last
// stood on the course: the cabin or platform will not be there when the player comes back.
TEST_F(CourseHazardsTest, NoRevivePointOnAnythingThatMoves) {
    ASSERT_NE(PlayFrom(0), nullptr);
    ThirdPersonController* cc = gc->currentController.Get();
    auto* probe = cc->GetComponent<PlayerPipeRaycast>();
    ASSERT_NE(probe, nullptr);
    const Vector3 start = probe->GetLastPipePosition();
    for (const char* name : {"Mover_Ride3Landing", "Lift_LiftLanding2"}) {
        SCOPED_TRACE(name);
        GameObject* mover = engine->FindObject(name);
        ASSERT_NE(mover, nullptr);
        Collider* floor = mover->GetComponentInChildren<Collider>();
        ASSERT_NE(floor, nullptr);
        const Bounds b = floor->GetBounds();
        cc->GetRigidbody()->SetPosition(Vector3(b.center.x, b.Max().y + 0.02f, b.center.z));
        cc->GetRigidbody()->SetVelocity(Vector3(0.0f));
        Run(1.0f);
        EXPECT_FALSE(cc->isDead());
        EXPECT_EQ(probe->GetLastPipePosition(), start);
    }
}

// Run over a fire grate while it is out and stop just past it: when it lights again it does
// not burn the player standing beside it (it did: the grate went on hearing a player who had
// left it, and killed them there seconds later).
TEST_F(CourseHazardsTest, AFireSparesAPlayerWhoRanPastItWhileItWasOut) {
    ASSERT_NE(PlayFrom(8), nullptr);
    ThirdPersonController* cc = gc->currentController.Get();
    GameObject* grate = engine->FindObject("FireTrap3");
    ASSERT_NE(grate, nullptr);
    auto* fire = grate->GetComponent<FireTrigger>();
    ASSERT_NE(fire, nullptr);
    for (int i = 0; i < 200 && fire->IsFireActive; ++i) Run(0.05f);
    ASSERT_FALSE(fire->IsFireActive);
    // From the near side to 1.9 m past the grate's middle along its walk, at a run.
    const Transform* t = grate->transform;
    const Vector3 along = t->Forward();
    const Vector3 from = t->Position() - along * 2.2f + Vector3(0, 0.02f, 0);
    const Vector3 to = t->Position() + along * 1.9f;
    Rigidbody* rb = cc->GetRigidbody();
    rb->SetPosition(from);
    Run(0.2f);
    for (int i = 0; i < 200; ++i) {
        const Vector3 p = cc->transform->Position();
        if (glm::length(Vector3(to.x - p.x, 0, to.z - p.z)) < 0.2f) break;
        rb->SetVelocity(Vector3(along.x * 4.5f, rb->Velocity().y, along.z * 4.5f));
        Frame(1.0f / 50);
    }
    rb->SetVelocity(Vector3(0.0f));
    Run(FireTrigger::kPeriod + 1.0f);  // through the next burn
    EXPECT_FALSE(cc->isDead());
}
