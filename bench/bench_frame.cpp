// Game logic plus physics per frame of the shipped course in play: every hazard and
// mechanic running, the autoplay bot climbing (its tick is not timed, nor is drawing).
// Goals: median at most 0.3 ms, 99th percentile at most 1 ms. The anchor is the same
// scene on raw Bullet with the same settings (the colliders as Bullet objects, the fixed
// 0.02 s step at 60 frames a second, the movers moved every step, the player's capsule
// walked), in the same program; the game benchmark prints its ratio to it.
#include "engine/physics/BulletSettings.h"
#include "GameBench.h"
#include "engine/core/Random.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

using namespace engine;

namespace {

// Times one course twice, first as bare Bullet objects and then as the full game, and samples the
// process's memory during play. RawBulletScene copies the colliders of a loaded session once and
// then moves the copy without reading the game again. Its benchmark leaves median and 99th
// percentile in two globals that the game benchmark divides by, so the raw one has to be
// registered and run first. The memory benchmarks drive a session frame by frame and read the
// resident size as they go.
constexpr int kFrames = 12000;  // 200 s of play
// In seconds. Zero means this run has no baseline, for example because a filter left the raw
// benchmark out, and the ratios are then not reported.
double g_rawMedian = 0, g_rawP99 = 0;

void Report(benchmark::State& state, const bench::FrameStats& s) {
    state.counters["median_ms"] = s.median * 1e3;
    state.counters["p99_ms"] = s.p99 * 1e3;
    state.counters["mean_ms"] = s.mean * 1e3;
    state.counters["max_ms"] = s.max * 1e3;
}

// The scene's colliders, rebuilt in a Bullet world of our settings and nothing else.
struct RawBulletScene {
    // Members are built in declaration order: the dispatcher reads the configuration in its
    // constructor and the world takes the four above it, so this order must stay.
    btDefaultCollisionConfiguration config{engine::physics::CollisionPools()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    struct Mover {
        btRigidBody* body;
        btTransform home;
    };
    std::vector<Mover> movers;
    std::vector<btRigidBody*> walkers;
    float accumulator = 0;
    int step = 0;
    int statics = 0;

    explicit RawBulletScene(Engine& e) {
        world.setGravity(btVector3(0, -9.81f, 0));
        // Bullet otherwise recomputes the bounds of every object in each step. With this off it
        // does so for active ones alone, which is why the static objects below are put to sleep.
        world.setForceUpdateAllAabbs(false);
        for (Collider* c : e.FindObjectsOfType<Collider>()) {
            if (!c->enabled()) continue;
            const Vector3 scale = c->transform->LossyScale();
            std::unique_ptr<btCollisionShape> shape;
            if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
                // btCapsuleShape wants the length between the centres of the two caps, not the
                // full height. At unit scale a capsule 1.8 high with radius 0.22 gives 1.8 - 0.44
                // = 1.36. The floor of zero turns one shorter than its caps into a sphere.
                shape = std::make_unique<btCapsuleShape>(cap->Radius() * std::abs(scale.x),
                                                         std::max(0.0f, cap->Height() * std::abs(scale.y) - 2 * cap->Radius()));
            } else {
                const Bounds b = c->LocalBounds(scale);
                // Half extents of at least 5 mm, so a flat collider still gets a box with some
                // thickness.
                const Vector3 h = glm::max(b.extents, Vector3(0.005f));
                shape = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
            }
            const Quaternion r = c->transform->Rotation();
            // The centre is an offset in the collider's own space, so it is scaled, then rotated,
            // and then added to the position.
            const Vector3 p = c->transform->Position() + r * (c->Center() * scale);
            const btTransform pose(btQuaternion(r.x, r.y, r.z, r.w), btVector3(p.x, p.y, p.z));
            Rigidbody* rb = c->AttachedRigidbody();
            // A trigger goes here even when it belongs to a moving body, and then stays where it
            // was at the time of the copy.
            if (!rb || c->IsTrigger()) {
                auto o = std::make_unique<btCollisionObject>();
                o->setCollisionShape(shape.get());
                o->setWorldTransform(pose);
                int flags = btCollisionObject::CF_STATIC_OBJECT;
                if (c->IsTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
                o->setCollisionFlags(flags);
                world.addCollisionObject(o.get());
                // Adding the object has already entered its bounds in the broadphase, and as it
                // does not move they need no refresh.
                o->setActivationState(ISLAND_SLEEPING);
                objects.push_back(std::move(o));
                ++statics;
            } else if (rb->IsKinematic()) {
                btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, shape.get());
                auto body = std::make_unique<btRigidBody>(ci);
                // Set before the body is added: zero mass makes a body static by default, and the
                // world would file it as such and put it to sleep. A sleeping mover would keep its
                // old bounds while its transform is set by hand.
                body->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
                body->forceActivationState(DISABLE_DEACTIVATION);
                body->setWorldTransform(pose);
                world.addRigidBody(body.get());
                movers.push_back({body.get(), pose});
                objects.push_back(std::move(body));
            } else {
                btVector3 inertia(0, 0, 0);
                // Bullet treats zero mass as immovable, so the floor keeps the body dynamic.
                const float mass = std::max(0.01f, rb->Mass());
                shape->calculateLocalInertia(mass, inertia);
                btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape.get(), inertia);
                auto body = std::make_unique<btRigidBody>(ci);
                body->setWorldTransform(pose);
                body->setAngularFactor(btVector3(0, 0, 0));
                body->setSleepingThresholds(0.1f, 0.1f);
                body->setFriction(1.0f);
                world.addRigidBody(body.get());
                walkers.push_back(body.get());
                objects.push_back(std::move(body));
            }
            shapes.push_back(std::move(shape));
        }
    }

