// Drawing costs on the GL of this machine (offscreen window, SDL's offscreen driver):
// a 1280x720 frame of the demo with 2000 boxes, fog, the blended sky and 50 widgets, and
// the time from creating the host to its first presented frame.
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Demo.h"
#include "engine/platform/Host.h"
#include "engine/render/RenderSystem.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <algorithm>
#include <chrono>
#include <vector>

using namespace engine;

namespace {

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

}  // namespace

BENCHMARK_MAIN();
