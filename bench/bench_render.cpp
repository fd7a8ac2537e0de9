// Drawing costs on the GL of this machine (offscreen window, SDL's offscreen driver):
// a 1280x720 frame of the demo with 2000 boxes, fog, the blended sky and 50 widgets, and
// the time from creating the host to its first presented frame.
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/Demo.h"
#include "engine/platform/Host.h"
#include "engine/render/RenderSystem.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "game/core/SoundsSO.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include <time.h>

using namespace engine;

namespace {

// CPU time of the whole process (every llvmpipe thread too), in seconds: a frame's work
// on software GL, whatever share of the machine other programs take meanwhile.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

HostOptions BenchHost() {
    HostOptions o;
    o.offscreenWindow = true;
    o.width = 1280;
    o.height = 720;
    o.vsync = false;
    o.audio = false;
    return o;
}

DemoSettings BenchScene() {
    DemoSettings s;
    s.boxes = 2000;
    s.widgets = 50;
    return s;
}

// One frame: events, update, draw, present; glFinish so the GPU's work is in the time.
void BM_Frame1280x720_2000Boxes(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Error);
    Application::ResetSettings();
    Engine engine;
    Host host(engine, BenchHost());
    std::string err;
    if (!host.Start(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    BuildDemoScene(engine, BenchScene());
    for (int i = 0; i < 10; ++i) host.RunFrame();  // shaders compiled, buffers sized
    glFinish();
    std::vector<double> times;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        host.RunFrame();
        glFinish();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    const RenderStats& s = RenderSystem::Current()->Stats();
    state.counters["median_ms"] = median * 1000.0;
    state.counters["median_fps"] = median > 0 ? 1.0 / median : 0;
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["ui_draw_calls"] = s.uiDrawCalls;
    state.counters["instances"] = s.instances;
    state.counters["triangles"] = s.triangles;
}
BENCHMARK(BM_Frame1280x720_2000Boxes)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Host creation (SDL video, window, GL context, renderer) and the demo scene, to the end
// of the first presented frame.
void BM_StartupToFirstFrame(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Error);
    std::vector<double> times;
    for (auto _ : state) {
        Application::ResetSettings();
        auto t0 = std::chrono::steady_clock::now();
        {
            Engine engine;
            Host host(engine, BenchHost());
            std::string err;
            if (!host.Start(&err)) {
                state.SkipWithError(err.c_str());
                return;
            }
            BuildDemoScene(engine, BenchScene());
            host.RunFrame();
            glFinish();
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            state.PauseTiming();  // tearing down is not start-up
        }
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["first_ms"] = times.empty() ? 0 : times.front() * 1000.0;
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1000.0;
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(8);

// A 1280x720 frame of the game's own scene in play (the course, the player at the start,
// hazards running, the HUD), as the host draws it: events, update, draw, present, glFinish.
// Software GL spreads over LP_NUM_THREADS threads (unset: all cores); run it once as it is
// and once with LP_NUM_THREADS=2. Goals: at least 60 frames a second with all threads, 30 with two.
void BM_GameScene1280x720(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Error);
    Application::ResetSettings();
    Random::SetSeed(1);  // random sources start alike each run (frame times still differ)
    Prefs::OpenInMemory();
    Engine engine;
    Host host(engine, BenchHost());
    std::string err;
    if (!host.Start(&err)) {
        state.SkipWithError(err.c_str());
        Prefs::Close();
        return;
    }
    game::SoundsSO::SynthesiseGameClips();
    Prefs::SetInt("IsFirstTime", 1);
    Prefs::SetInt("IsFirstTimeLerp", 1);
    Prefs::SetInt("IsGameplay", 1);
    if (!SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json") || !SceneManager::LoadScene(0)) {
        state.SkipWithError("no build list");
        Prefs::Close();
        return;
    }
    host.RunFrame();
    SceneManager::LoadScene(1);
    for (int i = 0; i < 120; ++i) host.RunFrame();  // spawned, camera settled, shaders compiled
    glFinish();
    std::vector<double> times, cpu;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        host.RunFrame();
        glFinish();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cpu.push_back(ProcessCpuSeconds() - c0);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    const RenderStats& s = RenderSystem::Current()->Stats();
    // CPU per frame of every thread: with LP_NUM_THREADS=0 llvmpipe draws on the calling
    // thread and this is the whole frame's work, steadier than the time on a shared machine.
    state.counters["cpu_all_threads_ms"] = cpu.empty() ? 0 : cpu[cpu.size() / 2] * 1000.0;
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.counters["lp_threads"] = threads ? std::atoi(threads) : 0;
    state.counters["cameras"] = s.cameras;
    state.counters["particles"] = s.particles;
    state.counters["ui_triangles"] = s.uiTriangles;
    state.counters["median_ms"] = median * 1000.0;
    state.counters["median_fps"] = median > 0 ? 1.0 / median : 0;
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["instances"] = s.instances;
    state.counters["triangles"] = s.triangles;
    Prefs::Close();
}
BENCHMARK(BM_GameScene1280x720)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
