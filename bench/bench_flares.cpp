// Lens-flare costs, side by side in one program:
//  - updating 10 000 baked quads in place (positions, colours, uv) against a plain memcpy
//    of the same vertex bytes, in the same run; and the GPU upload of those streams by
//    buffer orphaning and by persistent mapping;
//  - a 1280x720 frame of the game's scene on this machine's GL with the sun's flare and
//    the four lamps against the same frame without flares, and the flares' draws;
//  - a raycast source hidden behind a wall: rays cast a frame, and its frame step against
//    one line cast.
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Host.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/scene/SceneManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/rendering/LensFlare.h"
#include "game/rendering/QuadBaker.h"
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace engine;
using namespace game;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

constexpr int Quads = 10000;

// A baker of 10 000 quads, each moved, recoloured and re-mapped every update.
struct BakerRig {
    QuadBaker baker;
    std::vector<QuadBaker::VirtualQuad> quads;
    BakerRig() {
        baker.Init();
        for (int i = 0; i < Quads; ++i) {
            auto q = std::make_shared<QuadBaker::QuadBaker_VirtualQuad>();
            q->Init();
            baker.AddVirtualQuad(q);
            quads.push_back(q);
        }
        baker.Update();  // the one rebuild
    }
    void Touch(int frame) {
        const float f = static_cast<float>(frame & 7) * 0.01f;
        for (int i = 0; i < Quads; ++i) {
            auto& q = *quads[static_cast<size_t>(i)];
            const float x = static_cast<float>(i % 100) * 0.02f - 1.0f + f, y = static_cast<float>(i / 100) * 0.02f - 1.0f;
            q.ModelPoint1 = {x, y, 2};
            q.ModelPoint2 = {x + 0.01f, y, 2};
            q.ModelPoint3 = {x, y + 0.01f, 2};
            q.ModelPoint4 = {x + 0.01f, y + 0.01f, 2};
            q.VertexColor = Color(f, 0.5f, 1, 1);
            q.UVPoint1 = {f, 0};
        }
    }
};

constexpr size_t VertexBytes = static_cast<size_t>(Quads) * 4 * (sizeof(Vector3) + sizeof(Color) + sizeof(Vector2));

