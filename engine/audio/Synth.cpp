/*
 * Builds sounds from numbers as mono float buffers. Tone and MakeNoise create samples; envelopes,
 * fades and filters then reshape them in place, and the mixing functions combine them. Render runs
 * that chain for each note of a sequence, and ToClip or ToLowRateClip turns a finished buffer into
 * a playable clip. Lengths in seconds are converted by Frames, and noise depends only on its seed
 * and arguments, so results are repeatable.
 */
#include "engine/audio/Synth.h"
#include <algorithm>
#include <cmath>

namespace engine {
namespace Synth {

namespace {
constexpr double TwoPi = 6.283185307179586;

// Correction that rounds off the jump of a saw or square edge (polynomial band-limited step).
float PolyBlep(double t, double dt) {
    if (dt <= 0) return 0.0f;
    // t is the phase and dt the phase step per sample, so only the samples next to the edge
    // change. The correction runs from -1 to 0 after the edge and from 0 to +1 before it; a saw at
    // phase 0 thus becomes -1 + 1 = 0, the middle of its jump.
    if (t < dt) {
        t /= dt;
        return static_cast<float>(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return static_cast<float>(t * t + t + t + 1.0);
    }
    return 0.0f;
}

float OnePoleCoefficient(float cutoffHz) {
    // Staying above 0 and below half the sample rate keeps the coefficient between 0 and 1, where
    // the filters are stable.
    const double fc = std::clamp<double>(cutoffHz, 1.0, SampleRate * 0.49);
    return static_cast<float>(1.0 - std::exp(-TwoPi * fc / SampleRate));
}
}  // namespace

size_t Frames(float seconds) {
    // Written as a negation so that NaN gives 0 frames too.
    if (!(seconds > 0)) return 0;
    return static_cast<size_t>(std::llround(static_cast<double>(seconds) * SampleRate));
}

// Note 69 is 440 Hz and every 12 notes double it, so 81 gives 880 Hz.
float MidiToHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// A zero state would stay zero for good, since shifts and xors of 0 give 0, so seed 0 is replaced.
Random::Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {
    // A few rounds so neighbouring seeds do not start out alike.
    for (int i = 0; i < 4; ++i) Next();
}

uint32_t Random::Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// Uses the top 24 bits, which a float holds exactly, so the result reaches 0 but stays below 1.
float Random::Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
float Random::Signed() { return Unit() * 2.0f - 1.0f; }

// Adds up phase sample by sample instead of computing it from time, so the wave stays continuous
// while the pitch sweeps. A negative f1 means a steady pitch at f0.
Buffer Tone(Wave wave, float f0, float seconds, float amplitude, float f1, Sweep sweep) {
    const size_t n = Frames(seconds);
    Buffer out(n);
    if (n == 0) return out;
    if (f1 < 0) f1 = f0;
    // A ratio needs both ends above 0; otherwise an exponential sweep falls back to the linear
    // one.
    const bool exponential = sweep == Sweep::Exponential && f0 > 0 && f1 > 0;
    // Spread over n - 1 steps so the last sample lands on f1: from 200 to 800 Hz in three samples,
    // the exponential sweep gives 200, 400, 800 and the linear one 200, 500, 800.
    const double ratio = exponential && n > 1 ? std::pow(static_cast<double>(f1) / f0, 1.0 / static_cast<double>(n - 1)) : 1.0;
    const double linearStep = n > 1 ? (static_cast<double>(f1) - f0) / static_cast<double>(n - 1) : 0.0;
    double freq = f0;
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dt = std::clamp(freq / SampleRate, 0.0, 0.5);
        float v = 0;
        switch (wave) {
            case Wave::Sine: v = static_cast<float>(std::sin(TwoPi * phase)); break;
            case Wave::Saw: v = static_cast<float>(2.0 * phase - 1.0) - PolyBlep(phase, dt); break;
            case Wave::Square: {
                v = phase < 0.5 ? 1.0f : -1.0f;
                // A square has two edges: the rise at phase 0 and the fall at 0.5, which takes the
                // same correction half a cycle later with the opposite sign.
                v += PolyBlep(phase, dt);
                v -= PolyBlep(std::fmod(phase + 0.5, 1.0), dt);
                break;
            }
            // No jump, so no correction. It starts at its peak of +1, unlike the sine, which
            // starts at 0.
            case Wave::Triangle: v = static_cast<float>(4.0 * std::abs(phase - 0.5) - 1.0); break;
        }
        out[i] = v * amplitude;
        phase += dt;
        if (phase >= 1.0) phase -= std::floor(phase);
        freq = exponential ? freq * ratio : freq + linearStep;
    }
    return out;
}

Buffer MakeNoise(Noise kind, float seconds, uint32_t seed, float amplitude) {
    const size_t n = Frames(seconds);
    Buffer out(n);
    Random rng(seed);
    switch (kind) {
        case Noise::White:
            for (float& s : out) s = rng.Signed();
            break;
        case Noise::Pink: {
            // Sum of leaky integrators at spread-out corners: close to -3 dB per octave.
            float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
            for (float& s : out) {
                const float w = rng.Signed();
                b0 = 0.99886f * b0 + w * 0.0555179f;
                b1 = 0.99332f * b1 + w * 0.0750759f;
                b2 = 0.96900f * b2 + w * 0.1538520f;
                b3 = 0.86650f * b3 + w * 0.3104856f;
                b4 = 0.55000f * b4 + w * 0.5329522f;
                b5 = -0.7616f * b5 - w * 0.0168980f;
                s = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f;
                // Set after the sum on purpose: b6 carries this white sample into the next output.
                b6 = w * 0.115926f;
            }
            break;
        }
        case Noise::Brown: {
            float b = 0;
            for (float& s : out) {
                // The division pulls the running sum back towards 0, so it cannot drift beyond ±1.
                b = (b + 0.02f * rng.Signed()) / 1.02f;
                s = b;
            }
            break;
        }
    }
    // The kinds come out at very different levels; scaling to the peak makes amplitude mean the
    // same for each.
    Normalize(out, amplitude);
    return out;
}

Buffer Silence(float seconds) { return Buffer(Frames(seconds), 0.0f); }

Buffer Envelope(const Adsr& env, float gate) {
    gate = std::max(gate, 0.0f);
    const float attack = std::max(env.attack, 0.0f), decay = std::max(env.decay, 0.0f);
    const float release = std::max(env.release, 0.0f);
    const float sustain = std::clamp(env.sustain, 0.0f, 1.0f);
    auto held = [&](float t) {
        // The strict comparisons skip a stage of length 0, so neither division is by zero. With
        // attack 0.1, decay 0.2 and sustain 0.5, time 0.2 gives 0.75.
        if (t < attack) return t / attack;
        if (t < attack + decay) return 1.0f - (1.0f - sustain) * (t - attack) / decay;
        return sustain;
    };
    const size_t gateFrames = Frames(gate);
    const size_t n = gateFrames + Frames(release);
    // The release starts from the level actually reached: a gate of 0.1 s in a 0.2 s attack fades
    // from 0.5, not from sustain.
    const float endLevel = held(gate);
    Buffer out(n);
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / SampleRate;
        if (i < gateFrames) out[i] = held(t);
        else out[i] = release > 0 ? endLevel * (1.0f - (t - gate) / release) : 0.0f;
        // Stage lengths are rounded to whole frames, so the release line can end slightly below 0.
        out[i] = std::max(out[i], 0.0f);
    }
    return out;
}

void ApplyAdsr(Buffer& buf, const Adsr& env, float gate) {
    // A negative gate is chosen so that the release ends with the buffer: 2 s with a 0.5 s release
    // gives 1.5 s. A release longer than the buffer gives gate 0.
    if (gate < 0) gate = std::max(0.0f, static_cast<float>(buf.size()) / SampleRate - std::max(env.release, 0.0f));
    const Buffer e = Envelope(env, gate);
    // Samples beyond the envelope are silenced, not left at full level.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] *= i < e.size() ? e[i] : 0.0f;
}

void ApplyDecay(Buffer& buf, float seconds) {
    if (!(seconds > 0)) return;
    // The factor per sample that reaches a thousandth after the given time; the decay carries on
    // past it to the end of the buffer.
    const double k = std::exp(-6.907755 / (static_cast<double>(seconds) * SampleRate));  // -60 dB
    double g = 1.0;
    for (float& s : buf) {
        s = static_cast<float>(s * g);
        g *= k;
    }
}

void ApplyFadeIn(Buffer& buf, float seconds) {
    const size_t n = std::min(Frames(seconds), buf.size());
    // Begins at exactly 0 and stops one step short of 1, since the next sample is already at full
    // level.
    for (size_t i = 0; i < n; ++i) buf[i] *= static_cast<float>(i) / static_cast<float>(n);
}

void ApplyFadeOut(Buffer& buf, float seconds) {
    const size_t n = std::min(Frames(seconds), buf.size());
    // The fade-in mirrored: i counts back from the end, so the last sample becomes 0.
    for (size_t i = 0; i < n; ++i) buf[buf.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

void LowPass(Buffer& buf, float cutoffHz) {
    const float a = OnePoleCoefficient(cutoffHz);
    float y = 0;
    for (float& s : buf) {
        y += a * (s - y);
        s = y;
    }
}

void HighPass(Buffer& buf, float cutoffHz) {
    const float a = OnePoleCoefficient(cutoffHz);
    float y = 0;
    for (float& s : buf) {
        // y follows the low frequencies as in LowPass; subtracting it leaves the high ones.
        y += a * (s - y);
        s -= y;
    }
}

void LowPass(Buffer& buf, const Buffer& cutoffHz) {
    // Without this, size() - 1 below would wrap round on an empty curve.
    if (cutoffHz.empty()) return;
    float y = 0;
    for (size_t i = 0; i < buf.size(); ++i) {
        // A cutoff curve shorter than the sound holds its last value.
        const float a = OnePoleCoefficient(cutoffHz[std::min(i, cutoffHz.size() - 1)]);
        y += a * (buf[i] - y);
        buf[i] = y;
    }
}

void Gain(Buffer& buf, float gain) {
    for (float& s : buf) s *= gain;
}

float Peak(const Buffer& buf) {
    float p = 0;
    for (float s : buf) p = std::max(p, std::abs(s));
    return p;
}

float Rms(const Buffer& buf) {
    if (buf.empty()) return 0.0f;
    double sum = 0;
    for (float s : buf) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(buf.size())));
}

void Normalize(Buffer& buf, float peak) {
    const float p = Peak(buf);
    // A silent buffer has no peak to scale from and stays as it is.
    if (p > 0) Gain(buf, peak / p);
}

void MixInto(Buffer& dst, const Buffer& src, float gain, size_t offset) {
    // Grows dst to hold all of src, so src must be a different buffer. MixIntoLoop keeps the
    // length and wraps instead.
    if (dst.size() < offset + src.size()) dst.resize(offset + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[offset + i] += src[i] * gain;
}

void MixIntoLoop(Buffer& dst, const Buffer& src, float gain, size_t offset) {
    if (dst.empty()) return;
    for (size_t i = 0; i < src.size(); ++i) dst[(offset + i) % dst.size()] += src[i] * gain;
}

// Shortens the buffer by the fade length and blends the removed end into the start. With 10 frames
// and a fade of 2, 8 remain and frame 0 is mostly old frame 8, which followed frame 7, so the jump
// back is smooth. The fade is at most half the buffer, so the two parts never overlap.
void MakeLoopable(Buffer& buf, float seconds) {
    const size_t n = std::min(Frames(seconds), buf.size() / 2);
    if (n == 0) return;
    const size_t keep = buf.size() - n;
    for (size_t i = 0; i < n; ++i) {
        // Equal-power fade: the blend of two unrelated noises keeps its loudness.
        const double t = (static_cast<double>(i) + 0.5) / static_cast<double>(n) * (TwoPi / 4);
        buf[i] = static_cast<float>(buf[i] * std::sin(t) + buf[keep + i] * std::cos(t));
    }
    buf.resize(keep);
}

// The result is exactly the sequence's length. With wrap, a release running past the end sounds
// over the beginning, as a loop needs; without it, the release is cut off there.
Buffer Render(const Sequence& seq, bool wrap) {
    const float spb = seq.SecondsPerBeat();
    Buffer out(Frames(seq.lengthBeats * spb), 0.0f);
    for (const Note& note : seq.notes) {
        const float gate = note.beats * spb;
        Buffer tone = Tone(note.wave, MidiToHz(note.midi), gate + std::max(note.env.release, 0.0f), note.velocity);
        ApplyAdsr(tone, note.env, gate);
        const size_t at = Frames(note.beat * spb);
        if (wrap) MixIntoLoop(out, tone, 1.0f, at);
        else if (at < out.size()) {
            // Trimmed first, because MixInto would otherwise lengthen the output.
            tone.resize(std::min(tone.size(), out.size() - at));
            MixInto(out, tone, 1.0f, at);
        }
    }
    return out;
}

std::unique_ptr<AudioClip> ToClip(const std::string& name, Buffer buf) {
    return AudioClip::Create(name, std::move(buf), 1, SampleRate);
}

std::unique_ptr<AudioClip> ToLowRateClip(const std::string& name, const Buffer& buf) {
    static_assert(LowRateDivisor == 3, "the mean below is centred on three samples");
    const size_t n = buf.size();
    // Whole groups of three only; one or two samples left at the end start no output sample of
    // their own.
    Buffer low(n / LowRateDivisor);
    // Centred on the sample it stands for (no shift in time); the neighbours wrap around,
    // so a loop stays seamless.
    for (size_t i = 0; i < low.size(); ++i) {
        const size_t c = i * LowRateDivisor;
        // Averaging before dropping samples softens the high frequencies the lower rate cannot
        // hold. Adding n before subtracting 1 keeps the unsigned index from going below 0: for c =
        // 0 it reads the last sample.
        low[i] = (buf[(c + n - 1) % n] + buf[c] + buf[(c + 1) % n]) / 3.0f;
    }
    return AudioClip::Create(name, std::move(low), 1, SampleRate / LowRateDivisor);
}

}  // namespace Synth
}  // namespace engine