    // One frame of 1/60 s: the fixed steps that fall in it, each moving the movers and
    // steering the walkers first.
    void Frame() {
        accumulator += bench::kFrameDt;
        // At 1/60 s a frame, the first frame takes no step and the next five take one each, which
        // brings the remainder back to about zero. The small tolerance lets the sixth frame's 0.02
        // count in spite of float rounding, instead of slipping to the frame after.
        while (accumulator + 1e-7f >= 0.02f) {
            const float t = step * 0.02f;
            for (size_t i = 0; i < movers.size(); ++i) {
                // The pose is computed from home and not from the last pose, so a mover does not
                // drift. The index as phase keeps the movers out of step with each other.
                btTransform p = movers[i].home;
                p.setOrigin(p.getOrigin() + btVector3(std::sin(t + i) * 1.5f, 0, 0));
                movers[i].body->setWorldTransform(p);
            }
            for (size_t i = 0; i < walkers.size(); ++i) {
                const btVector3 v = walkers[i]->getLinearVelocity();
                // The vertical speed is kept so that gravity and landing still act. The body is
                // woken afterwards because setting a velocity does not do that.
                walkers[i]->setLinearVelocity(btVector3(std::sin(t * 2.0f + i) * 3.0f, v.y(), std::cos(t * 1.3f) * 3.0f));
                walkers[i]->activate(true);
            }
            // Zero substeps makes Bullet run exactly one step of the given length and store no
            // time itself, so the accumulator alone decides how many steps a frame gets.
            world.stepSimulation(0.02f, 0, 0.02f);
            accumulator -= 0.02f;
            ++step;
        }
    }
};

void BM_RawBulletCourse(benchmark::State& state) {
    Random::SetSeed(1);
    bench::GameSession session;
    if (!session.Ok()) {
        state.SkipWithError("the game scene did not load");
        return;
    }
    for (int i = 0; i < 60; ++i) session.Frame();  // the player is spawned and standing
    RawBulletScene raw(session.Engine());
    // Untimed, so that contacts and Bullet's caches build up before measuring.
    for (int i = 0; i < 60; ++i) raw.Frame();
    std::vector<double> times;
    times.reserve(kFrames);
    for (auto _ : state) {
        const double t0 = bench::ThreadSeconds();
        raw.Frame();
        const double s = bench::ThreadSeconds() - t0;
        state.SetIterationTime(s);
        times.push_back(s);
    }
    const bench::FrameStats st = bench::Summarise(times);
    g_rawMedian = st.median;
    g_rawP99 = st.p99;
    Report(state, st);
    state.counters["static_objects"] = raw.statics;
    state.counters["movers"] = static_cast<double>(raw.movers.size());
    state.counters["walkers"] = static_cast<double>(raw.walkers.size());
}
// The fixed count gives 12,000 samples, so about 120 frames lie above the 99th percentile.
BENCHMARK(BM_RawBulletCourse)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

