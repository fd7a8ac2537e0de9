// With no output device and no capture nothing is mixed, yet every source plays for
// exactly as long as it would be heard: playheads, ends of one-time clips, one-shots and
// pitch all move as in a mix.
#include "AudioTestSupport.h"

using namespace engine;
using namespace audiotest;

namespace {
struct Timeline {
    std::vector<bool> playing;
    std::vector<float> times;
    std::vector<int> oneShots;
};
}  // namespace

class NoDeviceTest : public AudioTest {
protected:
    // 90 frames of a looping source at pitch 1.5, a one-time 0.5 s clip and two one-shots.
    Timeline Play(bool capture) {
        audio->SetCapture(capture);
        AudioSource* a = MakeSource(loop.get());
        a->loop = true;
        a->pitch = 1.5f;
        AudioSource* b = MakeSource(once.get());
        a->Play();
        b->Play();
        b->PlayOneShot(shot.get(), 1.0f);
        b->PlayOneShot(shot.get(), 0.5f);
        Timeline r;
        for (int i = 0; i < 90; ++i) {
            Frame();
            r.playing.push_back(a->IsPlaying());
            r.playing.push_back(b->IsPlaying());
            r.times.push_back(a->PlaybackTime());
            r.times.push_back(b->PlaybackTime());
            r.oneShots.push_back(b->PlayingOneShots());
        }
        return r;
    }
    std::unique_ptr<AudioClip> loop = Constant(0.3f, 0.2f);
    std::unique_ptr<AudioClip> once = Constant(0.5f, 0.1f, 0.3f);
    std::unique_ptr<AudioClip> shot = Constant(0.25f, 0.4f);
};

TEST_F(NoDeviceTest, SourcesKeepTheirTimingWithoutMixing) {
    ASSERT_FALSE(audio->HasDevice());
    const Timeline mixed = Play(true);
    const int64_t mixedFrames = audio->FramesMixed();
    ASSERT_FALSE(audio->Captured().empty());
    engine.reset();
    engine = std::make_unique<Engine>();
    audio = AudioSystem::Current();
    const Timeline silent = Play(false);
    EXPECT_TRUE(audio->Captured().empty());
    EXPECT_EQ(audio->FramesMixed(), mixedFrames);
    EXPECT_EQ(audio->OutputStats().framesWritten, mixedFrames) << "the null output is fed at the same pace";
    EXPECT_EQ(silent.playing, mixed.playing);
    EXPECT_EQ(silent.oneShots, mixed.oneShots);
    ASSERT_EQ(silent.times.size(), mixed.times.size());
    for (size_t i = 0; i < mixed.times.size(); ++i) EXPECT_NEAR(silent.times[i], mixed.times[i], 1e-5f) << i;
    // The one-time clip ended inside the run, the one-shots before it.
    EXPECT_FALSE(silent.playing.back());
    EXPECT_EQ(silent.oneShots.back(), 0);
}
