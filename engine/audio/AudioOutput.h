#pragma once
// Where mixed audio goes: the null output (nothing is heard, the mix still runs so playback
// state stays the same as with sound) or an SDL audio device fed through a ring buffer.
#include "engine/audio/AudioRingBuffer.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

struct AudioOutputStats {
    int64_t framesWritten = 0;  // accepted from the mixer
    int64_t framesDropped = 0;  // refused because the device was too far behind
    int64_t framesPlayed = 0;   // taken by the device
    int64_t underruns = 0;      // device asked for more than there was
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Interleaved float stereo at 48 kHz.
    virtual void Write(const float* stereo, int frames) = 0;
    virtual void SetPaused(bool /*paused*/) {}
    virtual bool IsDevice() const { return false; }
    virtual std::string Name() const = 0;
    virtual AudioOutputStats Stats() const { return stats_; }

protected:
    AudioOutputStats stats_;
};

class NullAudioOutput final : public AudioOutput {
public:
    void Write(const float*, int frames) override { stats_.framesWritten += frames; }
    std::string Name() const override { return "null"; }
};

// The default SDL output device, float32 stereo 48 kHz (SDL converts if the hardware wants
// another format). The engine thread writes; SDL's audio thread pulls. Playback starts
// once a little audio is queued, and the queue is kept short so sound follows the game.
class SdlAudioOutput final : public AudioOutput {
public:
    // Null, with the reason in `error`, when no device opens.
    static std::unique_ptr<SdlAudioOutput> Open(std::string& error);
    ~SdlAudioOutput() override;

    void Write(const float* stereo, int frames) override;
    void SetPaused(bool paused) override;
    bool IsDevice() const override { return true; }
    std::string Name() const override { return name_; }
    AudioOutputStats Stats() const override;
    int DeviceBufferFrames() const { return deviceFrames_; }

    // Consumer side, run on the device thread: fills `frames` stereo frames.
    void Pull(float* out, int frames);

private:
    SdlAudioOutput();
    uint32_t device_ = 0;
    int deviceFrames_ = 0;
    size_t primeSamples_ = 0;
    size_t maxQueuedSamples_ = 0;
    std::string name_;
    AudioRingBuffer ring_;
    bool primed_ = false;  // device thread only (or under the device lock)
    std::atomic<int64_t> played_{0};
    std::atomic<int64_t> underruns_{0};
};

}  // namespace engine
