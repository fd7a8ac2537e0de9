/*
 * Turns float samples or a WAV file into clips stored as 16-bit PCM. WAV loading has SDL decode
 * and convert the file to 48 kHz float, then hands the result to the same creation step that
 * generated sounds use, so validation and rounding happen in one place. Failures are logged and
 * give a null clip.
 */
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

ENGINE_REGISTER_TYPE(AudioClip).Base("Asset");

std::unique_ptr<AudioClip> AudioClip::Create(const std::string& name, std::vector<float> samples, int channels,
                                             int sampleRate) {
    if (channels != 1 && channels != 2) {
        Log::Error("Audio clip '{}': {} channels (only mono and stereo are supported)", name, channels);
        return nullptr;
    }
    if (sampleRate <= 0) {
        Log::Error("Audio clip '{}': sample rate {} is not positive", name, sampleRate);
        return nullptr;
    }
    // Five samples cannot form stereo frames and are refused. An empty list passes and makes a
    // clip of zero frames, which AudioSource declines to play.
    if (samples.size() % static_cast<size_t>(channels) != 0) {
        Log::Error("Audio clip '{}': {} samples do not make whole {}-channel frames", name, samples.size(), channels);
        return nullptr;
    }
    size_t bad = 0, loud = 0;
    for (float& s : samples) {
        // This test must come before the range test: NaN fails both comparisons and would slip
        // through, and infinity would be clamped to full scale instead of silenced.
        if (!std::isfinite(s)) {
            s = 0.0f;
            ++bad;
        } else if (s > 1.0f || s < -1.0f) {
            s = std::clamp(s, -1.0f, 1.0f);
            ++loud;
        }
    }
    if (bad) Log::Warning("Audio clip '{}': {} non-finite samples replaced by silence", name, bad);
    if (loud) Log::Warning("Audio clip '{}': {} samples beyond full scale clamped", name, loud);

    std::unique_ptr<AudioClip> clip(new AudioClip());
    clip->name = name;
    clip->channels_ = channels;
    clip->sampleRate_ = sampleRate;
    clip->frames_ = static_cast<int64_t>(samples.size() / static_cast<size_t>(channels));
    // Rounding is to the nearest step, halves away from zero: 1.0 gives 32767, -1.0 gives -32767
    // and 0.5 (16383.5) gives 16384. The clamping above keeps the cast within int16_t.
    clip->pcm_.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        clip->pcm_[i] = static_cast<int16_t>(std::lround(samples[i] * PcmScale));
    return clip;
}

std::vector<float> AudioClip::Samples() const {
    std::vector<float> out(pcm_.size());
    for (size_t i = 0; i < pcm_.size(); ++i) out[i] = pcm_[i] * (1.0f / PcmScale);
    return out;
}

std::unique_ptr<AudioClip> AudioClip::LoadWav(const std::string& path) {
    SDL_AudioSpec wav;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &wav, &data, &length)) {
        Log::Error("{}: cannot load WAV ({})", path, SDL_GetError());
        return nullptr;
    }
    // Mono stays mono; any higher channel count becomes stereo.
    const int outChannels = wav.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, outChannels,
                          DefaultSampleRate) < 0) {
        Log::Error("{}: cannot convert WAV ({})", path, SDL_GetError());
        SDL_FreeWAV(data);
        return nullptr;
    }
    // SDL converts in place, so the buffer needs room for the largest intermediate size. A 16-bit
    // file at 24 kHz grows at least fourfold: twice for float, twice for the rate.
    std::vector<Uint8> buffer(static_cast<size_t>(length) * static_cast<size_t>(std::max(cvt.len_mult, 1)));
    std::copy(data, data + length, buffer.begin());
    SDL_FreeWAV(data);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        Log::Error("{}: cannot convert WAV ({})", path, SDL_GetError());
        return nullptr;
    }
    // len_cvt is set only by a conversion. When none was needed, the bytes are already float
    // samples in the target layout and the original length holds.
    const int bytes = cvt.needed ? cvt.len_cvt : static_cast<int>(length);
    std::vector<float> samples(static_cast<size_t>(bytes) / sizeof(float));
    std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(float));
    // Drop a trailing partial frame a converter may leave.
    samples.resize(samples.size() - samples.size() % static_cast<size_t>(outChannels));

    std::string name = path;
    if (size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
    // "sfx/jump.loop.wav" gives the name "jump.loop". A dot in first place is kept, so ".wav" does
    // not become an empty name.
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return Create(name, std::move(samples), outChannels, DefaultSampleRate);
}

}  // namespace engine
