// Clips from samples and from WAV files, and what happens to bad input.
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Checks that audio clips keep their samples, shape and length, whether built from floats or
// loaded from WAV files, and that bad input is either refused or repaired with a logged reason.
// Stored values are rounded to a 16-bit grid, so most comparisons allow one step of it or a wider
// margin. The loading tests write their own small files into the test binary folder first and then
// read them back through LoadWav.
constexpr float kPcmStep = 1.0f / 32767;  // clips hold 16-bit samples

TEST(AudioClip, CreateDescribesItsSamples) {
    // Channels and rate are left to their defaults, mono and 48000 Hz, which is why 24000 samples
    // last half a second.
    auto mono = AudioClip::Create("beep", std::vector<float>(24000, 0.5f));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->name, "beep");
    EXPECT_EQ(mono->Channels(), 1);
    EXPECT_EQ(mono->Frames(), 24000);
    EXPECT_FLOAT_EQ(mono->Length(), 0.5f);

    auto stereo = AudioClip::Create("lr", {0.1f, 0.2f, 0.3f, 0.4f}, 2, 8000);
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->Frames(), 2);
    EXPECT_FLOAT_EQ(stereo->Length(), 2.0f / 8000);
    // Samples are interleaved, so frame 1 of a stereo clip is made of the third and fourth values.
    EXPECT_NEAR(stereo->At(1, 0), 0.3f, kPcmStep);
    EXPECT_NEAR(stereo->At(1, 1), 0.4f, kPcmStep);
}

TEST(AudioClip, BadInputIsRefusedOrRepairedWithAReason) {
    struct Case {
        std::vector<float> samples;
        int channels, rate;
        const char* message;
    };
    const Case refused[] = {
        {{0, 0, 0}, 3, 48000, "Audio clip 'bad': 3 channels (only mono and stereo are supported)"},
        {{0, 0}, 1, 0, "Audio clip 'bad': sample rate 0 is not positive"},
        {{0, 0, 0}, 2, 48000, "Audio clip 'bad': 3 samples do not make whole 2-channel frames"},
    };
    for (const Case& c : refused) {
        // A new capture for each case keeps an earlier message from satisfying a later check.
        LogCapture log;
        EXPECT_EQ(AudioClip::Create("bad", c.samples, c.channels, c.rate), nullptr) << c.message;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.message)) << c.message;
    }

    LogCapture log;
    auto clip = AudioClip::Create("odd", {NAN, 2.0f, -INFINITY, -3.0f, 0.5f});
    ASSERT_TRUE(clip);
    // Non-finite values become silence, even -INFINITY, which is not clamped to -1. Finite values
    // beyond the range go to the nearest end: 2.0 to 1 and -3.0 to -1. That makes two of each
    // kind, matching the counts in the warnings.
    const std::vector<float> want{0.0f, 1.0f, 0.0f, -1.0f, 0.5f}, got = clip->Samples();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], kPcmStep) << i;
    EXPECT_EQ(got[1], 1.0f);  // full scale stays full scale
    EXPECT_EQ(got[3], -1.0f);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Audio clip 'odd': 2 non-finite samples replaced by silence"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Audio clip 'odd': 2 samples beyond full scale clamped"));
}

