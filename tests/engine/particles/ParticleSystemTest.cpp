// Particle systems: play states and their timing, stop behaviours, children, emission,
// determinism, simulation space and collisions with the physics world.
#include "support/EngineFixture.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemManager.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSystem.h"
#include <algorithm>
#include <vector>

using namespace engine;

namespace {

// Fixture for the particle tests. MakeSystem builds a quiet system, each test switches on the
// parts it needs, and Frame or Run then steps the engine. With emission at 0, no loop and long
// lifetimes, the particle counts below follow from the test's own numbers.
class ParticleTest : public EngineTest {
protected:
    ParticleSystemManager* Manager() { return engine->GetSystem<ParticleSystemManager>(); }

    // A system that waits for Play, emits only what a test asks for and lives long.
    ParticleSystem* MakeSystem(const std::string& name = "Effect", GameObject* parent = nullptr) {
        GameObject* go = Make(name);
        // The second argument keeps the local transform, so the child moves into the parent's
        // space instead of holding its world position.
        if (parent) go->transform->SetParent(parent->transform, false);
        // Adding the component to an active object would start it with its default settings,
        // before playOnAwake could be switched off.
        go->SetActive(false);  // settings first, as a scene file gives them
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.loop = false;
        ps->main.duration = 1.0f;
        // Ten seconds outlasts the runs that count particles, so the live count equals the number
        // emitted unless a test sets a shorter life.
        ps->main.startLifetime = 10.0f;
        ps->main.startSpeed = 0.0f;
        ps->emission.rateOverTime = 0.0f;
        go->SetActive(true);
        return ps;
    }
    // The latest moment any live particle dies, as seen from `now`.
    static float LastDeath(const ParticleSystem* ps, float now) {
        // The result stays 0 when nothing is alive, so callers check the count first.
        float last = 0.0f;
        ps->ForEachParticle([&](const ParticleView& v) { last = std::max(last, now + v.RemainingLifetime()); });
        return last;
    }
};

// The test works out from the live particles when the last one will die. At every frame it then
// checks that the system plays until that moment and the end of its duration, and not beyond.
TEST_F(ParticleTest, BurstHurdlePlaysUntilItsLastParticleDiesAndNotAfter) {
    // The hurdle's system: 1.5 s, start lifetime between 0.5 and 2, bursts at the start
    // and just before the end; its armed time is duration + the longest lifetime.
    ParticleSystem* ps = MakeSystem("Hurdle");
    ps->main.duration = 1.5f;
    ps->main.startLifetime = MinMaxCurve(0.5f, 2.0f);
    // The second burst comes 0.05 s before the end of the cycle, so its particles decide how long
    // the system goes on.
    ps->emission.bursts = {ParticleBurst(0.0f, 25), ParticleBurst(1.45f, 25)};
    ps->randomSeed = 7;
    // A fixed seed gives the same lifetimes in each run of the test.
    ps->useAutoRandomSeed = false;
    EXPECT_FLOAT_EQ(ps->main.duration + ps->main.startLifetime.Max(), 3.5f);

    ps->Play();
    const float dt = 1.0f / 60.0f;
    float now = 0.0f, lastDeath = 0.0f;
    bool sawBothBursts = false;
    // Five seconds goes well past the latest possible end at 3.5 s, so the stopped state is
    // checked over many frames too.
    while (now < 5.0f) {
        Frame(dt);
        now += dt;
        // The maximum is kept between frames, so the time of the last death is still known once no
        // particle is left to ask.
        if (ps->ParticleCount() > 0) lastDeath = std::max(lastDeath, LastDeath(ps, now));
        // One burst gives 25, so a higher count means that particles of both bursts are alive
        // together.
        sawBothBursts = sawBothBursts || ps->ParticleCount() > 25;
        // The small margin covers the rounding error that builds up in the summed frame times.
        if (now < 1.5f - 1e-4f) {
            EXPECT_TRUE(ps->IsEmitting()) << now;
        }
        // Within a millisecond of the last death neither state is demanded, since rounding decides
        // on which frame it falls.
        if (now < lastDeath - 1e-3f) {
            ASSERT_TRUE(ps->IsPlaying()) << "stopped early at " << now;
            ASSERT_TRUE(ps->IsAlive());
        } else if (now > lastDeath + 1e-3f && now > 1.5f) {
            ASSERT_FALSE(ps->IsPlaying()) << "still playing at " << now << " after the last death at " << lastDeath;
            ASSERT_FALSE(ps->IsAlive());
            ASSERT_EQ(ps->ParticleCount(), 0);
        }
    }
    EXPECT_TRUE(sawBothBursts);
    // The second burst starts at 1.45 s and lives at least 0.5 s, so the last death comes after
    // 1.95 s. At the most it is 1.45 + 2 = 3.45 s, which is under the bound below.
    EXPECT_GT(lastDeath, 1.45f + 0.5f);
    EXPECT_LE(lastDeath, 3.5f + 1e-4f);
}

// Both ways of stopping end emission at once. They differ in whether the live particles vanish or
// finish their lives, and the system counts as playing for as long as any remain.
TEST_F(ParticleTest, StopBehaviours) {
    struct Case {
        ParticleSystemStopBehavior behavior;
        bool playingAfterStop;
    };
    const Case cases[] = {{ParticleSystemStopBehavior::StopEmittingAndClear, false},
                          {ParticleSystemStopBehavior::StopEmitting, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.behavior));
        ParticleSystem* ps = MakeSystem();
        // A looping system would not finish by itself, so the end seen below is due to Stop.
        ps->main.loop = true;
        ps->main.startLifetime = 1.0f;
        ps->emission.rateOverTime = 50.0f;
        ps->Play();
        Run(0.5f);
        ASSERT_GT(ps->ParticleCount(), 0);
        ps->Stop(true, c.behavior);
        EXPECT_FALSE(ps->IsEmitting());
        EXPECT_EQ(ps->IsPlaying(), c.playingAfterStop);
        EXPECT_EQ(ps->ParticleCount() > 0, c.playingAfterStop);
        // At 1.0 s the particles emitted just before the stop at 0.5 s are still within their
        // lifetime of 1 s.
        Run(0.5f);
        const int left = ps->ParticleCount();
        EXPECT_EQ(left > 0, c.playingAfterStop) << "particles live out only when not cleared";
        // At 1.6 s even the youngest, which die at about 1.5 s, are gone, and the system stops
        // playing without another call.
        Run(0.6f);
        EXPECT_FALSE(ps->IsPlaying());
        EXPECT_EQ(ps->ParticleCount(), 0);
        // The object stays in the scene, so it is switched off before the next case adds its own.
        ps->gameObject->SetActive(false);
    }
}

