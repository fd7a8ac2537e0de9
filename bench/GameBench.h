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

// A second of play to settle, then one timed frame per benchmark iteration.
inline std::vector<double> TimeFrames(benchmark::State& state, GameSession& session, int frames) {
    for (int i = 0; i < 60; ++i) session.Frame();
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    for (auto _ : state) {
        const double s = session.Frame();
        state.SetIterationTime(s);
        times.push_back(s);
    }
    return times;
}

}  // namespace bench
