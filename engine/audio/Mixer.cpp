/*
 * Adds one voice at a time into a shared stereo block and limits the finished sum. MixVoice waits
 * out the voice's delay, then skips ahead when silent, copies samples when the rates match, or
 * interpolates. The playhead lives in the voice and the limiter's gain in the limiter, so both
 * continue from block to block and a limiter should serve one stream.
 */
#include "engine/audio/Mixer.h"
#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Advances a playhead without producing sound; false when a one-time clip ran out.
bool Skip(double& pos, double step, int frames, double length, bool loop) {
    pos += step * frames;
    if (pos < length) return true;
    if (!loop) return false;
    // One call can pass the end several times: length 100, position 90 and an advance of 250 give
    // 340, which wraps to 40.
    pos = std::fmod(pos, length);
    return true;
}
}  // namespace

bool Mixer::MixVoice(Voice& v, const VoiceParams& p, float* out, int frames) {
    if (!v.active) return false;
    const AudioClip* clip = v.clip.Get();
    // An empty clip has to stop here: when looping, the copy loop below would take 0 frames each
    // round and never end.
    if (!clip || clip->Frames() == 0) {
        v.active = false;
        v.position = 0;
        return false;
    }
    int start = 0;
    if (v.delay > 0) {
        // A delay of 1500 with 1024-frame blocks leaves 476 after the first, so the sound starts
        // at frame 476 of the second.
        if (v.delay >= frames) {
            v.delay -= frames;
            return true;
        }
        start = static_cast<int>(v.delay);
        v.delay = 0;
    }
    const int64_t length = clip->Frames();
    const double lengthD = static_cast<double>(length);
    // Clip frames per output frame: a 16 kHz clip at pitch 1 steps by 1/3, a 24 kHz clip at pitch
    // 2 by exactly 1.
    const double step = static_cast<double>(std::max(p.pitch, 0.0f)) * clip->SampleRate() / AudioFormat::SampleRate;
    const float pan = std::clamp(p.pan, -1.0f, 1.0f);
    // Panning only lowers the far side: pan 0.5 gives left 0.5 and right 1, and the centre leaves
    // both at full gain.
    const float gl = p.gain * std::min(1.0f, 1.0f - pan);
    const float gr = p.gain * std::min(1.0f, 1.0f + pan);
    // Stored samples are scaled back to ±1 together with the gain.
    const float sl = gl * (1.0f / AudioClip::PcmScale), sr = gr * (1.0f / AudioClip::PcmScale);
    const int16_t* s = clip->Pcm().data();
    const int ch = clip->Channels();
    const int rc = ch - 1;  // right channel of the clip (mono: the same sample)

    auto finish = [&](bool alive) {
        v.active = alive;
        if (!alive) v.position = 0;
        return alive;
    };

    if (step <= 0) return true;  // frozen
    if (p.gain == 0.0f) {
        bool alive = Skip(v.position, step, frames - start, lengthD, p.loop);
        return finish(alive);
    }

    double pos = v.position;
    int i = start;
    // The playhead must also be on a whole frame. A fraction left by an earlier pitch change goes
    // through interpolation even at step 1.
    if (step == 1.0 && pos == std::floor(pos)) {
        // Same rate as the output: straight copy, segment by segment up to the clip end.
        int64_t ip = static_cast<int64_t>(pos);
        while (i < frames) {
            // A looping clip of 1000 frames at 900 fills a 1024-frame block with 100 frames, then
            // 924 from the start.
            const int64_t n = std::min<int64_t>(frames - i, length - ip);
            const int16_t* src = s + ip * ch;
            float* dst = out + static_cast<ptrdiff_t>(i) * 2;
            for (int64_t k = 0; k < n; ++k) {
                dst[2 * k] += static_cast<float>(src[k * ch]) * sl;
                dst[2 * k + 1] += static_cast<float>(src[k * ch + rc]) * sr;
            }
            i += static_cast<int>(n);
            ip += n;
            if (ip >= length) {
                if (!p.loop) return finish(false);
                ip = 0;
            }
        }
        v.position = static_cast<double>(ip);
        return finish(true);
    }

    // Resampling by linear interpolation between neighbouring clip frames.
    for (; i < frames; ++i) {
        if (pos >= lengthD) {
            if (!p.loop) return finish(false);
            pos = std::fmod(pos, lengthD);
        }
        const int64_t a = static_cast<int64_t>(pos);
        int64_t b = a + 1;
        const float frac = static_cast<float>(pos - static_cast<double>(a));
        float l1 = 0, r1 = 0;
        // The last frame blends into frame 0 when looping, otherwise into silence.
        if (b >= length) b = p.loop ? 0 : -1;
        if (b >= 0) {
            l1 = s[b * ch];
            r1 = s[b * ch + rc];
        }
        const float l0 = s[a * ch], r0 = s[a * ch + rc];
        out[2 * i] += (l0 + (l1 - l0) * frac) * sl;
        out[2 * i + 1] += (r0 + (r1 - r0) * frac) * sr;
        pos += step;
    }
    // Ending on the block's last step finishes the voice now, not one block later.
    if (pos >= lengthD) {
        if (!p.loop) return finish(false);
        pos = std::fmod(pos, lengthD);
    }
    v.position = pos;
    return finish(true);
}

Limiter::Limiter(float threshold, float releaseSeconds)
    : threshold_(std::clamp(threshold, 0.01f, 1.0f)),
      releaseCoefficient_(static_cast<float>(std::exp(-1.0 / (std::max(releaseSeconds, 0.001f) * AudioFormat::SampleRate)))) {}

void Limiter::Process(float* x, int frames) {
    for (int i = 0; i < frames; ++i) {
        float& l = x[2 * i];
        float& r = x[2 * i + 1];
        // Infinity would drive the gain to 0 and come out as NaN, and NaN would pass through the
        // clamp below.
        if (!std::isfinite(l)) l = 0.0f;
        if (!std::isfinite(r)) r = 0.0f;
        // One gain for both channels keeps the stereo balance. With threshold 0.9, a peak of 1.8
        // asks for 0.5.
        const float peak = std::max(std::abs(l), std::abs(r));
        const float wanted = peak > threshold_ ? threshold_ / peak : 1.0f;
        // Instant attack, smooth release: the gain never rises above what this sample allows.
        if (wanted < gain_) gain_ = wanted;
        else gain_ = wanted + (gain_ - wanted) * releaseCoefficient_;
        if (wanted == 1.0f && gain_ > 0.9999f) gain_ = 1.0f;  // settle instead of creeping into denormals
        l = std::clamp(l * gain_, -1.0f, 1.0f);
        r = std::clamp(r * gain_, -1.0f, 1.0f);
    }
}

}  // namespace engine