// Play, Stop and IsAlive take a flag for including the children. With it they reach the whole tree
// below the system, as the grandchild shows; without it they concern that one system.
TEST_F(ParticleTest, ChildrenPlayAndStopWithTheParent) {
    ParticleSystem* parent = MakeSystem("Parent");
    ParticleSystem* child = MakeSystem("Child", parent->gameObject);
    ParticleSystem* grandchild = MakeSystem("Grandchild", child->gameObject);
    for (ParticleSystem* ps : {parent, child, grandchild}) ps->emission.bursts = {ParticleBurst(0.0f, 3)};

    parent->Play();
    Frame();
    for (ParticleSystem* ps : {parent, child, grandchild}) {
        EXPECT_TRUE(ps->IsPlaying()) << ps->gameObject->name;
        EXPECT_EQ(ps->ParticleCount(), 3) << ps->gameObject->name;
    }
    parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    for (ParticleSystem* ps : {parent, child, grandchild}) {
        EXPECT_TRUE(ps->IsStopped()) << ps->gameObject->name;
        EXPECT_EQ(ps->ParticleCount(), 0);
    }
    EXPECT_FALSE(parent->IsAlive());

    // Both calls leave the children out, so the grandchild stays stopped although its own parent
    // plays.
    parent->Play(false);
    child->Play(false);
    EXPECT_TRUE(parent->IsPlaying());
    EXPECT_FALSE(grandchild->IsPlaying());
    parent->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_FALSE(parent->IsAlive(false));
    EXPECT_TRUE(parent->IsAlive(true)) << "a child still plays";
}

