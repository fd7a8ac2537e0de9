// The synthesis toolbox and the named presets built on it.
#include "engine/audio/Mixer.h"
#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace engine;
using namespace engine::Synth;

namespace {

// Counts sign changes between neighbouring samples in [from, to), with zero taken as positive. A
// tone of f Hz changes sign 2f times a second, so the count measures frequency. The default end is
// clamped to the buffer size, and a range of fewer than two samples gives 0.
int ZeroCrossings(const Buffer& b, size_t from = 0, size_t to = SIZE_MAX) {
    int n = 0;
    to = std::min(to, b.size());
    for (size_t i = from + 1; i < to; ++i)
        if ((b[i - 1] < 0) != (b[i] < 0)) ++n;
    return n;
}

TEST(Synth, OscillatorsHaveTheirFrequencyAndSweepsReachTheirEnd) {
    for (Wave w : {Wave::Sine, Wave::Square, Wave::Triangle, Wave::Saw}) {
        Buffer b = Tone(w, 440.0f, 1.0f, 0.5f);
        ASSERT_EQ(b.size(), 48000u);
        // 440 Hz for 1 s crosses zero 2 * 440 = 880 times; the slack of 3 covers the two ends and
        // the jumps of the square and saw.
        EXPECT_NEAR(ZeroCrossings(b), 880, 3) << static_cast<int>(w);
        EXPECT_LE(Peak(b), 0.5f * 1.1f);
        // At amplitude 0.5 the ideal RMS runs from about 0.29 (triangle, saw) to 0.5 (square), so
        // 0.15 only catches a wave that is far too quiet.
        EXPECT_GT(Rms(b), 0.15f);
    }
    Buffer sweep = Tone(Wave::Sine, 100.0f, 2.0f, 1.0f, 1600.0f);
    // Over the first and last 0.1 s the frequency is near 100 and near 1600 Hz.
    EXPECT_NEAR(ZeroCrossings(sweep, 0, 4800), 2 * 100 * 0.1 * 1.07, 4);
    // The default sweep multiplies the frequency by a constant factor per second: 16 times over 2
    // s is about 1.15 times over 0.1 s. The mean is therefore 1.07 times the start frequency in
    // the first window and 0.93 times the end frequency in the last. A linear sweep would give
    // about 27 crossings in the first window, outside its tolerance.
    EXPECT_NEAR(ZeroCrossings(sweep, 96000 - 4800), 2 * 1600 * 0.1 * 0.93, 6);
    Buffer linear = Tone(Wave::Sine, 1000.0f, 1.0f, 1.0f, 0.0f, Sweep::Linear);
    EXPECT_NEAR(ZeroCrossings(linear), 1000, 4);  // average 500 Hz
}

TEST(Synth, AdsrShapesTheNote) {
    const Adsr env{0.1f, 0.1f, 0.5f, 0.2f};
    Buffer e = Envelope(env, 0.5f);
    // The note is held for 0.5 s and the 0.2 s release is added after it, hence 0.7 s.
    ASSERT_EQ(e.size(), Frames(0.7f));
    EXPECT_NEAR(e[Frames(0.05f)], 0.5f, 1e-3);  // half way up
    EXPECT_NEAR(e[Frames(0.1f)], 1.0f, 1e-3);   // top of the attack
    EXPECT_NEAR(e[Frames(0.3f)], 0.5f, 1e-3);   // sustain
    EXPECT_NEAR(e[Frames(0.6f)], 0.25f, 1e-3);  // half way down the release
    EXPECT_NEAR(e.back(), 0.0f, 1e-3);

    // Released during the attack: the release starts from where the attack got to.
    Buffer early = Envelope(env, 0.05f);
    // At 0.05 s the attack has reached 0.5. Half of the 0.2 s release later, at 0.15 s, half of
    // that level is left: 0.25.
    EXPECT_NEAR(early[Frames(0.15f)], 0.25f, 1e-3);

    Buffer b(Frames(1.0f), 1.0f);
    ApplyAdsr(b, env, 0.5f);
    EXPECT_EQ(b[Frames(0.8f)], 0.0f);  // past the envelope
}

TEST(Synth, FiltersPassTheirBandAndCutTheOther) {
    // Filters a sine in place and returns the RMS of what is left after the first 0.1 s, so the
    // start-up transient does not count.
    auto rmsAfter = [](float hz, bool low, float cutoff) {
        Buffer b = Tone(Wave::Sine, hz, 0.5f);
        low ? LowPass(b, cutoff) : HighPass(b, cutoff);
        b.erase(b.begin(), b.begin() + 4800);  // skip the settling
        return Rms(b);
    };
    // RMS of a sine of amplitude 1, which is 1 / sqrt(2).
    const float full = 0.7071f;
    EXPECT_GT(rmsAfter(50, true, 1000), 0.95f * full);
    EXPECT_LT(rmsAfter(10000, true, 200), 0.05f * full);
    EXPECT_GT(rmsAfter(10000, false, 200), 0.95f * full);
    EXPECT_LT(rmsAfter(20, false, 2000), 0.05f * full);
}

TEST(Synth, NoiseIsSeededAndColoured) {
    for (Noise kind : {Noise::White, Noise::Pink, Noise::Brown}) {
        Buffer a = MakeNoise(kind, 0.5f, 42, 0.8f);
        EXPECT_EQ(a, MakeNoise(kind, 0.5f, 42, 0.8f));
        EXPECT_NE(a, MakeNoise(kind, 0.5f, 43, 0.8f));
        // The peak has to land on the requested amplitude, not merely stay below it.
        EXPECT_NEAR(Peak(a), 0.8f, 1e-5);
    }
    // Redder noise changes less from one sample to the next.
    auto roughness = [](const Buffer& b) {
        // Dividing the summed steps by the RMS cancels loudness, so only the colour matters. The
        // sum is not divided by the length, so compare buffers of equal length only.
        double d = 0;
        for (size_t i = 1; i < b.size(); ++i) d += std::abs(b[i] - b[i - 1]);
        return d / Rms(b);
    };
    const double white = roughness(MakeNoise(Noise::White, 1.0f, 1));
    const double pink = roughness(MakeNoise(Noise::Pink, 1.0f, 1));
    const double brown = roughness(MakeNoise(Noise::Brown, 1.0f, 1));
    EXPECT_GT(white, 1.5 * pink);
    EXPECT_GT(pink, 2.0 * brown);
}

TEST(Synth, MixingAndLoopSeams) {
    Buffer dst(4, 1.0f);
    MixInto(dst, {1, 1, 1}, 0.5f, 2);
    // Samples 2 and 3 gain 0.5, and the third source sample falls past the end, so the buffer
    // grows from 4 to 5.
    EXPECT_EQ(dst, (Buffer{1, 1, 1.5f, 1.5f, 0.5f}));
    MixIntoLoop(dst, {1, 1, 1}, 1.0f, 4);
    // Here the length stays 5: the first source sample lands on index 4 and the other two wrap to
    // 0 and 1.
    EXPECT_EQ(dst, (Buffer{2, 2, 1.5f, 1.5f, 1.5f}));

    Buffer ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    MakeLoopable(ramp, 200.0f / SampleRate);
    // The 200 samples of overlap are taken off the length, 1000 - 200 = 800.
    ASSERT_EQ(ramp.size(), 800u);
    EXPECT_NEAR(ramp.front(), 800.0f, 2.0f);  // continues from where the end leaves off
    // By the end of the crossfade the original samples are back.
    EXPECT_NEAR(ramp[199], 199.0f, 5.0f);
}

TEST(Synth, SequencesRenderTheirNotesAndWrapTails) {
    Sequence seq;
    seq.bpm = 60;
    seq.lengthBeats = 2;
    // At 60 bpm a beat is a second, so the note sounds from 1.5 s to 2 s and its 0.4 s release
    // runs past the end. Note 69 is A4, 440 Hz.
    seq.notes.push_back({1.5f, 0.5f, 69, 1.0f, Wave::Sine, Adsr{0.001f, 0.0f, 1.0f, 0.4f}});
    Buffer looped = Render(seq, true);
    Buffer cut = Render(seq, false);
    ASSERT_EQ(looped.size(), Frames(2.0f));
    EXPECT_EQ(Peak(Buffer(looped.begin(), looped.begin() + Frames(1.0f))) > 0.1f, true);  // tail wrapped
    EXPECT_EQ(Peak(Buffer(cut.begin(), cut.begin() + Frames(1.0f))), 0.0f);
    EXPECT_NEAR(ZeroCrossings(cut, Frames(1.5f), Frames(2.0f)), 440, 3);
}

TEST(Synth, EveryPresetIsAudibleDeterministicAndInRange) {
    for (const std::string& name : PresetNames()) {
        SCOPED_TRACE(name);
        auto a = MakePreset(name, 7);
        auto b = MakePreset(name, 7);
        // Stops here on a null clip, since the lines below dereference both.
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->name, name);
        EXPECT_EQ(a->SampleRate(), 48000);
        EXPECT_GT(a->Length(), 0.02f);
        EXPECT_LT(a->Length(), 12.0f);
        const Buffer& s = a->Samples();
        EXPECT_GT(Rms(s), 0.02f);
        EXPECT_LE(Peak(s), 1.0f);
        EXPECT_EQ(s, b->Samples());
    }
    for (const char* name : {"footstep", "thunder", "rain", "wind", "whoosh", "jetpack"})
        EXPECT_NE(MakePreset(name, 1)->Samples(), MakePreset(name, 2)->Samples()) << name;
}

