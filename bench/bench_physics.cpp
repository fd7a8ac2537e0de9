// Physics cost in a course-sized scene: 2 000 static boxes, 50 kinematic movers driven
// every step, 5 dynamic bodies steered like characters and 20 trigger volumes.
// Goals: one physics step at most 0.3 ms; a 50 m raycast at most 2 µs.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

using namespace engine;

namespace {

// Measures the engine's physics step and its ray and sphere queries on a tower built from ordinary
// game objects. CourseScene builds the tower, keeps pointers to the bodies that move, and runs 100
// steps before a benchmark gets it. The step benchmark goes on calling Step(), while the two query
// benchmarks do not step again, so they search a frozen scene and vary only the height of the
// cast.
constexpr float kDt = 0.02f;

struct CourseScene {
    std::unique_ptr<Engine> engine;
    PhysicsWorld* world = nullptr;
    std::vector<Rigidbody*> movers;
    // Shares its index with movers, so the two must be filled together.
    std::vector<Vector3> moverHome;
    std::vector<Rigidbody*> walkers;
    int step = 0;

    CourseScene() {
        Log::SetConsoleEnabled(false);
        engine = std::make_unique<Engine>();
        world = engine->GetSystem<PhysicsWorld>();
        // A tower of platforms: 20 per storey around a 40 m square, 100 storeys 2 m apart.
        for (int i = 0; i < 2000; ++i) {
            const int storey = i / 20, slot = i % 20;
            // Slots are 18 degrees apart, and each storey is turned 0.3 rad against the one below.
            // Platform 47 is slot 7 of storey 2, 4 m up.
            const float angle = slot * (2.0f * math::Pi / 20.0f) + storey * 0.3f;
            GameObject* g = GameObject::Create("Platform");
            g->transform->SetPosition(Vector3(std::cos(angle) * 20.0f, storey * 2.0f, std::sin(angle) * 20.0f));
            g->transform->SetRotation(math::Euler(0, angle * math::Rad2Deg, 0));
            g->AddComponent<BoxCollider>()->SetSize(Vector3(4, 0.5f, 2));
        }
        // Movers between the storeys (spikes, hammers, platforms).
        for (int i = 0; i < 50; ++i) {
            GameObject* g = GameObject::Create("Mover");
            // Movers stay inside the ring of platforms: radius 12, 3 m of swing and a corner 1.42
            // m out end near 16.4, short of the platforms around radius 20.
            const Vector3 home(std::cos(i * 0.7f) * 12.0f, i * 4.0f + 1.0f, std::sin(i * 0.7f) * 12.0f);
            g->transform->SetPosition(home);
            g->AddComponent<BoxCollider>()->SetSize(Vector3(2, 0.4f, 2));
            auto* rb = g->AddComponent<Rigidbody>();
            rb->SetIsKinematic(true);
            movers.push_back(rb);
            moverHome.push_back(home);
        }
        // Trigger volumes (checkpoints, hazards), some on the movers' paths.
        for (int i = 0; i < 20; ++i) {
            GameObject* g = GameObject::Create("Zone");
            // Zone 0 lies exactly on the home of mover 0, at (12, 1, 0).
            g->transform->SetPosition(Vector3(std::cos(i * 1.4f) * 12.0f, i * 10.0f + 1.0f, std::sin(i * 1.4f) * 12.0f));
            auto* box = g->AddComponent<BoxCollider>();
            box->SetSize(Vector3(3, 3, 3));
            box->SetIsTrigger(true);
        }
        // Characters standing on the ground floor platforms, walking back and forth.
        for (int i = 0; i < 5; ++i) {
            const float angle = i * 4 * (2.0f * math::Pi / 20.0f);
            GameObject* g = GameObject::Create("Walker");
            // A platform's top is at 0.25, so the feet start 1 cm above it. The capsule's centre
            // at half its height puts the feet at the object's origin.
            g->transform->SetPosition(Vector3(std::cos(angle) * 20.0f, 0.26f, std::sin(angle) * 20.0f));
            auto* cap = g->AddComponent<CapsuleCollider>();
            cap->SetRadius(0.22f);
            cap->SetHeight(1.8f);
            cap->SetCenter(Vector3(0, 0.9f, 0));
            auto* rb = g->AddComponent<Rigidbody>();
            rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
            walkers.push_back(rb);
        }
        // Two simulated seconds let the walkers land and contact pairs form before anything is
        // timed.
        for (int i = 0; i < 100; ++i) Step();
    }

    void Step() {
        const float t = step * kDt;
        for (size_t i = 0; i < movers.size(); ++i)
            movers[i]->MovePosition(moverHome[i] + Vector3(std::sin(t + i) * 3.0f, 0, 0));
        for (size_t i = 0; i < walkers.size(); ++i) {
            const Vector3 v = walkers[i]->Velocity();
            // Vertical speed is left to gravity and contacts. The sine carries a walker at most
            // about 0.5 m from its start, so it stays on its platform.
            walkers[i]->SetVelocity(Vector3(std::sin(t * 2.0f + i) * 0.5f, v.y, 0));
        }
        // The world is stepped directly and not through Engine::Frame, so the frame number is
        // advanced by hand.
        ++engine->clock.frameCount;
        world->PhysicsStep(kDt);
        ++step;
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    CourseScene scene;
    for (auto _ : state) scene.Step();
    state.counters["colliders"] = scene.world->ColliderCount();
    state.counters["pairs"] = scene.world->ContactPairCount();
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_Raycast50m(benchmark::State& state) {
    CourseScene scene;
    // The counter cycles the ray through heights 0.1 to 189.1. Even ones run inside a platform
    // layer, as 4.1 does between 3.75 and 4.25, and odd ones between two layers.
    int hits = 0, i = 0;
    for (auto _ : state) {
        // Through the tower from the side, at a different height each time.
        const float y = static_cast<float>(i++ % 190) + 0.1f;
        RaycastHit hit;
        hits += Physics::Raycast(Vector3(-25, y, 0.5f), Vector3(1, 0, 0.05f), hit, 50.0f);
        benchmark::DoNotOptimize(hit);
    }
    // Divided by the iterations, so it reads as the share of rays that hit.
    state.counters["hitRate"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Raycast50m)->Unit(benchmark::kMicrosecond);

void BM_SphereCast10m(benchmark::State& state) {
    CourseScene scene;
    int i = 0;
    for (auto _ : state) {
        // At x = 20 the sphere starts at the radius of the ring and sweeps down past several
        // storeys unless it hits something first.
        const float y = static_cast<float>(i++ % 190) + 1.0f;
        RaycastHit hit;
        benchmark::DoNotOptimize(Physics::SphereCast(Vector3(20, y, 0), 0.3f, Vector3(0, -1, 0), hit, 10.0f));
    }
}
BENCHMARK(BM_SphereCast10m)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
