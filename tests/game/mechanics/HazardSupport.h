#pragma once
// Helpers for the hazard tests: a short clip for warning and impact sounds, and the
// intervals of a sampled timeline during which something was changing.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include <memory>
#include <vector>

namespace hazard_test {

// A quiet clip of `seconds`.
inline std::unique_ptr<engine::AudioClip> Beep(float seconds = 0.1f) {
    const size_t frames = static_cast<size_t>(seconds * 48000.0f);
    return engine::AudioClip::Create("beep", std::vector<float>(frames, 0.1f), 1);
}

inline engine::AudioSource* QuietSource(engine::GameObject* go, engine::AudioClip* clip) {
    auto* s = go->AddComponent<engine::AudioSource>();
    s->playOnAwake = false;
    s->clip = clip;
    return s;
}

struct Interval {
    double from, to;
};

// One sample per frame: the time and whether something was happening in that frame.
struct Timeline {
    std::vector<double> time;
    std::vector<bool> on;
    void Add(double t, bool v) {
        time.push_back(t);
        on.push_back(v);
    }
    // Runs of consecutive samples that were on.
    std::vector<Interval> Runs() const {
        std::vector<Interval> out;
        for (size_t i = 0; i < on.size(); ++i) {
            if (!on[i]) continue;
            if (i == 0 || !on[i - 1]) out.push_back({time[i], time[i]});
            out.back().to = time[i];
        }
        return out;
    }
    // Times at which it went from off to on.
    std::vector<double> Onsets() const {
        std::vector<double> out;
        for (size_t i = 0; i < on.size(); ++i)
            if (on[i] && (i == 0 || !on[i - 1])) out.push_back(time[i]);
        return out;
    }
};

}  // namespace hazard_test