void BM_GameFrameClimbing(benchmark::State& state) {
    Random::SetSeed(1);
    bench::GameSession session;
    if (!session.Ok()) {
        state.SkipWithError("the game scene did not load");
        return;
    }
    const std::vector<double> times = bench::TimeFrames(state, session, kFrames);
    const bench::FrameStats st = bench::Summarise(times);
    Report(state, st);
    state.counters["climbs"] = session.Climbs();
    state.counters["milestone"] = session.Milestone();
    if (auto* w = PhysicsWorld::Current()) state.counters["colliders"] = w->ColliderCount();
    if (g_rawMedian > 0) {
        state.counters["x_raw_bullet_median"] = st.median / g_rawMedian;
        state.counters["x_raw_bullet_p99"] = g_rawP99 > 0 ? st.p99 / g_rawP99 : 0;
        std::printf("game frame median %.3f ms = %.2fx raw Bullet (%.3f ms); p99 %.3f ms\n", st.median * 1e3,
                    st.median / g_rawMedian, g_rawMedian * 1e3, st.p99 * 1e3);
    }
}
BENCHMARK(BM_GameFrameClimbing)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// Resident memory of this process in MB.
double ResidentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // A partly read line gives 0, the same result as a file that cannot be opened.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // The second field counts pages: 25,600 pages of 4,096 bytes give 100 MB.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Memory in play: resident size after 200 s of climbing (the whole engine, the game scene,
// the synthesised sounds; no GL context).
void BM_ResidentInPlay(benchmark::State& state) {
    Random::SetSeed(1);
    bench::GameSession session;
    if (!session.Ok()) {
        state.SkipWithError("the game scene did not load");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        session.Frame();
        if (state.iterations() % 600 == 0) peak = std::max(peak, ResidentMB());
    }
    state.counters["resident_mb"] = ResidentMB();
    // One more reading after the loop, so growth in the last frames counts.
    state.counters["peak_resident_mb"] = std::max(peak, ResidentMB());
}
BENCHMARK(BM_ResidentInPlay)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// The soak (scripts/soak_memory.sh): climb after climb, each from a fresh load of the game
// scene, for SKYCLIMB_SOAK_SECONDS of wall time, with the resident size every 10 s.
void BM_SoakMemory(benchmark::State& state) {
    const char* env = std::getenv("SKYCLIMB_SOAK_SECONDS");
    // atof gives 0 for text that is not a number, so such a value skips the run just as an unset
    // one does.
    const double seconds = env ? std::atof(env) : 0;
    if (seconds <= 0) {
        state.SkipWithError("set SKYCLIMB_SOAK_SECONDS");
        return;
    }
    Random::SetSeed(1);
    bench::GameSession session;
    if (!session.Ok()) {
        state.SkipWithError("the game scene did not load");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    // Due at once, so the first frame already prints a line.
    auto next = start;
    double first = 0, last = 0, peak = 0;
    long frames = 0;
    for (auto _ : state) {
        for (;;) {
            session.Frame();
            ++frames;
            const auto now = std::chrono::steady_clock::now();
            // The end test sits below this line, so a run stops only at a report: 65 s asked for
            // ends near 70 s.
            if (now < next) continue;
            next = now + std::chrono::seconds(10);
            const double elapsed = std::chrono::duration<double>(now - start).count();
            last = ResidentMB();
            // A run shorter than a minute leaves this at 0.
            if (first == 0 && elapsed >= 60) first = last;  // after a minute: caches and pools have grown
            peak = std::max(peak, last);
            std::printf("soak %7.0f s  frames %9ld  climbs %5d  resident %.1f MB\n", elapsed, frames, session.Climbs(), last);
            std::fflush(stdout);
            if (elapsed >= seconds) break;
        }
    }
    state.counters["resident_after_1min_mb"] = first;
    state.counters["resident_end_mb"] = last;
    state.counters["resident_peak_mb"] = peak;
    state.counters["climbs"] = session.Climbs();
    // Game time, not wall time: 216,000 frames of 1/60 s are one hour.
    state.counters["game_hours"] = frames * bench::kFrameDt / 3600.0;
}
// One iteration holds the whole run, as the inner loop ends by the clock and not by a frame count.
BENCHMARK(BM_SoakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
