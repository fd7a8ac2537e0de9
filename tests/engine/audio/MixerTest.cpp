// The mixer's voice rendering and the limiter, on small hand-made clips.
#include "engine/audio/Mixer.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace engine;

namespace {

// Clips store 16-bit samples: what a voice plays is within one step of the float it was made from.
constexpr float kPcmStep = 1.0f / 32767;

// Mono clip whose frame i holds i / 1000, so every output sample names the frame it came from.
std::unique_ptr<AudioClip> Ramp(int frames, int rate = 48000) {
    std::vector<float> s(static_cast<size_t>(frames));
    // Neighbouring frames differ by 0.001, far more than a 16-bit step, so frames stay
    // distinguishable after storage. Lengths up to 1000 keep the values below 1.
    for (int i = 0; i < frames; ++i) s[static_cast<size_t>(i)] = static_cast<float>(i) / 1000.0f;
    return AudioClip::Create("ramp", std::move(s), 1, rate);
}

// A voice at its default position, ready to mix. The caller keeps ownership of the clip and must
// hold it while the voice is used.
Voice Start(AudioClip* c) {
    Voice v;
    v.clip.Reset(c);
    v.active = true;
    return v;
}

// A 100-frame clip over two blocks of 64. Ten frames of delay leave room for clip frames 0 to 53
// in the first block, so the position ends at 54. The second block takes the remaining 46, with
// frame 99 at index 45 and silence after it, and the voice then resets itself and returns false.
TEST(Mixer, CopiesAtOutputRateAndEndsAtTheClipEnd) {
    auto clip = Ramp(100);
    Voice v = Start(clip.get());
    v.delay = 10;
    std::vector<float> out(2 * 64, 0.0f);
    EXPECT_TRUE(Mixer::MixVoice(v, {}, out.data(), 64));
    EXPECT_EQ(out[2 * 9], 0.0f);  // still waiting
    EXPECT_FLOAT_EQ(out[2 * 10], 0.0f);
    EXPECT_NEAR(out[2 * 63], 0.053f, kPcmStep);
    EXPECT_NEAR(out[2 * 63 + 1], 0.053f, kPcmStep);
    EXPECT_EQ(v.position, 54.0);

    // Cleared so that whatever the second block leaves untouched reads as silence.
    std::fill(out.begin(), out.end(), 0.0f);
    EXPECT_FALSE(Mixer::MixVoice(v, {}, out.data(), 64));
    EXPECT_NEAR(out[2 * 45], 0.099f, kPcmStep);
    EXPECT_EQ(out[2 * 46], 0.0f);
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.position, 0.0);
}

TEST(Mixer, LoopsAClipShorterThanTheBlock) {
    auto clip = Ramp(10);
    Voice v = Start(clip.get());
    VoiceParams p;
    p.loop = true;
    std::vector<float> out(2 * 25, 0.0f);
    EXPECT_TRUE(Mixer::MixVoice(v, p, out.data(), 25));
    for (int i = 0; i < 25; ++i) ASSERT_NEAR(out[2 * i], static_cast<float>(i % 10) / 1000.0f, kPcmStep) << i;
    // 25 output frames are two full passes of ten and five frames of a third.
    EXPECT_EQ(v.position, 5.0);
}

// The step is pitch times clip rate over the 48 kHz output rate, so half pitch and half rate give
// the same 0.5. On a ramp, linear interpolation gives the exact in-between value, so output frame
// i must hold i * step / 1000. At step 1.5, 100 output frames leave the position at 150.
TEST(Mixer, ResamplesByPitchAndByClipRate) {
    struct Case {
        float pitch;
        int rate;
        double step;  // clip frames per output frame
    };
    for (Case c : {Case{0.5f, 48000, 0.5}, Case{1.0f, 24000, 0.5}, Case{1.5f, 48000, 1.5}, Case{1.0f, 44100, 44100.0 / 48000}}) {
        auto clip = Ramp(1000, c.rate);
        Voice v = Start(clip.get());
        VoiceParams p;
        p.pitch = c.pitch;
        std::vector<float> out(2 * 100, 0.0f);
        ASSERT_TRUE(Mixer::MixVoice(v, p, out.data(), 100));
        for (int i = 0; i < 100; ++i)
            ASSERT_NEAR(out[2 * i], i * c.step / 1000.0, 1e-5 + kPcmStep) << "pitch " << c.pitch << " rate " << c.rate << " frame " << i;
        EXPECT_NEAR(v.position, 100 * c.step, 1e-9);
    }
}