// Two systems with equal settings and seed must give identical particles, and another seed must
// give different ones. Cone directions, speeds and lifetimes are all random here, so each of them
// depends on the seed.
TEST_F(ParticleTest, SameSeedSameParticles) {
    auto make = [&](int seed) {
        ParticleSystem* ps = MakeSystem();
        ps->shape.shapeType = ParticleSystemShapeType::Cone;
        ps->main.startSpeed = MinMaxCurve(1.0f, 4.0f);
        ps->main.startLifetime = MinMaxCurve(1.0f, 3.0f);
        ps->main.gravityModifier = 1.0f;
        ps->emission.rateOverTime = 30.0f;
        ps->useAutoRandomSeed = false;
        ps->randomSeed = seed;
        ps->Play();
        return ps;
    };
    ParticleSystem* a = make(42);
    ParticleSystem* b = make(42);
    ParticleSystem* c = make(43);
    // At 0.8 s no particle has reached the shortest lifetime of 1 s, so the snapshots hold
    // everything emitted.
    Run(0.8f);
    auto snapshot = [](ParticleSystem* ps) {
        std::vector<float> out;
        ps->ForEachParticle([&](const ParticleView& v) {
            out.insert(out.end(), {v.position.x, v.position.y, v.position.z, v.lifetime});
        });
        return out;
    };
    const std::vector<float> first = snapshot(a);
    ASSERT_FALSE(first.empty());
    // The floats are compared exactly. That works because both systems go through the same frames
    // with the same time steps.
    EXPECT_EQ(first, snapshot(b));
    EXPECT_NE(first, snapshot(c));

    // A replay from stopped repeats the same particles.
    a->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    // Play after a full stop starts the random sequence again from the seed, and the same run time
    // as before leads to the same values.
    a->Play();
    Run(0.8f);
    EXPECT_EQ(snapshot(a), first);
}

TEST_F(ParticleTest, RateOverTimeEmitsItsCountAndStopsAtTheEndOfANonLoopingCycle) {
    ParticleSystem* ps = MakeSystem();
    ps->main.duration = 1.0f;
    ps->emission.rateOverTime = 12.0f;
    ps->Play();
    // 12 per second for 0.5 s gives 6.
    Run(0.5f, 1.0f / 60.0f);
    EXPECT_EQ(ps->ParticleCount(), 6);
    // The frame rate changes here and the run goes 0.5 s beyond the cycle, so neither coarser
    // steps nor the extra time may change the total.
    Run(1.0f, 1.0f / 30.0f);  // the cycle ends at 1 s: exactly 12, whatever the frame rate
    EXPECT_EQ(ps->ParticleCount(), 12);
    EXPECT_FALSE(ps->IsEmitting());
    // Emission has ended, but the particles live for 10 s and keep the system playing.
    EXPECT_TRUE(ps->IsPlaying());
    // The clock has run for 1.5 s, yet the playback time of a system that does not loop stops at
    // its duration.
    EXPECT_FLOAT_EQ(ps->PlaybackTime(), 1.0f);

    // Looping keeps emitting across cycles, and maxParticles caps the count.
    ParticleSystem* loop = MakeSystem();
    loop->main.loop = true;
    loop->main.maxParticles = 20;
    loop->emission.rateOverTime = 10.0f;
    loop->Play();
    // 1.55 s at 10 per second gives 15.5 and so 15 particles. Ending between two emissions keeps
    // rounding from changing the count.
    Run(1.55f);
    EXPECT_EQ(loop->ParticleCount(), 15);
    // At 2.55 s there would be 25, so the limit of 20 applies.
    Run(1.0f);
    EXPECT_EQ(loop->ParticleCount(), 20);
}

