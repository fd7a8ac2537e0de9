// The cost of static geometry: game logic plus physics per frame of the shipped course in
// play (the bot climbing), then of the same course with its static platforms copied 100
// times upward (copies built here from the shipped scene). Goal: the tall course costs at
// most 1.2x the original per frame; the second benchmark prints the ratio.
#include "GameBench.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Renderer.h"
#include <benchmark/benchmark.h>

using namespace engine;

namespace {

constexpr int kFrames = 6000;  // 100 s of play
double g_originalMedian = 0, g_originalMean = 0;

bench::FrameStats RunCourse(benchmark::State& state, int copies) {
    Random::SetSeed(1);
    bench::GameSession session;
    if (!session.Ok()) {
        state.SkipWithError("the game scene did not load");
        return {};
    }
    const int added = copies > 0 ? session.CopyCourseUp(copies) : 0;
    const std::vector<double> times = bench::TimeFrames(state, session, kFrames);
    const bench::FrameStats st = bench::Summarise(times);
    state.counters["median_ms"] = st.median * 1e3;
    state.counters["p99_ms"] = st.p99 * 1e3;
    state.counters["mean_ms"] = st.mean * 1e3;
    state.counters["platforms_added"] = added;
    if (auto* w = PhysicsWorld::Current()) {
        state.counters["colliders"] = w->ColliderCount();
        state.counters["merged"] = w->MergedColliderCount();
        state.counters["areas"] = w->StaticAreaCount();
        state.counters["bp_pairs"] = w->BroadphasePairCount();
        state.counters["pairs"] = w->ContactPairCount();
    }
    return st;
}

void BM_CourseOriginal(benchmark::State& state) {
    const bench::FrameStats st = RunCourse(state, 0);
    g_originalMedian = st.median;
    g_originalMean = st.mean;
}
BENCHMARK(BM_CourseOriginal)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

void BM_CourseCopied100xUp(benchmark::State& state) {
    const bench::FrameStats st = RunCourse(state, 100);
    if (g_originalMedian > 0) {
        state.counters["x_original_median"] = st.median / g_originalMedian;
        state.counters["x_original_mean"] = st.mean / g_originalMean;
        std::printf("course copied 100x up: median %.3f ms = %.2fx the original (%.3f ms); mean %.2fx\n", st.median * 1e3,
                    st.median / g_originalMedian, g_originalMedian * 1e3, st.mean / g_originalMean);
    }
}
BENCHMARK(BM_CourseCopied100xUp)->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
