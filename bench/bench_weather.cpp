// What the weather costs: a 1280x720 frame of the game scene in play at the start of the
// course on this machine's GL (offscreen window), with no weather and with each weather's
// full effect, measured in the same run in alternating blocks; and the main-thread cost of
// an environment preset blend, per frame.
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Host.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneManager.h"
#include "game/core/SoundsSO.h"
#include "game/environment/EnviromentManager.h"
#include "game/gameplay/GameController.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace engine;
using Steady = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double TimedFrame(Host& host) {
    auto t0 = Steady::now();
    host.RunFrame();
    glFinish();
    return std::chrono::duration<double>(Steady::now() - t0).count();
}

// The game scene in play, the player standing at the start.
struct PlayScene {
    Engine engine;
    std::unique_ptr<Host> host;
    game::GameController* gc = nullptr;
    std::string error;

    bool Start() {
        Log::SetConsoleLevel(LogLevel::Error);
        Application::ResetSettings();
        Prefs::OpenInMemory();
        Prefs::SetInt("FirstTimeCutscene", 1);
        Prefs::SetInt("IsGameplay", 1);
        game::SoundsSO::SynthesiseGameClips();
        HostOptions o;
        o.offscreenWindow = true;
        o.width = 1280;
        o.height = 720;
        o.vsync = false;
        o.audio = false;
        host = std::make_unique<Host>(engine, o);
        if (!host->Start(&error)) return false;
        if (!SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json") ||
            !SceneManager::LoadScene(1)) {
            error = "cannot load the game scene";
            return false;
        }
        for (int i = 0; i < 600 && !(gc && gc->currentPlayer); ++i) {
            host->RunFrame();
            gc = game::GameController::Instance();
        }
        if (!gc || !gc->currentPlayer) {
            error = "the player did not spawn";
            return false;
        }
        for (int i = 0; i < 60; ++i) host->RunFrame();  // settled, shaders compiled
        return true;
    }
    // Weather `w` in its full form (the rain without its 2 s wait), run until its
    // particles have filled their volume.
    void Apply(game::WeatherType w) {
        gc->currentWeather = w;
        gc->UpdateWeather(w);
        if (w == game::WeatherType::Rain) gc->PlayRainBG();
        for (int i = 0; i < 150; ++i) host->RunFrame();
    }
};

void WeatherFrame(benchmark::State& state, game::WeatherType w) {
    PlayScene s;
    if (!s.Start()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    std::vector<double> none, with;
    int particles = 0;
    for (auto _ : state) {
        // Alternating blocks, so both see the same machine load.
        s.Apply(game::WeatherType::Sunny);
        for (int i = 0; i < 40; ++i) none.push_back(TimedFrame(*s.host));
        s.Apply(w);
        for (int i = 0; i < 40; ++i) with.push_back(TimedFrame(*s.host));
        particles = RenderSystem::Current()->Stats().particles;
    }
    const double a = Median(none), b = Median(with);
    state.counters["none_ms"] = a * 1000.0;
    state.counters["weather_ms"] = b * 1000.0;
    state.counters["particles"] = particles;
    state.counters["weather_share_pct"] = a > 0 ? (b - a) / a * 100.0 : 0;
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

void BM_Frame1280x720_Rain(benchmark::State& state) { WeatherFrame(state, game::WeatherType::Rain); }
void BM_Frame1280x720_Snow(benchmark::State& state) { WeatherFrame(state, game::WeatherType::Snow); }
void BM_Frame1280x720_Wind(benchmark::State& state) { WeatherFrame(state, game::WeatherType::Windy); }
BENCHMARK(BM_Frame1280x720_Rain)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_Frame1280x720_Snow)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Frame1280x720_Wind)->Unit(benchmark::kMillisecond)->Iterations(2);

// One engine frame of an empty scene with a preset blend running, against the same frame
// without one: the difference is what the blend costs the main thread.
void BM_PresetBlendFrame(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Error);
    Engine engine;
    RenderSettings::fogMode = FogMode::Linear;
    auto sky = std::make_unique<Material>("Skybox/6 Sided Blend");
    auto face = std::make_unique<Texture2D>(2, 2, Color::White());
    for (int i = 0; i < 6; ++i) sky->SetTexture(game::SkyTextureNames[i], face.get());
    RenderSettings::SetSkybox(sky.get());
    GameObject* sun = GameObject::Create("Directional Light");
    Light* light = sun->AddComponent<Light>();
    auto preset = std::make_unique<game::EnviromentPreset>();
    preset->name = "Night";
    preset->SidedSkyboxPreset = {face.get(), face.get(), face.get(), face.get(), face.get(), face.get()};
    GameObject* go = GameObject::Create("EnviromentManager");
    go->SetActive(false);
    auto* em = go->AddComponent<game::EnviromentManager>();
    em->mDirectionalLight = light;
    em->mEnviromentPresets.emplace_back(preset.get());
    go->SetActive(true);
    engine.RunFrames(10);
    const bool blend = state.range(0) != 0;
    if (blend) em->BlendEnviroment("Night", 1e9f);  // runs for the whole measurement
    for (auto _ : state) engine.Frame(1.0f / 60.0f);
    if (blend && !em->IsBlending()) state.SkipWithError("the blend ended");
}
BENCHMARK(BM_PresetBlendFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