TEST(Mixer, StereoClipKeepsItsChannelsAndSilentVoicesStillAdvance) {
    auto clip = AudioClip::Create("lr", {0.25f, -0.5f, 0.25f, -0.5f, 0.25f, -0.5f}, 2);
    Voice v = Start(clip.get());
    std::vector<float> out(2 * 2, 0.0f);
    Mixer::MixVoice(v, {}, out.data(), 2);
    const float want[] = {0.25f, -0.5f, 0.25f, -0.5f};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(out[i], want[i], kPcmStep) << i;

    VoiceParams quiet;
    quiet.gain = 0.0f;
    std::fill(out.begin(), out.end(), 0.0f);
    // Three stereo frames less the two already mixed. A voice that did not advance at zero gain
    // would still report itself as active here.
    EXPECT_FALSE(Mixer::MixVoice(v, quiet, out.data(), 2));  // one frame was left
    EXPECT_EQ(out, (std::vector<float>(4, 0.0f)));
}

// A clip's mix against the same mix done on the floats it was made from: at the output
// rate, resampled, panned and looped, every output sample stays within one 16-bit step
// (times the gain) of the float mix.
TEST(Mixer, MixOfAStoredClipMatchesTheFloatMix) {
    std::vector<float> src(997);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = 0.9f * std::sin(0.031f * i) + 0.07f * std::sin(1.7f * i);  // not on the 16-bit grid
    auto clip = AudioClip::Create("tone", src, 1);
    ASSERT_TRUE(clip);
    // Reference sample by linear interpolation; pos must lie inside the clip. The last frame
    // blends towards the first when looping and towards silence otherwise.
    auto floatAt = [&](double pos, bool loop) {
        const size_t a = static_cast<size_t>(pos);
        const float frac = static_cast<float>(pos - static_cast<double>(a));
        const float s1 = a + 1 < src.size() ? src[a + 1] : (loop ? src[0] : 0.0f);
        return src[a] + (s1 - src[a]) * frac;
    };
    struct Case {
        float pitch, gain, pan;
        bool loop;
    };
    for (Case c : {Case{1.0f, 1.0f, 0.0f, false}, Case{1.0f, 0.8f, -0.5f, true}, Case{0.73f, 1.0f, 0.3f, true},
                   Case{1.6f, 0.5f, 0.0f, false}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " gain " << c.gain << " pan " << c.pan);
        Voice v = Start(clip.get());
        VoiceParams p;
        p.pitch = c.pitch;
        p.gain = c.gain;
        p.pan = c.pan;
        p.loop = c.loop;
        const int frames = 1500;  // past the clip's end
        std::vector<float> out(2 * frames, 0.0f);
        Mixer::MixVoice(v, p, out.data(), frames);
        // The nearer side keeps full gain and the other drops: gain 0.8 at pan -0.5 gives 0.8 left
        // and 0.4 right.
        const float gl = c.gain * std::min(1.0f, 1.0f - c.pan), gr = c.gain * std::min(1.0f, 1.0f + c.pan);
        double pos = 0;
        int compared = 0;
        for (int i = 0; i < frames; ++i, pos += c.pitch) {
            if (pos >= src.size()) {
                if (!c.loop) break;
                // Wrapping keeps the fraction. At pitch 0.73, output frame 1366 lands on about
                // 997.18 and continues from 0.18.
                pos = std::fmod(pos, static_cast<double>(src.size()));
            }
            const float want = floatAt(pos, c.loop);
            ASSERT_NEAR(out[2 * i], want * gl, gl * kPcmStep + 1e-6) << "frame " << i;
            ASSERT_NEAR(out[2 * i + 1], want * gr, gr * kPcmStep + 1e-6) << "frame " << i;
            ++compared;
        }
        // Guards against a comparison that stopped early. The shortest case, pitch 1.6 without
        // loop, covers 624 frames before the clip ends.
        EXPECT_GT(compared, 600);
    }
}

// Three blocks go through one limiter, so its gain carries over: quiet input passes bit for bit,
// loud input is held at 0.9, and the block after that starts reduced and recovers.
TEST(Limiter, LeavesQuietAudioAloneHoldsPeaksAndRecovers) {
    Limiter lim(0.9f, 0.01f);
    std::vector<float> quiet(2 * 100, 0.5f);
    lim.Process(quiet.data(), 100);
    EXPECT_EQ(quiet, std::vector<float>(200, 0.5f));

    std::vector<float> loud(2 * 100);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 4 < 2 ? 4.0f : -3.0f);
    // One NaN in the right channel of the fourth frame must not reach the output or spoil the gain
    // for the samples after it.
    loud[7] = NAN;
    lim.Process(loud.data(), 100);
    for (float s : loud) {
        ASSERT_TRUE(std::isfinite(s));
        ASSERT_LE(std::abs(s), 0.9f + 1e-6f);
    }
    // The very first sample is already at the limit, so the gain has to drop at once: 0.9 / 4 =
    // 0.225.
    EXPECT_NEAR(std::abs(loud[0]), 0.9f, 1e-6);

    std::vector<float> after(2 * 4800, 0.5f);  // 100 ms, ten release times
    lim.Process(after.data(), 4800);
    EXPECT_LT(after[0], 0.5f);
    // Exact equality is intended: the gain has to land on 1 itself, not merely come close to it.
    EXPECT_EQ(after.back(), 0.5f);
    EXPECT_EQ(lim.CurrentGain(), 1.0f);
}

}  // namespace