// A start delay, a pause and a time scale of 0 all hold emission back, and none of the time spent
// in them is made up for afterwards.
TEST_F(ParticleTest, StartDelayPauseAndTimeScaleHoldTheSimulation) {
    ParticleSystem* ps = MakeSystem();
    ps->main.startDelay = 0.5f;
    ps->emission.rateOverTime = 10.0f;
    ps->Play();
    Run(0.5f, 0.05f);
    EXPECT_EQ(ps->ParticleCount(), 0);
    // The delay has just run out, so this half second at 10 per second gives 5.
    Run(0.5f, 0.05f);
    EXPECT_EQ(ps->ParticleCount(), 5);
    ps->Pause();
    Run(0.5f);
    EXPECT_TRUE(ps->IsPaused());
    EXPECT_EQ(ps->ParticleCount(), 5);
    EXPECT_TRUE(ps->IsAlive());
    // Play after Pause goes on from where it was. A restart would go through the 0.5 s delay
    // again, and the last check would not find two more particles.
    ps->Play();  // resumes
    Time::SetTimeScale(0.0f);
    Run(0.5f);
    EXPECT_EQ(ps->ParticleCount(), 5);
    // The time scale is set through a static function, so it is put back to 1 for what runs later.
    Time::SetTimeScale(1.0f);
    // 0.2 s at 10 per second adds 2 to the 5 that were held.
    Run(0.2f, 0.05f);
    EXPECT_EQ(ps->ParticleCount(), 7);
}

// MakeSystem is not used here because it turns playOnAwake off, and the default is what this test
// is about.
TEST_F(ParticleTest, DeactivationClearsAndPlayOnAwakeRestarts) {
    GameObject* go = Make("Dust");
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->emission.bursts = {ParticleBurst(0.0f, 4)};
    ps->emission.rateOverTime = 0.0f;
    EXPECT_FALSE(ps->IsPlaying());
    go->SetActive(true);  // playOnAwake (the default)
    EXPECT_TRUE(ps->IsPlaying());
    Frame();
    EXPECT_EQ(ps->ParticleCount(), 4);
    // Switching the object off drops its particles at once instead of freezing them, so the 4
    // counted after it is switched on again are from a new burst.
    go->SetActive(false);
    EXPECT_FALSE(ps->IsAlive());
    EXPECT_EQ(ps->ParticleCount(), 0);
    go->SetActive(true);
    Frame();
    EXPECT_EQ(ps->ParticleCount(), 4);
}

TEST_F(ParticleTest, StopActionsRunWhenTheSystemFinishes) {
    ParticleSystem* cb = MakeSystem("Callback");
    ParticleSystem* off = MakeSystem("Disable");
    ParticleSystem* gone = MakeSystem("Destroy");
    cb->main.stopAction = ParticleSystemStopAction::Callback;
    off->main.stopAction = ParticleSystemStopAction::Disable;
    gone->main.stopAction = ParticleSystemStopAction::Destroy;
    int stopped = 0;
    cb->onSystemStopped.AddListener([&] { ++stopped; });
    // The reference turns empty when the object is destroyed, while the plain pointer would be
    // left pointing at nothing valid.
    Ref<GameObject> goneObj(gone->gameObject);
    for (ParticleSystem* ps : {cb, off, gone}) {
        ps->main.startLifetime = 0.3f;
        ps->emission.bursts = {ParticleBurst(0.0f, 2)};
        ps->Play();
    }
    // A system finishes when its emission time is over and its last particle is dead, whichever
    // comes later. At 0.9 s the cycle of 1 s is still open.
    Run(0.9f);  // particles dead at 0.3 s, but emission lasts 1 s
    EXPECT_EQ(stopped, 0);
    EXPECT_TRUE(cb->IsPlaying());
    // The total is now 1.1 s. The callback must have run once, not once for each frame after the
    // end.
    Run(0.2f);
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(off->gameObject->ActiveSelf());
    EXPECT_FALSE(goneObj);
}

