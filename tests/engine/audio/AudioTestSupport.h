#pragma once
// Shared fixtures for the audio tests: an engine with capture on, and constant-level clips
// whose mixed samples are easy to predict.
#include "support/EngineFixture.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace audiotest {

// Clips hold 16-bit samples: a level read back is within this of the float it was made from.
constexpr float kPcmStep = 1.0f / 32767;

// A clip that holds `level` for `seconds` (per channel for stereo: left, right).
inline std::unique_ptr<engine::AudioClip> Constant(float seconds, float left, float right = NAN) {
    const size_t frames = static_cast<size_t>(std::llround(seconds * 48000.0));
    if (std::isnan(right)) return engine::AudioClip::Create("const", std::vector<float>(frames, left), 1);
    std::vector<float> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        s[2 * i] = left;
        s[2 * i + 1] = right;
    }
    return engine::AudioClip::Create("const", std::move(s), 2);
}

inline float PeakOf(const std::vector<float>& s) {
    float p = 0;
    for (float x : s) p = std::max(p, std::abs(x));
    return p;
}

class AudioTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        audio = engine::AudioSystem::Current();
        ASSERT_NE(audio, nullptr);
        audio->SetCapture(true);
    }
    engine::AudioSource* MakeSource(engine::AudioClip* clip = nullptr, bool playOnAwake = false) {
        engine::GameObject* go = Make("Speaker");
        auto* s = go->AddComponent<engine::AudioSource>();
        s->playOnAwake = playOnAwake;
        s->clip.Reset(clip);
        return s;
    }
    // Runs one frame and returns what it mixed (interleaved stereo).
    std::vector<float> MixFrame(float dt = 1.0f / 60.0f) {
        audio->ClearCapture();
        Frame(dt);
        return audio->Captured();
    }
    engine::AudioSystem* audio = nullptr;
};

}  // namespace audiotest