// Samples stored and read back (by At and by Samples) are within one 16-bit step of the
// floats they were made from, across the range and its ends, in both channels.
TEST(AudioClip, StoredSamplesReadBackWithinOneStep) {
    std::vector<float> src;
    for (float s : {0.0f, 1.0f, -1.0f, 0.99999f, -0.99999f, 0.5f, -0.5f, 1e-6f, -1e-6f, 0.5f / 32767, 1.5f / 32767})
        src.push_back(s);
    // A sine whose amplitude changes with every sample, from 0.2 up to about full scale, spreads
    // the values over the whole range.
    for (int i = 0; i < 4000; ++i) src.push_back(std::sin(0.0137f * i) * (0.2f + 0.8f * (i % 7) / 6.0f));
    // Stereo needs an even count. The 11 hand-picked values and 4000 generated ones make 4011, so
    // one more is added.
    if (src.size() % 2) src.push_back(0.25f);
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        auto clip = AudioClip::Create("grid", src, channels);
        ASSERT_TRUE(clip);
        ASSERT_EQ(clip->Frames() * channels, static_cast<int64_t>(src.size()));
        const std::vector<float> back = clip->Samples();
        ASSERT_EQ(back.size(), src.size());
        float worst = 0;
        for (size_t i = 0; i < src.size(); ++i) {
            worst = std::max(worst, std::fabs(back[i] - src[i]));
            // Both ways of reading must agree exactly, not just within a step. For stereo, index 5
            // is frame 2, channel 1.
            ASSERT_EQ(back[i], clip->At(static_cast<int64_t>(i) / channels, static_cast<int>(i) % channels)) << i;
        }
        EXPECT_LE(worst, kPcmStep);
        EXPECT_GT(worst, 0.0f);  // the floats were not on the grid: this is a real rounding
    }
}

// Writes a 16-bit PCM WAV file.
std::string WriteWav(const std::string& name, int rate, int channels, const std::vector<int16_t>& samples) {
    const std::string path = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/" + name;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // Two bytes per sample; 12000 mono samples give 24000 bytes of data.
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples. The numbers are written in the host's
    // byte order, so the file is valid WAV on a little-endian machine.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), bytes);
    // The stream closes as the function returns, so the file is complete before a caller loads it.
    return path;
}

TEST(AudioClip, LoadsWavConvertedTo48kFloat) {
    // 0.5 s of a steady half-scale level at 24 kHz, and a short stereo file at 48 kHz.
    const std::string monoPath = WriteWav("half.wav", 24000, 1, std::vector<int16_t>(12000, 16384));
    auto mono = AudioClip::LoadWav(monoPath);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->name, "half");
    EXPECT_EQ(mono->SampleRate(), 48000);
    EXPECT_EQ(mono->Channels(), 1);
    EXPECT_NEAR(mono->Length(), 0.5f, 0.01f);
    // 16384 is half of 32768, hence 0.5. The middle frame is read because the rate conversion from
    // 24 kHz may disturb the level near the ends.
    EXPECT_NEAR(mono->At(mono->Frames() / 2), 0.5f, 0.01f);

    std::vector<int16_t> lr;
    for (int i = 0; i < 480; ++i) {
        lr.push_back(8192);
        lr.push_back(-16384);
    }
    auto stereo = AudioClip::LoadWav(WriteWav("lr.wav", 48000, 2, lr));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->Channels(), 2);
    // The file is already at 48 kHz, so the frame count is exact, unlike the resampled clip's
    // length. Different levels and signs per channel would expose a swap: 8192 / 32768 is 0.25 on
    // the left, -0.5 on the right.
    EXPECT_EQ(stereo->Frames(), 480);
    EXPECT_NEAR(stereo->At(100, 0), 0.25f, 1e-3);
    EXPECT_NEAR(stereo->At(100, 1), -0.5f, 1e-3);
}

TEST(AudioClip, UnreadableWavIsAnErrorWithThePath) {
    const std::string missing = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/no-such.wav";
    const std::string garbage = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/garbage.wav";
    // The temporary stream is destroyed at the end of this statement, which flushes the text
    // before the load.
    std::ofstream(garbage) << "this is not a wave file at all";
    for (const std::string& path : {missing, garbage}) {
        LogCapture log;
        EXPECT_EQ(AudioClip::LoadWav(path), nullptr);
        // One failure gives exactly one line, so ASSERT also guards the indexing below.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
        // rfind with position 0 matches only at the start of the text, so the path must come first
        // while the detail after the bracket may differ between the two failures.
        EXPECT_EQ(log.Lines()[0].text.rfind(path + ": cannot load WAV (", 0), 0u) << log.Lines()[0].text;
    }
}

}  // namespace
