/*
 * Feeds an SDL playback device from the engine's mix through a ring buffer. The engine thread
 * writes blocks and SDL's audio thread pulls them; the ring and two atomic counters are what both
 * sides touch during normal running. Playback waits for a cushion of queued frames, and a cap on
 * the queue limits the delay. After an underrun or a resume, the cushion has to build up again.
 */
#include "engine/audio/AudioOutput.h"
#include "engine/audio/Mixer.h"
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace engine {

namespace {
// Must hold the device buffer plus the extra frames below: a 1024-frame device allows a queue of
// 5120 frames, about 107 ms at 48 kHz. With a larger device buffer, Open caps the queue at the
// ring's capacity.
constexpr size_t RingFrames = 8192;
// Queued audio beyond the device's own buffer: enough to ride out a slow frame, short
// enough that what is heard stays close to what the game shows.
constexpr size_t PrimeExtraFrames = 1024;
constexpr size_t MaxQueueExtraFrames = 4096;

void Callback(void* user, Uint8* stream, int len) {
    // SDL counts bytes, and a stereo float frame takes 8, so 8192 bytes are 1024 frames.
    static_cast<SdlAudioOutput*>(user)->Pull(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}
}  // namespace

SdlAudioOutput::SdlAudioOutput() : ring_(RingFrames * AudioFormat::Channels) {}

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
    SDL_AudioSpec want{}, have{};
    want.freq = AudioFormat::SampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioFormat::Channels;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = out.get();
    // Passing 0 for allowed changes makes SDL convert to the hardware's format, so the callback
    // can rely on float stereo. The device opens paused, which leaves time to set the queue limits
    // below before any audio is pulled.
    out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (out->device_ == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // The limits follow the buffer size the device actually got, which may differ from the 1024
    // requested.
    out->deviceFrames_ = have.samples > 0 ? have.samples : 1024;
    const size_t deviceFrames = static_cast<size_t>(out->deviceFrames_);
    out->primeSamples_ = (deviceFrames + PrimeExtraFrames) * AudioFormat::Channels;
    out->maxQueuedSamples_ = std::min((deviceFrames + MaxQueueExtraFrames) * AudioFormat::Channels, out->ring_.Capacity());
    const char* driver = SDL_GetCurrentAudioDriver();
    out->name_ = fmt::format("{} ({} Hz, {} frames)", driver ? driver : "sdl", have.freq, out->deviceFrames_);
    SDL_PauseAudioDevice(out->device_, 0);
    return out;
}

SdlAudioOutput::~SdlAudioOutput() {
    if (device_) {
        // Closing the device ends the callbacks before the ring is destroyed. After a failed Open
        // device_ is 0 and the subsystem has already been released there, so it is not released
        // twice.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioOutput::Write(const float* stereo, int frames) {
    if (frames <= 0) return;
    const size_t n = static_cast<size_t>(frames) * AudioFormat::Channels;
    const size_t queued = ring_.Available();
    // With a limit of 10240 samples and 9600 queued, room is 640: a block of 800 frames has its
    // first 320 written and 480 dropped.
    size_t room = queued < maxQueuedSamples_ ? maxQueuedSamples_ - queued : 0;
    // Only whole frames go in; half a frame would swap left and right for everything after it.
    room -= room % AudioFormat::Channels;
    const size_t put = ring_.Write(stereo, std::min(n, room));
    stats_.framesWritten += static_cast<int64_t>(put / AudioFormat::Channels);
    stats_.framesDropped += static_cast<int64_t>((n - put) / AudioFormat::Channels);
}

void SdlAudioOutput::Pull(float* out, int frames) {
    const size_t want = static_cast<size_t>(std::max(frames, 0)) * AudioFormat::Channels;
    // Silence is played until the cushion is there, without taking anything from the ring or
    // counting an underrun.
    if (!primed_) {
        if (ring_.Available() < primeSamples_) {
            std::memset(out, 0, want * sizeof(float));
            return;
        }
        primed_ = true;
    }
    const size_t got = ring_.Read(out, want);
    played_.fetch_add(static_cast<int64_t>(got / AudioFormat::Channels), std::memory_order_relaxed);
    if (got < want) {
        std::memset(out + got, 0, (want - got) * sizeof(float));
        underruns_.fetch_add(1, std::memory_order_relaxed);
        primed_ = false;  // wait for a cushion again instead of stuttering on every block
    }
}

void SdlAudioOutput::SetPaused(bool paused) {
    if (!device_) return;
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    if (!paused) {
        // Whatever was queued before the pause is stale now.
        SDL_LockAudioDevice(device_);
        ring_.Clear();
        // The device lock keeps Pull out while the ring is cleared and primed_ is reset, since
        // both belong to the device thread. The caller must be the writing thread, so that no
        // Write runs meanwhile.
        primed_ = false;
        SDL_UnlockAudioDevice(device_);
    }
}

AudioOutputStats SdlAudioOutput::Stats() const {
    // The written and dropped counts are plain fields updated by Write, so call this from the
    // engine thread. The other two come from the device thread and are therefore atomic.
    AudioOutputStats s = stats_;
    s.framesPlayed = played_.load(std::memory_order_relaxed);
    s.underruns = underruns_.load(std::memory_order_relaxed);
    return s;
}

}  // namespace engine
