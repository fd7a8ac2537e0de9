// The cost of static geometry: game logic plus physics per frame of the shipped course in
// play (the bot climbing), then of the same course with its static platforms copied 100
// times upward (copies built here from the shipped scene). Goal: the tall course costs at
// most 1.2x the original per frame; the second benchmark prints the ratio.
#include "GameBench.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Renderer.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kFrames = 6000;  // 100 s of play
// The two are run as interleaved pairs, so the load of a shared machine falls on both
// alike; the figure is the median of the pairs' ratios.
constexpr int kPairs = 5;
std::vector<double> g_originalMedians, g_ratios;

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
    }
    return st;
}

void CourseOriginal(benchmark::State& state) { g_originalMedians.push_back(RunCourse(state, 0).median); }

void CourseCopied100xUp(benchmark::State& state) {
    // SKYCLIMB_STATIC_COPIES=0 pairs the original with itself: the noise floor of the ratio.
    const char* copies = std::getenv("SKYCLIMB_STATIC_COPIES");
    const bench::FrameStats st = RunCourse(state, copies ? std::atoi(copies) : 100);
    if (!g_originalMedians.empty() && g_originalMedians.back() > 0) {
        const double ratio = st.median / g_originalMedians.back();
        g_ratios.push_back(ratio);
        state.counters["x_original_median"] = ratio;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int k = 1; k <= kPairs; ++k) {
        benchmark::RegisterBenchmark(("BM_CourseOriginal/pair:" + std::to_string(k)).c_str(), CourseOriginal)
            ->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_CourseCopied100xUp/pair:" + std::to_string(k)).c_str(), CourseCopied100xUp)
            ->UseManualTime()->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_ratios.empty()) {
        std::vector<double> r = g_ratios;
        std::sort(r.begin(), r.end());
        std::printf("course copied 100x up: median of %zu pairs %.2fx the original (pairs:", r.size(), r[r.size() / 2]);
        for (double x : g_ratios) std::printf(" %.2f", x);
        std::printf(")\n");
    }
    return 0;
}
