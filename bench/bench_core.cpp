// Frame-loop costs: frame hook dispatch and routine resumption.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include <benchmark/benchmark.h>

using namespace engine;

namespace {

class Ticker : public Behaviour {
public:
    int n = 0;
    void OnFrame() override { ++n; }
};

class Waiter : public Behaviour {
public:
    int n = 0;
};

Routine Loop(Waiter* w) {
    for (;;) {
        ++w->n;
        co_await NextFrame();
    }
}

// One frame with 10 000 behaviours that each have a frame hook; reported per call.
void BM_FrameHookDispatch(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) GameObject::Create("t")->AddComponent<Ticker>();
    e.Frame(0.0f);  // starts
    for (auto _ : state) e.Frame(0.0f);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameHookDispatch)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One frame resuming 10 000 routines waiting for the next frame; reported per routine.
void BM_RoutineResume(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    const int count = static_cast<int>(state.range(0));
    GameObject* go = GameObject::Create("w");
    Waiter* w = go->AddComponent<Waiter>();
    for (int i = 0; i < count; ++i) w->StartRoutine(Loop(w));
    for (auto _ : state) e.Frame(0.0f);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_routine"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResume)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
