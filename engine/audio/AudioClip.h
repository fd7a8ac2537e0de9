#pragma once
// AudioClip: a sound held in memory as 16-bit PCM (mono or interleaved stereo), made from
// float samples, from the Synth generators or from a WAV file. Each sample is stored as
// round(s * 32767), so a sample read back is within 1/32767 of the float it was made from
// (half the memory of float storage; the music and weather loops are most of it). It is an
// asset, so a clip added to the asset database can be named by data files. Sources refer to
// clips by Ref, so a clip that is destroyed while playing just goes silent.
#include "engine/core/Component.h"
#include "engine/serialize/Asset.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip : public Asset {
    ENGINE_COMPONENT(AudioClip)
public:
    static constexpr int DefaultSampleRate = 48000;

    // Takes interleaved samples. Null (and an error naming the clip) when the channel count
    // is not 1 or 2, the rate is not positive or the samples do not fill whole frames.
    // Non-finite samples become 0 and values beyond ±1 are clamped (with a warning).
    static std::unique_ptr<AudioClip> Create(const std::string& name, std::vector<float> samples, int channels = 1,
                                             int sampleRate = DefaultSampleRate);
    // Loads a WAV file through SDL, converted to float at 48 kHz (more than two channels
    // are mixed down to stereo). Null and an error "<path>: <reason>" on failure.
    static std::unique_ptr<AudioClip> LoadWav(const std::string& path);

    int Channels() const { return channels_; }
    int SampleRate() const { return sampleRate_; }
    int64_t Frames() const { return frames_; }
    float Length() const { return static_cast<float>(static_cast<double>(frames_) / sampleRate_); }
    // Full scale of the stored samples: a stored value v reads back as v / PcmScale.
    static constexpr float PcmScale = 32767.0f;
    // The stored interleaved samples.
    const std::vector<int16_t>& Pcm() const { return pcm_; }
    // A float copy of every sample (tools and tests; the mixer reads Pcm()).
    std::vector<float> Samples() const;
    // Sample of `channel` at frame `frame` (no bounds check).
    float At(int64_t frame, int channel = 0) const {
        return pcm_[static_cast<size_t>(frame * channels_ + channel)] * (1.0f / PcmScale);
    }

private:
    AudioClip() = default;
    std::vector<int16_t> pcm_;
    int channels_ = 1;
    int sampleRate_ = DefaultSampleRate;
    int64_t frames_ = 0;
};

}  // namespace engine
