// Mixing cost: 16 sources at 48 kHz. The goal is 2 % of one core, i.e. one second of
// audio mixed in at most 20 ms ("core_%" reports the share directly). Also the start-up
// cost of synthesising every preset.
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/Synth.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace engine;

namespace {

constexpr int Sources = 16;

std::vector<std::unique_ptr<AudioClip>> MakeClips() {
    std::vector<std::unique_ptr<AudioClip>> clips;
    for (const std::string& name : Synth::PresetNames()) clips.push_back(Synth::MakePreset(name));
    return clips;
}

// Each iteration makes one second of audio, so CPU seconds per iteration × 100 is the
// share of one core that mixing takes.
void ReportCoreShare(benchmark::State& state, std::clock_t started) {
    const double cpu = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
    if (state.iterations() > 0) state.counters["core_%"] = 100.0 * cpu / static_cast<double>(state.iterations());
}

// The mixer alone: 16 looping voices (every fourth pitched, so resampled) and the limiter.
void BM_Mix16VoicesOneSecond(benchmark::State& state) {
    auto clips = MakeClips();
    std::vector<Voice> voices(Sources);
    std::vector<VoiceParams> params(Sources);
    for (int i = 0; i < Sources; ++i) {
        voices[i].clip.Reset(clips[static_cast<size_t>(i) % clips.size()].get());
        voices[i].active = true;
        params[i].gain = 0.5f;
        params[i].loop = true;
        params[i].pan = static_cast<float>(i % 3 - 1) * 0.5f;
        params[i].pitch = i % 4 == 3 ? 1.12f : 1.0f;
    }
    Limiter limiter;
    std::vector<float> block(static_cast<size_t>(AudioFormat::BlockFrames) * AudioFormat::Channels);
    const std::clock_t started = std::clock();
    for (auto _ : state) {
        for (int done = 0; done < AudioFormat::SampleRate; done += AudioFormat::BlockFrames) {
            const int n = std::min(AudioFormat::BlockFrames, AudioFormat::SampleRate - done);
            std::fill(block.begin(), block.end(), 0.0f);
            for (int i = 0; i < Sources; ++i) Mixer::MixVoice(voices[i], params[i], block.data(), n);
            limiter.Process(block.data(), n);
            benchmark::DoNotOptimize(block.data());
        }
    }
    ReportCoreShare(state, started);
}
BENCHMARK(BM_Mix16VoicesOneSecond)->Unit(benchmark::kMillisecond);

// The whole path in an engine: 16 looping sources, 60 frames of 1/60 s per iteration,
// mixed by the audio system into the null output.
void BM_Engine16SourcesOneSecond(benchmark::State& state) {
    Log::SetConsoleLevel(LogLevel::Error);
    auto clips = MakeClips();
    Engine engine;
    for (int i = 0; i < Sources; ++i) {
        auto* s = GameObject::Create("Speaker")->AddComponent<AudioSource>();
        s->clip.Reset(clips[static_cast<size_t>(i) % clips.size()].get());
        s->loop = true;
        s->volume = 0.5f;
        s->pitch = i % 4 == 3 ? 1.12f : 1.0f;
        s->Play();
    }
    const std::clock_t started = std::clock();
    for (auto _ : state) engine.RunFrames(60, 1.0f / 60.0f);
    ReportCoreShare(state, started);
}
BENCHMARK(BM_Engine16SourcesOneSecond)->Unit(benchmark::kMillisecond);

// Start-up: every preset synthesised once.
void BM_SynthesiseAllPresets(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MakeClips());
}
BENCHMARK(BM_SynthesiseAllPresets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
