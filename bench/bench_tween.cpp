// Tween update cost: one TweenSystem late update with 10 000 running tweens, reported per
// tween, plus the heap allocations made during the updates (there should be none).
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/tween/TweenSystem.h"
#include "engine/tween/Tweens.h"
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> g_allocations{0};
}

// Out of line, so the compiler does not pair an inlined free with a call of operator new.
[[gnu::noinline]] void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace engine;

namespace {

void Measure(benchmark::State& state, Engine& e, int count) {
    e.Frame(1.0f / 60.0f);
    TweenSystem* tweens = e.GetSystem<TweenSystem>();
    long before = g_allocations.load();
    for (auto _ : state) tweens->LateUpdate();
    long allocations = g_allocations.load() - before;
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_tween"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_update"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// Float tweens through a getter and a setter, looping forever.
void BM_TweenFloat(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    const int count = static_cast<int>(state.range(0));
    std::vector<float> values(count, 0.0f);
    for (int i = 0; i < count; ++i) {
        float* v = &values[i];
        Tweens::ToFloat([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1.0f + i * 1e-4f)
            .SetEase(Ease::InOutSine)
            .SetLoops(-1, LoopType::Yoyo);
    }
    Measure(state, e, count);
    benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_TweenFloat)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Local moves of 10 000 transforms, looping forever.
void BM_TweenLocalMove(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        GameObject* g = GameObject::Create("Mover");
        Tweens::LocalMove(g->transform, Vector3(0, 1, 0), 1.0f + i * 1e-4f)
            .SetEase(Ease::OutSine)
            .SetLoops(-1, LoopType::Yoyo);
    }
    Measure(state, e, count);
}
BENCHMARK(BM_TweenLocalMove)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