TEST(Synth, LoopingPresetsJoinWithoutAClick) {
    for (const char* name : {"rain", "wind", "jetpack", "music_menu", "music_gameplay"}) {
        auto clip = MakePreset(name);
        const Buffer& s = clip->Samples();
        double typical = 0;
        for (size_t i = 1; i < s.size(); ++i) typical += std::abs(s[i] - s[i - 1]);
        typical /= static_cast<double>(s.size() - 1);
        const float seam = std::abs(s.front() - s.back());
        // When the clip loops, the last sample is followed by the first. That step may be up to
        // six times the average step inside the clip, plus a small floor for very quiet material.
        EXPECT_LT(seam, 6 * typical + 1e-3) << name;
    }
}

TEST(Synth, UnknownPresetIsAnError) {
    LogCapture log;
    EXPECT_EQ(MakePreset("kazoo"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Synth: no sound generator named 'kazoo'"));
}

}  // namespace

// A low-rate clip plays back, at the output rate, what it was made from: a low sound
// comes out the same (no shift in time), in a third of the samples.
TEST(Synth, LowRateClipPlaysBackTheSoundItWasMadeFrom) {
    Buffer b = Tone(Wave::Sine, 300.0f, 0.5f, 0.5f);
    MixInto(b, Tone(Wave::Sine, 90.0f, 0.5f, 0.3f));
    auto clip = ToLowRateClip("low", b);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->SampleRate(), SampleRate / 3);
    EXPECT_EQ(clip->Frames(), static_cast<int64_t>(b.size() / 3));

    Voice v;
    v.clip.Reset(clip.get());
    v.active = true;
    // Stops six output frames, two clip samples, before the end of the clip.
    const int frames = static_cast<int>(b.size()) - 6;
    std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
    Mixer::MixVoice(v, {}, out.data(), frames);
    double err = 0, ref = 0;
    for (int i = 0; i < frames; ++i) {
        // The output is interleaved stereo and only the left channel is compared. No scaling is
        // applied, so a default voice has to come through at unit gain.
        const double d = out[2 * static_cast<size_t>(i)] - b[static_cast<size_t>(i)];
        err += d * d;
        ref += static_cast<double>(b[static_cast<size_t>(i)]) * b[static_cast<size_t>(i)];
    }
    // A shift of a single output frame would already give an error of about 3%, so the 1% limit
    // checks timing as well as level.
    EXPECT_LT(std::sqrt(err / ref), 0.01) << "relative RMS error of the played-back sound";
}
