#pragma once
// The software mixer: voices (a clip and a playhead) are added into float stereo blocks at
// 48 kHz, then a limiter keeps the sum inside [-1, 1] without hard clipping.
#include "engine/audio/AudioClip.h"
#include "engine/core/Ref.h"
#include <cstdint>

namespace engine {

namespace AudioFormat {
constexpr int SampleRate = 48000;
constexpr int Channels = 2;
// Mixing works in blocks of at most this many frames, however long the engine frame.
constexpr int BlockFrames = 1024;
}  // namespace AudioFormat

// One clip playing: its playhead in clip frames, and the output frames still to wait
// before it starts (a sound started part-way through a block).
struct Voice {
    Ref<AudioClip> clip;
    double position = 0;
    int64_t delay = 0;
    float volumeScale = 1.0f;
    bool active = false;
};

// How a voice is heard this block; read from its source every block.
struct VoiceParams {
    float gain = 1.0f;   // volume × scale; 0 still advances the playhead
    float pan = 0.0f;    // -1 left .. 1 right
    float pitch = 1.0f;  // playback rate
    bool loop = false;
};

namespace Mixer {
// Adds `frames` frames of the voice into the interleaved stereo block `out` and moves its
// playhead on. A voice that reaches the end of its clip (not looping), or whose clip is
// gone, becomes inactive with its playhead back at 0. Returns whether it is still active.
bool MixVoice(Voice& voice, const VoiceParams& params, float* out, int frames);
}  // namespace Mixer

// Peak limiter on stereo blocks: above `threshold` the gain drops at once to hold the peak
// at the threshold, then recovers over `releaseSeconds`. Below it the signal is untouched.
class Limiter {
public:
    explicit Limiter(float threshold = 0.9f, float releaseSeconds = 0.08f);
    void Process(float* stereo, int frames);
    float CurrentGain() const { return gain_; }
    void Reset() { gain_ = 1.0f; }

private:
    float threshold_;
    float releaseCoefficient_;
    float gain_ = 1.0f;
};

}  // namespace engine