// Both emitters move 10 units sideways halfway through. Local particles are carried along, while
// world particles keep the path they were given at birth.
TEST_F(ParticleTest, LocalParticlesMoveWithTheEmitterWorldOnesStay) {
    ParticleSystem* local = MakeSystem("Local");
    ParticleSystem* world = MakeSystem("World");
    world->main.simulationSpace = ParticleSystemSimulationSpace::World;
    for (ParticleSystem* ps : {local, world}) {
        ps->shape.enabled = false;  // from the origin along +Z
        ps->main.startSpeed = 1.0f;
        ps->emission.bursts = {ParticleBurst(0.0f, 1)};
        ps->Play();
    }
    Run(0.5f, 0.05f);
    for (ParticleSystem* ps : {local, world}) ps->transform->SetPosition(Vector3(10, 0, 0));
    Run(0.5f, 0.05f);
    // Each system has a single particle, so the last one visited is the one wanted. Its position
    // is in world space for both kinds, as the x of 10 for the local system shows.
    auto only = [](ParticleSystem* ps) {
        Vector3 p(0.0f);
        ps->ForEachParticle([&](const ParticleView& v) { p = v.position; });
        return p;
    };
    EXPECT_NEAR(only(local).x, 10.0f, 1e-4f);
    // One second at speed 1 along +Z gives 1, and moving the emitter does not change that.
    EXPECT_NEAR(only(local).z, 1.0f, 1e-4f);
    EXPECT_NEAR(only(world).x, 0.0f, 1e-4f);
    EXPECT_NEAR(only(world).z, 1.0f, 1e-4f);
}

// The one particle is read at half of its 2 s life, where the size and colour curves are both at
// their middle.
TEST_F(ParticleTest, GravitySizeAndColourOverLifetime) {
    ParticleSystem* ps = MakeSystem();
    ps->shape.enabled = false;
    ps->main.startLifetime = 2.0f;
    ps->main.gravityModifier = 1.0f;
    ps->main.startSize = 2.0f;
    ps->main.startColor = MinMaxColor(Color(1, 0.5f, 1, 1));
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.size = ParticleCurve::Linear(1.0f, 0.0f);
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color = ParticleGradient::Linear(Color(1, 1, 1, 1), Color(0, 1, 1, 0));
    ps->emission.bursts = {ParticleBurst(0.0f, 1)};
    ps->Play();
    Run(1.0f, 0.01f);
    ParticleView v;
    ps->ForEachParticle([&](const ParticleView& p) { v = p; });
    EXPECT_NEAR(v.age, 1.0f, 1e-3f);
    // Falling from rest for 1 s gives a height of -0.5 * 9.81 * 1 * 1 = -4.905 and a speed of
    // -9.81.
    EXPECT_NEAR(v.position.y, -0.5f * 9.81f, 1e-2f);
    EXPECT_NEAR(v.velocity.y, -9.81f, 1e-2f);
    // The curve scales the start value: a size of 2 times 0.5 gives 1.
    EXPECT_NEAR(v.size, 1.0f, 1e-2f);
    // Colours are multiplied as well. Red is 1 * 0.5, green is the start value 0.5 * 1, and alpha
    // is halfway between 1 and 0.
    EXPECT_NEAR(v.color.r, 0.5f, 1e-2f);
    EXPECT_NEAR(v.color.g, 0.5f, 1e-2f);
    EXPECT_NEAR(v.color.a, 0.5f, 1e-2f);
}

