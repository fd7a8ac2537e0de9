// Playback state of sources against engine time, and what they put into the mix.
#include "AudioTestSupport.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

using namespace engine;
using audiotest::AudioTest;
using audiotest::Constant;

namespace {

// Drives sources frame by frame and compares their state with engine time and with the captured
// mix. Most clips hold a constant level, so the expected output is a plain sum or product of
// levels, with a small allowance for 16-bit storage. End times are often pinned by running to one
// frame short of the end, checking that the source still plays, then running one more frame. Where
// a source is stopped, one frame is mixed and dropped first, because the fade-out still sounds in
// it.
class StartsOnFirstFrame : public Behaviour {
public:
    AudioSource* source = nullptr;
    double startedAt = -1;
    // Runs inside a frame, when the clock has already moved on from zero, so the start time is
    // recorded for the test to measure from.
    void OnStart() override {
        source->Play();
        startedAt = Engine::Current().clock.unscaledTime;
    }
};

struct TimingCase {
    const char* name;
    float dt;
    float pitch;
    float timeScale;
    bool startInFrame;  // Play() from a start hook rather than before the first frame
    // Seconds of unscaled engine time: the 3 s clip divided by pitch, so 1.5 at pitch 2. The time
    // scale does not enter into it.
    double expectedLength;
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class PlaybackTiming : public AudioTest, public ::testing::WithParamInterface<TimingCase> {};

// Steps until the source ends and checks it after every frame. Before the expected end it must
// play with its playhead at elapsed time times pitch; the first frame at or past the end must find
// it stopped. With steps of 0.007 s it still plays after 428 frames (2.996 s) and has ended after
// 429 (3.003 s), which is within the one frame of lateness allowed.
TEST_P(PlaybackTiming, PlaysForItsLengthInEngineTime) {
    const TimingCase& c = GetParam();
    auto clip = Constant(3.0f, 0.1f);
    AudioSource* s = MakeSource(clip.get());
    s->pitch = c.pitch;
    Time::SetTimeScale(c.timeScale);
    double start = 0;
    StartsOnFirstFrame* starter = nullptr;
    if (c.startInFrame) {
        starter = s->gameObject->AddComponent<StartsOnFirstFrame>();
        starter->source = s;
    } else {
        s->Play();
        EXPECT_TRUE(s->IsPlaying());
    }
    bool sawEnd = false;
    // The frame cap keeps a source that never ends from hanging the test; the sawEnd check
    // afterwards reports it.
    for (int i = 0; i < 10000 && !sawEnd; ++i) {
        Frame(c.dt);
        // Read after the frame, since the start hook sets it during the first one.
        if (starter) start = starter->startedAt;
        const double elapsed = engine->clock.unscaledTime - start;
        if (elapsed < c.expectedLength - 1e-4) {
            ASSERT_TRUE(s->IsPlaying()) << "stopped early at " << elapsed << " s";
            EXPECT_NEAR(s->PlaybackTime(), elapsed * c.pitch, 1e-3);
        } else {
            EXPECT_FALSE(s->IsPlaying()) << "still playing at " << elapsed << " s";
            EXPECT_NEAR(elapsed, c.expectedLength, c.dt + 1e-4);
            sawEnd = true;
        }
    }
    EXPECT_TRUE(sawEnd);
    EXPECT_EQ(s->PlaybackTime(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackTiming,
    ::testing::Values(TimingCase{"At60Hz", 1.0f / 60, 1.0f, 1.0f, false, 3.0},
                      TimingCase{"At30Hz", 1.0f / 30, 1.0f, 1.0f, false, 3.0},
                      TimingCase{"UnevenFrames", 0.007f, 1.0f, 1.0f, false, 3.0},
                      TimingCase{"LongFrames", 0.25f, 1.0f, 1.0f, false, 3.0},
                      TimingCase{"TimeScaleZeroDoesNotHoldAudio", 1.0f / 60, 1.0f, 0.0f, false, 3.0},
                      TimingCase{"StartedInsideAFrame", 1.0f / 60, 1.0f, 1.0f, true, 3.0},
                      TimingCase{"DoublePitchHalvesTheLength", 1.0f / 60, 2.0f, 1.0f, false, 1.5}),
    [](const auto& info) { return std::string(info.param.name); });

// After 5.5 s a looping 1 s clip is half way through its sixth pass. Clearing loop there must not
// cut it off: the remaining 0.5 s plays out and then the source ends by itself.
TEST_F(AudioTest, LoopPlaysUntilStoppedAndClearingLoopLetsThePassFinish) {
    auto clip = Constant(1.0f, 0.1f);
    AudioSource* s = MakeSource(clip.get());
    s->loop = true;
    s->Play();
    Run(5.5f);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->PlaybackTime(), 0.5f, 1e-3);

    s->loop = false;
    Run(0.5f - 1.0f / 60);
    EXPECT_TRUE(s->IsPlaying());
    Frame();
    EXPECT_FALSE(s->IsPlaying());

    s->loop = true;
    s->Play();
    Run(3.0f);
    s->Stop();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->PlaybackTime(), 0.0f);
    MixFrame();  // the 5 ms fade-out of the stop
    // The fade covers 240 sample frames at 48 kHz and a 1/60 s frame mixes 800, so this second mix
    // must be entirely silent.
    std::vector<float> after = MixFrame();
    EXPECT_EQ(audiotest::PeakOf(after), 0.0f);
}

TEST_F(AudioTest, PauseKeepsThePlayheadAndUnPauseResumesIt) {
    auto clip = Constant(3.0f, 0.2f);
    AudioSource* s = MakeSource(clip.get());
    s->Play();
    Run(1.0f);
    s->Pause();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(s->IsPaused());
    Run(5.0f);
    EXPECT_NEAR(s->PlaybackTime(), 1.0f, 1e-4);
    EXPECT_EQ(audiotest::PeakOf(MixFrame()), 0.0f);

    s->UnPause();
    // One second was played before the pause, so two of the three remain. The five paused seconds
    // must not count.
    Run(2.0f - 1.0f / 60);
    EXPECT_TRUE(s->IsPlaying());
    Frame();
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(AudioTest, GlobalPauseHoldsEverySourceAndKeepsThemPlaying) {
    auto clip = Constant(2.0f, 0.2f);
    AudioSource* a = MakeSource(clip.get());
    AudioSource* b = MakeSource(clip.get());
    a->Play();
    Run(0.5f);
    // The second source has no clip started, only a one-shot, so the global pause is checked for
    // both kinds of playback.
    b->PlayOneShot(clip.get());
    AudioListener::SetPaused(true);
    EXPECT_TRUE(AudioListener::IsPaused());
    Run(10.0f);
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_NEAR(a->PlaybackTime(), 0.5f, 1e-4);
    EXPECT_EQ(audiotest::PeakOf(MixFrame()), 0.0f);

    AudioListener::SetPaused(false);
    EXPECT_NEAR(audiotest::PeakOf(MixFrame()), 0.4f, 1e-5 + 2 * audiotest::kPcmStep);  // two voices
    // The mix above already used one frame of the remaining 1.5 s, hence one frame less here.
    Run(1.5f - 1.0f / 60);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_TRUE(b->IsPlaying());  // started 0.5 s later
}

TEST_F(AudioTest, OneShotsOverlapEachOtherAndTheClip) {
    auto low = Constant(0.5f, 0.1f);
    auto high = Constant(1.0f, 0.2f);
    auto bed = Constant(5.0f, 0.05f);
    AudioSource* s = MakeSource(bed.get());
    s->Play();
    s->PlayOneShot(low.get());
    s->PlayOneShot(high.get());
    EXPECT_EQ(s->PlayingOneShots(), 2);
    std::vector<float> mix = MixFrame();
    ASSERT_FALSE(mix.empty());
    // The levels add up: 0.05 for the clip plus 0.1 and 0.2 for the one-shots. Each stored clip
    // may be off by one 16-bit step, so three steps are allowed.
    for (size_t i = 0; i < mix.size(); ++i) ASSERT_NEAR(mix[i], 0.35f, 1e-6 + 3 * audiotest::kPcmStep) << "sample " << i;  // three clips

    // Together with the frame mixed above this makes 0.5 s, the length of the shorter one-shot,
    // which leaves one running.
    Run(0.5f - 1.0f / 60);
    EXPECT_EQ(s->PlayingOneShots(), 1);
    s->PlayOneShot(low.get());  // a second copy while the first pair is still going
    mix = MixFrame();
    EXPECT_NEAR(mix.back(), 0.35f, 1e-6 + 3 * audiotest::kPcmStep);

    // Stop ends the one-shots along with the clip.
    s->Stop();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->PlayingOneShots(), 0);

    // A one-shot alone counts as playing, until it ends.
    s->PlayOneShot(low.get());
    EXPECT_TRUE(s->IsPlaying());
    Run(0.5f);
    EXPECT_FALSE(s->IsPlaying());
}

// Expected level per channel is 0.4 times volume (limited to 1), scale, master and the pan factor.
// Panning only lowers the far side: at pan 0.5 the left channel halves to 0.2 while the right
// stays at 0.4.
struct VolumeCase {
    const char* name;
    float volume, scale, master, pan;
    bool mute;
    float left, right;  // expected levels for a 0.4 mono one-shot
};
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class VolumeScaling : public AudioTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeScaling, ScalesTheMixedSamples) {
    const VolumeCase& c = GetParam();
    auto clip = Constant(1.0f, 0.4f);
    AudioSource* s = MakeSource();
    s->volume = c.volume;
    s->panStereo = c.pan;
    s->mute = c.mute;
    AudioListener::SetVolume(c.master);
    s->PlayOneShot(clip.get(), c.scale);
    std::vector<float> mix = MixFrame();
    // One frame of 1/60 s at 48 kHz is 800 stereo pairs.
    ASSERT_EQ(mix.size(), 800u * 2);
    for (size_t i = 0; i < mix.size(); i += 2) {
        ASSERT_NEAR(mix[i], c.left, 1e-6 + audiotest::kPcmStep);
        ASSERT_NEAR(mix[i + 1], c.right, 1e-6 + audiotest::kPcmStep);
    }
    EXPECT_TRUE(s->IsPlaying());  // muted or silent, it still plays
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeScaling,
    ::testing::Values(VolumeCase{"Full", 1, 1, 1, 0, false, 0.4f, 0.4f},
                      VolumeCase{"HalfVolume", 0.5f, 1, 1, 0, false, 0.2f, 0.2f},
                      VolumeCase{"VolumeTimesScale", 0.5f, 0.5f, 1, 0, false, 0.1f, 0.1f},
                      VolumeCase{"Master", 1, 1, 0.25f, 0, false, 0.1f, 0.1f},
                      VolumeCase{"VolumeAboveOneIsClamped", 3, 1, 1, 0, false, 0.4f, 0.4f},
                      VolumeCase{"PanLeft", 1, 1, 1, -1, false, 0.4f, 0.0f},
                      VolumeCase{"PanHalfRight", 1, 1, 1, 0.5f, false, 0.2f, 0.4f},
                      VolumeCase{"Mute", 1, 1, 1, 0, true, 0.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, VolumeChangesApplyToWhatIsAlreadyPlaying) {
    auto clip = Constant(2.0f, 0.4f);
    AudioSource* s = MakeSource(clip.get());
    s->Play();
    MixFrame();
    s->volume = 0.25f;
    // Only the last sample is checked, which leaves room for the change to take effect part way
    // through the frame.
    EXPECT_NEAR(MixFrame().back(), 0.1f, 1e-6 + audiotest::kPcmStep);
}

TEST_F(AudioTest, ManyLoudSourcesNeverLeaveFullScale) {
    // Full-scale squares at different rates, all in phase at the start: the raw sum reaches 8.
    std::vector<std::unique_ptr<AudioClip>> clips;
    for (int k = 0; k < 8; ++k) {
        std::vector<float> s(48000);
        // Half a period in samples, from 40 to 131, so the squares start together and then drift
        // apart, giving the limiter a changing sum.
        const int half = 40 + 13 * k;
        for (size_t i = 0; i < s.size(); ++i) s[i] = (i / half) % 2 ? -1.0f : 1.0f;
        clips.push_back(AudioClip::Create("square", std::move(s)));
        AudioSource* src = MakeSource(clips.back().get());
        src->loop = true;
        src->Play();
    }
    // Twice the clip length, so the loop seams are in the capture too.
    Run(2.0f);
    const std::vector<float>& mix = audio->Captured();
    ASSERT_EQ(mix.size(), 96000u * 2);
    const float peak = audiotest::PeakOf(mix);
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.85f);  // held at the limit, not muted
}

// A way to switch a source off and the matching way to switch it on again; the lambdas capture
// nothing, so they convert to plain function pointers.
struct DisableCase {
    const char* name;
    void (*off)(AudioSource*);
    void (*on)(AudioSource*);
};
void PrintTo(const DisableCase& c, std::ostream* os) { *os << c.name; }

class DisabledSource : public AudioTest, public ::testing::WithParamInterface<DisableCase> {};

// Switching off must drop both the clip and the one-shot, and Play while off must be refused with
// a warning. Switching on again starts the clip from the beginning because playOnAwake is set, not
// from the 1 s it had reached.
TEST_P(DisabledSource, StopsAndRestartsWithPlayOnAwake) {
    auto clip = Constant(5.0f, 0.3f);
    GameObject* parent = Make("Parent");
    GameObject* child = Make("Child");
    child->transform->SetParent(parent->transform);
    auto* s = child->AddComponent<AudioSource>();
    s->clip.Reset(clip.get());
    s->playOnAwake = true;
    s->Play();
    s->PlayOneShot(clip.get());
    Run(1.0f);

    GetParam().off(s);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->PlayingOneShots(), 0);
    MixFrame();
    EXPECT_EQ(audiotest::PeakOf(MixFrame()), 0.0f);
    {
        LogCapture log;
        s->Play();
        EXPECT_FALSE(s->IsPlaying());
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "disabled or inactive", true));
    }

    GetParam().on(s);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_EQ(s->PlaybackTime(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisabledSource,
    ::testing::Values(
        DisableCase{"Component", [](AudioSource* s) { s->SetEnabled(false); }, [](AudioSource* s) { s->SetEnabled(true); }},
        DisableCase{"Object", [](AudioSource* s) { s->gameObject->SetActive(false); },
                    [](AudioSource* s) { s->gameObject->SetActive(true); }},
        DisableCase{"Parent", [](AudioSource* s) { s->transform->Parent()->gameObject->SetActive(false); },
                    [](AudioSource* s) { s->transform->Parent()->gameObject->SetActive(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, DestroyedClipsAndSourcesGoQuiet) {
    auto clip = Constant(5.0f, 0.3f);
    auto shot = Constant(5.0f, 0.2f);
    AudioSource* s = MakeSource(clip.get());
    s->Play();
    s->PlayOneShot(shot.get());
    Run(0.5f);
    // The test owns the clips and the source was given raw pointers, so this frees samples that
    // are playing. The source has to notice by the next mix and go silent.
    clip.reset();
    shot.reset();
    MixFrame();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(audiotest::PeakOf(MixFrame()), 0.0f);

    auto other = Constant(5.0f, 0.3f);
    s->clip.Reset(other.get());
    s->Play();
    Object::Destroy(s->gameObject);
    // Destroy is followed by a frame so that it can take effect; the source pointer must not be
    // used from here on.
    Frame();
    MixFrame();  // its stop fades out
    EXPECT_EQ(audiotest::PeakOf(MixFrame()), 0.0f);
}

TEST_F(AudioTest, PlaybackTimeSeeksAndCuesTheNextPlay) {
    auto clip = Constant(4.0f, 0.1f);
    AudioSource* s = MakeSource(clip.get());
    // Set while stopped, the position is kept for the next Play, so one second of the four is
    // left.
    s->SetPlaybackTime(3.0f);
    EXPECT_NEAR(s->PlaybackTime(), 3.0f, 1e-4);
    s->Play();
    Run(1.0f - 1.0f / 60);
    EXPECT_TRUE(s->IsPlaying());
    Frame();
    EXPECT_FALSE(s->IsPlaying());

    s->Play();
    Run(0.5f);
    // A seek during playback: 0.5 s remains from here, and the run below uses it up.
    s->SetPlaybackTime(3.5f);
    Run(0.5f);
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(AudioTest, SourceWithoutClipOrOneShotClipDoesNothing) {
    AudioSource* s = MakeSource();
    s->Play();
    EXPECT_FALSE(s->IsPlaying());
    // Capturing starts after Play, so the warning looked for below can only come from PlayOneShot.
    LogCapture log;
    s->PlayOneShot(nullptr);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "PlayOneShot without a clip", true));
}

}  // namespace

TEST_F(AudioTest, SpatialSourcesFadeWithDistanceFromTheMainCameraAndPanToTheirSide) {
    GameObject* ear = Make("Camera");
    // The tag is what makes this object the listening point; it stays at its default position
    // while the sources move around it.
    ear->tag = "MainCamera";
    auto clip = Constant(3.0f, 0.5f);
    struct Case {
        float blend;
        Vector3 at;
        float leftMin, leftMax, rightMin, rightMax;
    };
    // A centred source of level 0.5 puts 0.5 into each channel.
    for (Case c : {Case{0, {30, 0, 0}, 0.45f, 0.55f, 0.45f, 0.55f},    // plain: distance does not matter
                   Case{1, {0, 0, 0.5f}, 0.45f, 0.55f, 0.45f, 0.55f},  // within minDistance: full
                   Case{1, {0, 0, 8}, 0.04f, 0.09f, 0.04f, 0.09f},     // 1/8 of the level at 8 m
                   Case{1, {50, 0, 0}, 0, 0, 0, 0},                    // beyond maxDistance: silent
                   Case{1, {0.5f, 0, 0.1f}, 0.0f, 0.3f, 0.45f, 0.6f}}) {  // to the right: the left falls
        audio->ClearCapture();
        AudioSource* s = MakeSource(clip.get());
        s->spatialBlend = c.blend;
        s->transform->SetPosition(c.at);
        s->Play();
        Run(0.5f);
        const std::vector<float>& mix = audio->Captured();
        ASSERT_GT(mix.size(), 4000u);
        float l = 0, r = 0;
        // Takes the peak of each channel over the last 1000 stereo pairs, about 21 ms, so that the
        // start of the sound does not affect the result.
        for (size_t i = mix.size() - 2000; i < mix.size(); i += 2) l = std::max(l, std::fabs(mix[i])), r = std::max(r, std::fabs(mix[i + 1]));
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << " at " << c.at.x << "," << c.at.z);
        EXPECT_GE(l, c.leftMin);
        EXPECT_LE(l, c.leftMax);
        EXPECT_GE(r, c.rightMin);
        EXPECT_LE(r, c.rightMax);
        // Removed at once, or this source would still be playing in the next case's mix.
        Object::DestroyImmediate(s->gameObject);
    }
}
