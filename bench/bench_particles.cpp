// Particle simulation cost: one frame of systems with many live particles, with and
// without collision sweeps against a floor.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include <benchmark/benchmark.h>

using namespace engine;

namespace {

// 10 systems keeping state.range(0) particles alive in total; reported per particle.
void BM_ParticleStep(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    const bool collide = state.range(1) != 0;
    if (collide) {
        GameObject* floor = GameObject::Create("Floor");
        floor->transform->SetPosition(Vector3(0, -0.5f, 0));
        floor->AddComponent<BoxCollider>()->SetSize(Vector3(100, 1, 100));
    }
    const int total = static_cast<int>(state.range(0));
    for (int i = 0; i < 10; ++i) {
        GameObject* go = GameObject::Create("Spray");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.loop = true;
        ps->main.startLifetime = 2.0f;
        ps->main.startSpeed = MinMaxCurve(1.0f, 3.0f);
        ps->main.gravityModifier = 1.0f;
        ps->main.maxParticles = total / 10;
        ps->emission.rateOverTime = static_cast<float>(total / 10);
        ps->collision.enabled = collide;
        ps->collision.onHit = ParticleCollisionHitAction::Bounce;
        go->transform->SetPosition(Vector3(static_cast<float>(i), 1.0f, 0.0f));
        go->SetActive(true);
    }
    e.RunFor(2.5f);  // fill up to the steady count
    for (auto _ : state) e.Frame(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK(BM_ParticleStep)->Args({1000, 0})->Args({1000, 1})->Args({10000, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