TEST_F(ParticleTest, LiveParticlesGoToTheRenderersDrawList) {
    // The quality level is global, so the old one is kept and put back at the end for later tests.
    const int quality = QualitySettings::Level();
    QualitySettings::SetLevel(1);
    ParticleSystem* a = MakeSystem("A");
    ParticleSystem* b = MakeSystem("B");
    MakeSystem("Idle");  // nothing alive: no batch
    auto spark = Texture2D::Solid(4, 4, Color::White());
    a->renderer.texture = Ref<Texture>(spark.get());
    a->renderer.blend = ParticleRenderBlend::Additive;
    a->gameObject->SetLayer(5);
    a->main.startSize = 0.25f;
    a->emission.bursts = {ParticleBurst(0.0f, 4)};
    b->emission.bursts = {ParticleBurst(0.0f, 2)};
    a->Play();
    b->Play();
    Frame();
    // The list is rebuilt in each frame and the reference is used again after later frames, so
    // each check below reads the newest contents.
    const ParticleDrawList& list = RenderSystem::Current()->Particles();
    // There is one batch for each system with live particles, and "Idle" has none.
    ASSERT_EQ(list.Batches().size(), 2u);
    const ParticleBatch& first = list.Batches()[0];
    EXPECT_EQ(first.texture, spark.get());
    EXPECT_EQ(first.blend, ParticleBlend::Additive);
    EXPECT_EQ(first.layer, 5);
    ASSERT_EQ(first.particles.size(), 4u);
    EXPECT_FLOAT_EQ(first.particles[0].size, 0.25f);
    EXPECT_EQ(list.Batches()[1].particles.size(), 2u);

    // The low quality level draws half of each system's particles; a hidden renderer none.
    QualitySettings::SetLevel(0);
    // B still has live particles, but its disabled renderer keeps them out of the list. Half of
    // A's 4 are left, which is the 2 expected below.
    b->renderer.enabled = false;
    Frame();
    ASSERT_EQ(list.Batches().size(), 1u);
    EXPECT_EQ(list.Batches()[0].particles.size(), 2u);
    QualitySettings::SetLevel(1);
    Frame();
    EXPECT_EQ(list.ParticleCount(), 4u) << "the list holds this frame's particles only";
    QualitySettings::SetLevel(quality);
}

// ---------------------------------------------------------------- collisions

// Records the particle-collision hook.
class HitRecorder : public Behaviour {
public:
    // One entry for each message, in order of arrival. The pointers are not owned.
    std::vector<GameObject*> hits;
    void OnParticleCollision(GameObject* other) override { hits.push_back(other); }
};

// Adds a floor that records its hits, and a maker of falling particles. The floor's top is at
// height 0 and the particles start at height 1, so the impact time and speed can be worked out by
// hand.
class ParticleCollisionTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // A floor whose top is the plane y = 0.
        ground = Make("Ground");
        // The mask test shuts out this layer by its number, so the two have to agree.
        ground->SetLayer(3);
        // The box is 1 unit high, so its centre lies half a unit below the top.
        ground->transform->SetPosition(Vector3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->SetSize(Vector3(20, 1, 20));
        groundHits = ground->AddComponent<HitRecorder>();
    }
    // Drops particles from 1 m with gravity onto the ground.
    ParticleSystem* MakeDropper(ParticleCollisionHitAction onHit) {
        ParticleSystem* ps = MakeSystem("Spray");
        ps->transform->SetPosition(Vector3(0, 1, 0));
        ps->shape.shapeType = ParticleSystemShapeType::Box;
        // The spawn box is flat, so all particles start at the same height, and it reaches 0.5 to
        // each side of the centre.
        ps->shape.boxSize = Vector3(1, 0, 1);
        ps->main.gravityModifier = 1.0f;
        ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
        ps->collision.enabled = true;
        ps->collision.onHit = onHit;
        ps->collision.bounce = 0.5f;
        ps->emission.bursts = {ParticleBurst(0.0f, 5)};
        return ps;
    }
    GameObject* ground = nullptr;
    HitRecorder* groundHits = nullptr;
};