// The baker's in-place update (positions, colours and uv written, bounds kept) and a plain
// memcpy of the same number of vertex bytes, timed alternately in one run.
void BM_QuadUpdate10000_vs_Memcpy(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Error);
    Engine engine;
    BakerRig rig;
    std::vector<uint8_t> src(VertexBytes, 1), dst(VertexBytes, 0);
    std::vector<double> update, copy;
    int frame = 0;
    for (auto _ : state) {
        rig.Touch(++frame);  // the quads' own values change between updates, outside the time
        auto t0 = Clock::now();
        rig.baker.Update();
        update.push_back(Seconds(t0));
        src[static_cast<size_t>(frame) % src.size()] = static_cast<uint8_t>(frame);
        t0 = Clock::now();
        std::memcpy(dst.data(), src.data(), VertexBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        copy.push_back(Seconds(t0));
    }
    const double u = Median(update), c = Median(copy);
    state.counters["update_us"] = u * 1e6;
    state.counters["memcpy_us"] = c * 1e6;
    state.counters["ratio"] = c > 0 ? u / c : 0;
    state.counters["rebuilds"] = rig.baker.RebuildCount();
    state.counters["vertex_MB"] = static_cast<double>(VertexBytes) / 1e6;
}
BENCHMARK(BM_QuadUpdate10000_vs_Memcpy)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same update and its upload into the GPU buffers (one write per stream, the buffers
// kept), by upload mode, against the memcpy of the same bytes in the same run.
void BM_QuadUpdateAndUpload10000(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Error);
    Application::ResetSettings();
    Engine engine;
    Host host(engine, BenchHost());
    std::string err;
    if (!host.Start(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    RenderDevice* device = RenderSystem::Current()->Device();
    auto* gl = dynamic_cast<gl::GLRenderer*>(device);
    if (!gl) {
        state.SkipWithError("no GL renderer");
        return;
    }
    const auto mode = state.range(0) ? gl::GLRenderer::DynamicUpload::Persistent : gl::GLRenderer::DynamicUpload::Orphan;
    gl->SetDynamicUpload(mode);
    state.SetLabel(gl->EffectiveDynamicUpload() == gl::GLRenderer::DynamicUpload::Persistent ? "persistent mapping"
                                                                                            : "orphaning");
    BakerRig rig;
    Mesh* mesh = rig.baker.Mesh();
    host.RunFrame();
    device->PrepareMesh(mesh);  // the buffers, once
    host.RunFrame();
    glFinish();
    std::vector<uint8_t> src(VertexBytes, 1), dst(VertexBytes, 0);
    std::vector<double> update, upload, copy;
    int frame = 0, streams = 0, remade = 0;
    for (auto _ : state) {
        rig.Touch(++frame);
        glFinish();  // the last frame's drawing is not the upload's
        auto t0 = Clock::now();
        rig.baker.Update();
        update.push_back(Seconds(t0));
        t0 = Clock::now();
        device->PrepareMesh(mesh);
        glFinish();
        upload.push_back(Seconds(t0));
        streams = device->Stats().streamUploads;
        remade = device->Stats().meshUploads;
        host.RunFrame();  // a new frame: persistent writes wait for the last one's draws
        src[static_cast<size_t>(frame) % src.size()] = static_cast<uint8_t>(frame);
        t0 = Clock::now();
        std::memcpy(dst.data(), src.data(), VertexBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        copy.push_back(Seconds(t0));
    }
    gl->SetDynamicUpload(gl::GLRenderer::DynamicUpload::Orphan);
    const double u = Median(update), up = Median(upload), c = Median(copy);
    state.counters["update_us"] = u * 1e6;
    state.counters["upload_us"] = up * 1e6;
    state.counters["memcpy_us"] = c * 1e6;
    state.counters["upload_ratio"] = c > 0 ? up / c : 0;
    state.counters["update_and_upload_ratio"] = c > 0 ? (u + up) / c : 0;
    state.counters["stream_uploads"] = streams;
    state.counters["buffers_remade"] = remade;
}
BENCHMARK(BM_QuadUpdateAndUpload10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The game's scene at 1280x720 looking at the sun: frames with the flares (the sun and
// four lamps) and, in the same run, frames with every flare object switched off. The
// argument picks what is on in the flare frames: 0 everything, 1 the draw controller
// alone, 2 the controller and the sun, 3 the controller and the lamps, 4 everything but
// the lens dirt.
void BM_GameFrame1280x720_Flares(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Error);
    Application::ResetSettings();
    Prefs::OpenInMemory();
    Engine engine;
    Host host(engine, BenchHost());
    std::string err;
    if (!host.Start(&err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    SoundsSO::SynthesiseGameClips();
    SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json");
    if (!SceneManager::LoadScene(1)) {
        state.SkipWithError("the game scene did not load");
        return;
    }
    host.RunFrame();
    if (GameController* gc = GameController::Instance()) gc->StartGame();
    for (int i = 0; i < 30; ++i) host.RunFrame();
    Camera* cam = Camera::Main();
    auto* tpc = cam ? cam->GetComponent<ThirdPersonCamera>() : nullptr;
    if (tpc) {
        tpc->mouseX = 150;  // towards the sun
        tpc->mouseY = -10;
    }
    auto find = [](const char* name) -> GameObject* {
        for (const auto& s : Engine::Current().Scenes())
            for (GameObject* g : s->RootObjects())
                if (g->name == name) return g;
        return nullptr;
    };
    GameObject* flares[3] = {find("LensFlares"), find("SunFlare"), find("FlareLamps")};
    for (GameObject* g : flares)
        if (!g) {
            state.SkipWithError("the scene has no flare objects");
            return;
        }
    const int variant = static_cast<int>(state.range(0));
    // Without the dirt: neither the dirt quad nor an element of that name is drawn.
    std::string dirtName;
    LensFlareElementGroupConfigurator::ElementAttachInfo* dirtEntry = nullptr;
    LensFlareElementGroupConfigurator* sunCfg = nullptr;
    if (LensFlareDrawController* c = LensFlareDrawController::Instance())
        for (auto& cfg : c->lensFlareElementGroupConfiguratorArray)
            if (cfg && cfg->id == 0) sunCfg = cfg.Get();
    if (variant == 4 && sunCfg) {
        dirtName = sunCfg->lensDirtyImageName;
        for (auto& e : sunCfg->elementAttachInfoArray)
            if (e.elementName == dirtName) dirtEntry = &e;
        if (dirtEntry) dirtEntry->elementName = "-";
        sunCfg->lensDirtyImageName.clear();
    }
    auto setFlares = [&](bool on) {
        for (int k = 0; k < 3; ++k) {
            bool want = on;
            if (variant == 1 && k > 0) want = false;
            if (variant == 2 && k == 2) want = false;
            if (variant == 3 && k == 1) want = false;
            flares[k]->SetActive(want);
        }
        for (int i = 0; i < 20; ++i) host.RunFrame();  // fades settle, hooks come and go
        glFinish();
    };
    std::vector<double> with, without;
    int drawsWith = 0, drawsWithout = 0, flareDraws = 0, sources = 0;
    float sunIntensity = 0;
    setFlares(true);
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            auto t0 = Clock::now();
            host.RunFrame();
            glFinish();
            with.push_back(Seconds(t0));
        }
        drawsWith = RenderSystem::Current()->Stats().drawCalls;
        if (LensFlareDrawController* c = LensFlareDrawController::Instance()) {
            flareDraws = c->Drawer() && c->Drawer()->Commands() ? static_cast<int>(c->Drawer()->Commands()->Size()) : 0;
            sources = static_cast<int>(c->DataList().size());
            if (!c->DataList().empty()) sunIntensity = c->DataList()[0]->Intensity;
        }
        setFlares(false);
        for (int i = 0; i < 10; ++i) {
            auto t0 = Clock::now();
            host.RunFrame();
            glFinish();
            without.push_back(Seconds(t0));
        }
        drawsWithout = RenderSystem::Current()->Stats().drawCalls;
        setFlares(true);
    }
    const double w = Median(with), wo = Median(without);
    state.counters["with_flares_ms"] = w * 1e3;
    state.counters["without_ms"] = wo * 1e3;
    state.counters["flare_cost_ms"] = (w - wo) * 1e3;
    state.counters["flare_draws"] = flareDraws;
    state.counters["atlases"] = 2;
    state.counters["extra_draw_calls"] = drawsWith - drawsWithout;
    state.counters["sources"] = sources;
    state.counters["sun_intensity"] = sunIntensity;
    if (GameObject* sun = find("SunFlare"))
        if (auto* d = sun->GetComponent<LensFlareDepthItem>()) {
            state.counters["depth_reads"] = d->DepthReads();
            state.counters["depth_reads_waited"] = d->WaitedDepthReads();
        }
    if (variant == 4 && sunCfg) {
        sunCfg->lensDirtyImageName = dirtName;
        if (dirtEntry) dirtEntry->elementName = dirtName;
    }
    Prefs::Close();
}
BENCHMARK(BM_GameFrame1280x720_Flares)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(10);

// A raycast source of a seven-element atlas behind a wall: rays a frame and the cost of
// its frame step against one line cast of the same segment.
void BM_RaycastOccludedSource(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Error);
    Engine engine;
    Screen::SetSize(1280, 720);
    GameObject* camGo = GameObject::Create("Camera");
    camGo->tag = "MainCamera";
    camGo->AddComponent<Camera>();
    GameObject* wall = GameObject::Create("Wall");
    wall->transform->SetPosition({0, 0, 10});
    wall->AddComponent<BoxCollider>()->SetSize({20, 20, 1});
    auto cfg = std::make_unique<LensFlareElementGroupConfigurator>();
    auto doc = std::make_unique<AtlasCreator_DocData>();
    std::vector<std::unique_ptr<Texture2D>> names;
    for (int i = 0; i < 7; ++i) {
        names.push_back(Texture2D::Solid(1, 1, Color::White()));
        names.back()->name = "E" + std::to_string(i);
        AtlasCreator_DocData::ImageElementInfo info;
        info.rectInfo = Rect(i / 7.0f, 0, 1 / 7.0f, 1);
        info.linkedTexture.Reset(names.back().get());
        doc->imageElementInfoList.push_back(info);
    }
    cfg->atlasDocData.Reset(doc.get());
    cfg->SyncWithAtlas();
    GameObject* ctl = GameObject::Create("LensFlares");
    ctl->SetActive(false);
    ctl->AddComponent<LensFlareDrawController>()->lensFlareElementGroupConfiguratorArray.emplace_back(cfg.get());
    ctl->SetActive(true);
    GameObject* srcGo = GameObject::Create("Source");
    srcGo->transform->SetPosition({0, 0, 30});
    auto* src = srcGo->AddComponent<LensFlareRaycastItem>();
    for (int i = 0; i < 30; ++i) engine.Frame(1.0f / 60.0f);
    Physics::SyncTransforms();
    std::vector<double> step, ray;
    const int raysBefore = src->RaysCast();
    int steps = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        src->Step(1.0f / 60.0f);
        step.push_back(Seconds(t0));
        ++steps;
        t0 = Clock::now();
        bool hit = Physics::Linecast(srcGo->transform->Position(), camGo->transform->Position());
        ray.push_back(Seconds(t0));
        benchmark::DoNotOptimize(hit);
    }
    state.counters["rays_per_frame"] = steps ? static_cast<double>(src->RaysCast() - raysBefore) / steps : 0;
    state.counters["elements"] = 7;
    state.counters["step_us"] = Median(step) * 1e6;
    state.counters["linecast_us"] = Median(ray) * 1e6;
    state.counters["intensity"] = src->Data() ? src->Data()->Intensity : -1;
}
BENCHMARK(BM_RaycastOccludedSource)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
