#pragma once
// The shipped game scene in play with the autoplay bot climbing it, for the frame
// benchmarks. Frames are timed one by one (game logic and physics: the bot's own tick and
// the drawing are outside the time), and the samples give the median and the 99th percentile.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/Instantiate.h"
#include "game/automation/Autoplay.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// CPU seconds of the calling thread: a frame runs on it alone, and unlike the wall clock
// this leaves out the time the scheduler gives other work on a shared machine.
inline double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}


constexpr float kFrameDt = 1.0f / 60.0f;

struct FrameStats {
    double median = 0, p99 = 0, mean = 0, max = 0;
    size_t frames = 0;
};

inline FrameStats Summarise(std::vector<double> t) {
    FrameStats s;
    if (t.empty()) return s;
    std::sort(t.begin(), t.end());
    s.frames = t.size();
    s.median = t[t.size() / 2];
    s.p99 = t[std::min(t.size() - 1, t.size() * 99 / 100)];
    s.max = t.back();
    double sum = 0;
    for (double x : t) sum += x;
    s.mean = sum / static_cast<double>(t.size());
    return s;
}

// A static platform of the course: a solid box collider with no body above it, whose
// object carries nothing but its collider and its looks. Its children (hazards, props)
// are not part of it.
inline bool IsStaticPlatform(engine::GameObject* g) {
    if (!g->ActiveInHierarchy()) return false;
    auto* box = g->GetComponent<engine::BoxCollider>();
    if (!box || box->IsTrigger() || box->AttachedRigidbody()) return false;
    for (auto& c : g->Components()) {
        const std::string type = c->TypeName();
        if (type != "Transform" && type != "BoxCollider" && type != "MeshRenderer" && type != "MeshFilter") return false;
    }
    return true;
}

class GameSession {
public:
    GameSession() {
        engine::Log::SetConsoleEnabled(false);
        engine_ = std::make_unique<engine::Engine>();
        engine::Prefs::OpenInMemory();
        game::SoundsSO::SynthesiseGameClips();
        ok_ = engine::SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json");
        // Nobody draws: the UI and particle draw lists are left unbuilt, as in a headless run.
#ifndef SKYCLIMB_BENCH_BASELINE  // an engine from before this switch builds them every frame
        if (auto* rs = engine::RenderSystem::Current()) rs->SetDrawOnlyWhenAsked(true);
#endif
        if (ok_) Load();
    }
    ~GameSession() {
        bot_.reset();
        engine_.reset();
        engine::Prefs::Close();
    }
    bool Ok() const { return ok_; }
    engine::Engine& Engine() { return *engine_; }

    // A returning player in play from the first milestone, the bot at the start.
    void Load() {
        engine::Prefs::SetInt("IsFirstTime", 1);
        engine::Prefs::SetInt("IsFirstTimeLerp", 1);
        engine::Prefs::SetInt("IsGameplay", 1);
        game::SaveManager::SetMilestone(0);
        ok_ = engine::SceneManager::LoadScene(0);
        engine_->Frame(kFrameDt);
        ok_ = ok_ && engine::SceneManager::LoadScene(1);
        engine_->Frame(kFrameDt);
        ok_ = ok_ && game::GameController::Instance() != nullptr;
        bot_ = std::make_unique<game::automation::Autoplay>(
            game::automation::AutoplayOptions{}, game::automation::AutoplayReadout([](const std::string&) {}, false));
        ++climbs_;
    }

    // The course's static platforms copied `copies` times upward, each copy a course
    // height above the last. Returns how many platforms were added.
    int CopyCourseUp(int copies) {
        std::vector<engine::GameObject*> platforms;
        float top = 0;
        for (engine::GameObject* g : engine_->AllGameObjects())
            if (IsStaticPlatform(g)) {
                platforms.push_back(g);
                top = std::max(top, g->transform->Position().y);
            }
        const float storey = top + 10.0f;
        // Copied under an inactive holder, so the children (hazards, props) can go before
        // anything of theirs runs; then out at the root, a storey higher.
        engine::GameObject* holder = engine::GameObject::Create("CopyHolder");
        holder->SetActive(false);
        int added = 0;
        for (int k = 1; k <= copies; ++k)
            for (engine::GameObject* g : platforms) {
                engine::GameObject* copy = engine::Instantiate(g, holder->transform);
                if (!copy) continue;
                while (copy->transform->ChildCount() > 0)
                    engine::Object::DestroyImmediate(copy->transform->GetChild(0)->gameObject);
                copy->transform->SetParent(nullptr, false);
                copy->transform->SetPositionAndRotation(g->transform->Position() + engine::Vector3(0, storey * k, 0),
                                                        g->transform->Rotation());
                copy->transform->SetLocalScale(g->transform->LossyScale());
                ++added;
            }
        engine::Object::DestroyImmediate(holder);
        engine_->Frame(kFrameDt);
        return added;
    }

