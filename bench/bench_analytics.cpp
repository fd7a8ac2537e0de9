// What analytics costs the main thread: design events through the facade, with the
// client started and its writer thread taking the records to analytics.jsonl.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "game/services/EventManager.h"
#include "sdk/analytics/AnalyticsClient.h"
#include "sdk/analytics/Services.h"
#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>

using namespace engine;

namespace {

std::string TempFolder() {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("skyclimb-bench-analytics-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

// 10 000 design events per iteration, as a busy stretch of play sends them; the time per
// event is the main thread's cost (the file is written on another thread).
void BM_DesignEvents(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Prefs::OpenInMemory();
    const std::string dir = TempFolder();
    sdk::analytics::SetDataDir(dir);
    {
        Engine e;
        game::EventManager* em = GameObject::Create("EventManager")->AddComponent<game::EventManager>();
        sdk::analytics::AnalyticsClient::Instance().Initialize();
        const std::string names[] = {"Milestone3:Started", "PowerUp:Jetpack", "Shop:Opened", "Upgrade:Speed"};
        constexpr int kEvents = 10000;
        for (auto _ : state) {
            for (int i = 0; i < kEvents; ++i) em->SendDesignEvent("Gameplay:", names[i & 3]);
            state.PauseTiming();
            sdk::analytics::FlushAll();  // the writer catches up outside the measured time
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kEvents);
        // Seconds per event ("250n" is 250 ns).
        state.counters["per_event"] =
            benchmark::Counter(kEvents, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    sdk::analytics::ResetForTesting();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    Prefs::Close();
}
BENCHMARK(BM_DesignEvents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