// Each of the five particles should hit the floor once and die there. The hit is reported twice
// over: as an event with its point, and as a message to both objects, each of which is given the
// other.
TEST_F(ParticleCollisionTest, HitsReportPointsToBothObjectsAndKillParticles) {
    ParticleSystem* ps = MakeDropper(ParticleCollisionHitAction::Kill);
    auto* own = ps->gameObject->AddComponent<HitRecorder>();
    std::vector<ParticleCollisionEvent> events;
    int totalEvents = 0;
    ps->Play();
    // A fall of 1 m takes about 0.45 s.
    for (int i = 0; i < 40; ++i) {
        // 40 steps of 0.02 s make 0.8 s, which leaves ample time after the impact.
        Frame(0.02f);
        // The call replaces the contents of the vector with the hits of the latest step, so asking
        // once per frame and adding up counts each hit once.
        const int n = ps->GetCollisionEvents(ground, events);
        totalEvents += n;
        for (const ParticleCollisionEvent& e : events) {
            EXPECT_NEAR(e.intersection.y, 0.0f, 1e-3f);
            // The particles fall straight down, so they land within the width of the spawn box.
            EXPECT_LE(std::fabs(e.intersection.x), 0.5f);
            EXPECT_NEAR(glm::length(e.normal - Vector3(0, 1, 0)), 0.0f, 1e-3f);
            // The fall of 1 m ends at about sqrt(2 * 9.81) = 4.4 m/s, and the event gives this
            // speed from before the hit.
            EXPECT_LT(e.velocity.y, -3.0f);
            EXPECT_EQ(e.colliderObject.Get(), ground);
        }
    }
    EXPECT_EQ(totalEvents, 5);
    EXPECT_EQ(ps->ParticleCount(), 0) << "killed on impact";
    ASSERT_FALSE(groundHits->hits.empty());
    EXPECT_EQ(groundHits->hits.front(), ps->gameObject);
    ASSERT_FALSE(own->hits.empty());
    EXPECT_EQ(own->hits.front(), ground);
    EXPECT_EQ(own->hits.size(), groundHits->hits.size()) << "one message per hit object and step";
    // Events are those of the last step only.
    Frame(0.02f);
    EXPECT_EQ(ps->GetCollisionEvents(ground, events), 0);
}

TEST_F(ParticleCollisionTest, BounceReflectsAndMaskFilters) {
    ParticleSystem* bouncer = MakeDropper(ParticleCollisionHitAction::Bounce);
    bouncer->Play();
    // The impact comes at about 0.45 s. With a bounce of 0.5 the particles leave at about 2.2 m/s
    // and lose some 1.5 m/s by 0.6 s, so they are still rising when checked.
    Run(0.6f, 0.02f);
    EXPECT_EQ(bouncer->ParticleCount(), 5);
    bouncer->ForEachParticle([](const ParticleView& v) {
        EXPECT_GE(v.position.y, 0.0f);
    });
    float maxUp = -1e9f;
    bouncer->ForEachParticle([&](const ParticleView& v) { maxUp = std::max(maxUp, v.velocity.y); });
    EXPECT_GT(maxUp, 0.0f) << "moving up after the bounce";
    // The first system is switched off before the list is cleared, or its later bounces would be
    // taken for hits of the masked one.
    bouncer->gameObject->SetActive(false);

    groundHits->hits.clear();
    ParticleSystem* masked = MakeDropper(ParticleCollisionHitAction::Kill);
    // Every layer bit is set except the one for layer 3, the floor's.
    masked->collision.collidesWith = ~(1 << 3);
    masked->Play();
    Run(0.6f, 0.02f);
    EXPECT_TRUE(groundHits->hits.empty());
    EXPECT_EQ(masked->ParticleCount(), 5);
    // Without the floor they have fallen about 1.8 m from a height of 1, so they are below 0.
    masked->ForEachParticle([](const ParticleView& v) { EXPECT_LT(v.position.y, 0.0f); });
}

// The receiver stops and clears the system while that system is still delivering its collision
// messages, so the particles disappear in the middle of its own step. The step has to cope with
// this and not bring any of them back.
TEST_F(ParticleCollisionTest, ReceiverMayStopTheSystemDuringItsMessage) {
    ParticleSystem* ps = MakeDropper(ParticleCollisionHitAction::Bounce);
    struct Stopper : public Behaviour {
        ParticleSystem* ps = nullptr;
        void OnParticleCollision(GameObject*) override { ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear); }
    };
    // The pointer is set before Play, so it is in place by the time the first message arrives.
    ground->AddComponent<Stopper>()->ps = ps;
    ps->Play();
    Run(0.6f, 0.02f);
    EXPECT_TRUE(ps->IsStopped());
    EXPECT_EQ(ps->ParticleCount(), 0);
}

}  // namespace
