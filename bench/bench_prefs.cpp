// Persisted store: the end-of-frame commit of a frame that changed 100 keys, on a file.
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace engine;

namespace {

struct TempStore {
    std::string dir;
    TempStore() {
        char tmpl[] = "/tmp/skyclimb-bench-prefs-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        Prefs::Open(dir + "/save.db");
        // A store of a realistic size: the game's keys plus per-item flags.
        for (int i = 0; i < 300; ++i) Prefs::SetInt("Key" + std::to_string(i), i);
        Prefs::Save();
    }
    ~TempStore() {
        Prefs::Close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Ints, floats and strings spread over the 100 keys, all changed each frame.
void ChangeKeys(int frame) {
    for (int k = 0; k < 100; ++k) {
        std::string key = "Key" + std::to_string(k * 3);
        switch (k % 3) {
            case 0: Prefs::SetInt(key, frame + k); break;
            case 1: Prefs::SetFloat(key, 0.5f * static_cast<float>(frame + k)); break;
            default: Prefs::SetString(key, "2024-01-01 10:00:" + std::to_string((frame + k) % 60)); break;
        }
    }
}

// Time of Prefs::Save() alone, after 100 keys were changed.
void BM_Commit100ChangedKeys(benchmark::State& state) {
    TempStore store;
    int frame = 0;
    for (auto _ : state) {
        ChangeKeys(++frame);
        auto start = std::chrono::steady_clock::now();
        Prefs::Save();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (Prefs::LastSaveFailed()) state.SkipWithError("commit failed");
}
BENCHMARK(BM_Commit100ChangedKeys)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole frame's store work: 100 writes and the commit.
void BM_Frame100WritesAndCommit(benchmark::State& state) {
    TempStore store;
    int frame = 0;
    for (auto _ : state) {
        ChangeKeys(++frame);
        Prefs::Save();
    }
}
BENCHMARK(BM_Frame100WritesAndCommit)->Unit(benchmark::kMicrosecond);

// A frame with no change: the frame-end check alone.
void BM_FrameWithoutChanges(benchmark::State& state) {
    TempStore store;
    for (auto _ : state) {
        Prefs::SetInt("Key0", 0);  // same value: no pending write
        Prefs::Save();
    }
}
BENCHMARK(BM_FrameWithoutChanges);

}  // namespace

int main(int argc, char** argv) {
    Log::SetConsoleLevel(LogLevel::Error);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
