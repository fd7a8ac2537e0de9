// The ring buffer between the engine and the device thread, and opening real outputs.
#include "AudioTestSupport.h"
#include "engine/audio/AudioRingBuffer.h"
#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace engine;
using audiotest::AudioTest;

namespace {

// Checks the sample queue on its own first, once for wrap-around and partial transfers and once
// with a producer and a consumer thread, then opens devices through the audio system. The device
// tests pick a driver through the environment before calling OpenDevice, and TearDown puts the old
// setting back. With a driver that opens, real time has to pass before frames count as played;
// with one that does not, engine frames alone must carry a source to its end.
TEST(AudioRingBuffer, WrapsAroundAndRefusesWhatDoesNotFit) {
    AudioRingBuffer ring(6);  // rounded up to 8
    EXPECT_EQ(ring.Capacity(), 8u);
    const float in[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    float out[10] = {};
    EXPECT_EQ(ring.Write(in, 5), 5u);
    EXPECT_EQ(ring.Read(out, 3), 3u);
    EXPECT_EQ(ring.Write(in + 5, 5), 5u);
    EXPECT_EQ(ring.Available(), 7u);
    // Seven of the eight slots are taken, so a request for three stores one sample, the 0 that
    // ends the expected list.
    EXPECT_EQ(ring.Write(in, 3), 1u);
    EXPECT_EQ(ring.Read(out, 10), 8u);
    const float expected[8] = {3, 4, 5, 6, 7, 8, 9, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(ring.Read(out, 1), 0u);
}

TEST(AudioRingBuffer, KeepsOrderAcrossThreads) {
    AudioRingBuffer ring(64);
    constexpr int total = 200000;
    std::thread consumer([&] {
        float buf[17];
        int expect = 0;
        while (expect < total) {
            const size_t n = ring.Read(buf, 17);
            for (size_t i = 0; i < n; ++i, ++expect)
                if (buf[i] != static_cast<float>(expect % 1000)) {
                    ADD_FAILURE() << "sample " << expect << " was " << buf[i];
                    return;
                }
            if (n == 0) std::this_thread::yield();
        }
    });
    // Chunks of 13 and reads of 17 do not divide the capacity of 64, so transfers keep straddling
    // the wrap point.
    float chunk[13];
    for (int sent = 0; sent < total;) {
        const int n = std::min(13, total - sent);
        for (int i = 0; i < n; ++i) chunk[i] = static_cast<float>((sent + i) % 1000);
        const size_t put = ring.Write(chunk, static_cast<size_t>(n));
        // A write may be partial. Advancing by what was stored makes the next chunk start at the
        // first refused sample, so nothing is lost or sent twice.
        sent += static_cast<int>(put);
        if (put == 0) std::this_thread::yield();
    }
    consumer.join();
}

// Sets SDL's audio driver for one test, whatever the environment says.
class DriverTest : public AudioTest {
protected:
    void UseDriver(const char* name) {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        // Copied into a string because the setenv below may invalidate the pointer from getenv.
        saved_ = old ? old : "";
        hadOld_ = old != nullptr;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    void TearDown() override {
        AudioTest::TearDown();
        if (hadOld_) setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
    }
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(DriverTest, DummyDeviceConsumesTheMix) {
    UseDriver("dummy");
    EXPECT_FALSE(audio->HasDevice());
    ASSERT_TRUE(audio->OpenDevice());
    EXPECT_TRUE(audio->HasDevice());
    EXPECT_TRUE(audio->OpenDevice());  // already open

    auto clip = Synth::MakePreset("music_gameplay");
    AudioSource* s = MakeSource(clip.get());
    // Looping keeps the source alive however many frames the wait below takes.
    s->loop = true;
    s->Play();
    // Feed the device at about real time until it has taken a good part of what we wrote.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // 4800 frames are 0.1 s at 48 kHz; the five-second deadline ends the loop if the device never
    // consumes them.
    while (audio->OutputStats().framesPlayed < 4800 && std::chrono::steady_clock::now() < until) {
        Frame(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const AudioOutputStats st = audio->OutputStats();
    EXPECT_GE(st.framesPlayed, 4800);
    EXPECT_GT(st.framesWritten, 0);
    EXPECT_LE(st.framesPlayed, st.framesWritten);
    EXPECT_TRUE(s->IsPlaying());

    audio->CloseDevice();
    EXPECT_FALSE(audio->HasDevice());
    EXPECT_EQ(audio->OutputName(), "null");
}

TEST_F(DriverTest, NoDeviceLogsOneLineAndPlaybackGoesOn) {
    UseDriver("no-such-driver");
    LogCapture log;
    EXPECT_FALSE(audio->OpenDevice());
    EXPECT_FALSE(audio->HasDevice());
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string& line = log.Lines()[0].text;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(line.rfind("Audio: no output device (", 0), 0u) << line;
    EXPECT_NE(line.find("); sound is off"), std::string::npos) << line;

    auto clip = audiotest::Constant(1.0f, 0.2f);
    AudioSource* s = MakeSource(clip.get());
    s->Play();
    Run(1.0f - 1.0f / 60);
    EXPECT_TRUE(s->IsPlaying());
    Frame();
    EXPECT_FALSE(s->IsPlaying());
}

}  // namespace