    // One frame of play: the bot's tick (not timed), then the engine frame (timed).
    // A finished climb starts again from the bottom. Returns the frame's CPU seconds.
    double Frame() {
        if (bot_->Finished()) Load();
        bot_->Tick();
        const double t0 = ThreadSeconds();
        engine_->Frame(kFrameDt);
        return ThreadSeconds() - t0;
    }

    int Climbs() const { return climbs_; }
    int Milestone() const { return bot_ ? bot_->MilestoneReached() : 0; }

private:
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<game::automation::Autoplay> bot_;
    bool ok_ = false;
    int climbs_ = 0;
};

// What the physics world held after a timed frame, for the per-frame log.
struct FrameRecord {
    double seconds = 0;
    double probeAlu = 0, probeMemory = 0;  // the fixed probes timed right after the frame
    int steps = 0, pairs = 0, events = 0, broadphasePairs = 0, manifolds = 0, climbs = 0;
    int started = 0;  // behaviours that started running in the frame
};

// Writes one line a timed frame (index from 0, as the benchmark counts them) to the file
// named by SKYCLIMB_FRAME_LOG, if set: which frames are slow, and what the world held then.
inline void WriteFrameLog(const std::vector<FrameRecord>& records) {
    const char* path = std::getenv("SKYCLIMB_FRAME_LOG");
    if (!path || !*path) return;
    FILE* f = std::fopen(path, "w");
    if (!f) return;
    std::fprintf(f, "frame,ms,steps,pairs,events,bp_pairs,manifolds,climbs,started,probe_alu_ms,probe_mem_ms\n");
    for (size_t i = 0; i < records.size(); ++i) {
        const FrameRecord& r = records[i];
        std::fprintf(f, "%zu,%.4f,%d,%d,%d,%d,%d,%d,%d,%.4f,%.4f\n", i, r.seconds * 1e3, r.steps, r.pairs, r.events,
                     r.broadphasePairs, r.manifolds, r.climbs, r.started, r.probeAlu * 1e3, r.probeMemory * 1e3);
    }
    std::fclose(f);
}

// Fixed work timed after each logged frame, the same every time: a frame that is slow
// while its probes are slow too was slowed by the machine, not by what it did.
struct Probes {
    std::vector<uint32_t> walk = std::vector<uint32_t>(1u << 19);  // 2 MB, beyond the core's own cache
    uint32_t at = 0;
    uint64_t sink = 0;
    Probes() {
        // One cycle through the whole buffer in a scattered order.
        for (uint32_t i = 0; i < walk.size(); ++i) walk[i] = (i + 40503u) % static_cast<uint32_t>(walk.size());
    }
    double Alu() {
        const double t0 = ThreadSeconds();
        uint64_t x = sink | 1;
        for (int i = 0; i < 20000; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
        sink ^= x;
        return ThreadSeconds() - t0;
    }
    double Memory() {
        const double t0 = ThreadSeconds();
        for (int i = 0; i < 4000; ++i) at = walk[(at * 2654435761u) & (walk.size() - 1)] ^ static_cast<uint32_t>(i);
        sink ^= at;
        return ThreadSeconds() - t0;
    }
};

// A second of play to settle, then one timed frame per benchmark iteration.
inline std::vector<double> TimeFrames(benchmark::State& state, GameSession& session, int frames) {
    for (int i = 0; i < 60; ++i) session.Frame();
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    const bool log = std::getenv("SKYCLIMB_FRAME_LOG") != nullptr;
    std::vector<FrameRecord> records;
    std::unique_ptr<Probes> probes;
    if (log) {
        records.reserve(static_cast<size_t>(frames));
        probes = std::make_unique<Probes>();
    }
    for (auto _ : state) {
        engine::PhysicsWorld* w = engine::PhysicsWorld::Current();
        const uint64_t steps0 = w ? w->StepCount() : 0;
        const uint64_t started0 = engine::Behaviour::StartEpoch();
        const double s = session.Frame();
        state.SetIterationTime(s);
        times.push_back(s);
        if (!log) continue;
        FrameRecord r;
        r.seconds = s;
        r.started = static_cast<int>(engine::Behaviour::StartEpoch() - started0);
        if ((w = engine::PhysicsWorld::Current())) {
            r.steps = static_cast<int>(w->StepCount() - steps0);
            r.pairs = w->ContactPairCount();
            r.events = r.steps > 0 ? w->EventsLastStep() : 0;
            r.broadphasePairs = w->BroadphasePairCount();
            r.manifolds = w->ManifoldCount();
        }
        r.climbs = session.Climbs();
        r.probeAlu = probes->Alu();
        r.probeMemory = probes->Memory();
        records.push_back(r);
    }
    WriteFrameLog(records);
    return times;
}

}  // namespace bench
