// Spikes and hammers: their cycle on the two clocks (waits that ignore the time scale,
// moves on game time), the curves of each move, and the impact effects.
#include "HazardSupport.h"
#include "support/EngineFixture.h"
#include "engine/core/Time.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/tween/Ease.h"
#include "game/mechanics/HammerDamageController.h"
#include "game/mechanics/SpikeControls.h"
#include <cmath>

using namespace engine;
using namespace game;
using namespace hazard_test;

namespace {

class SpikeTest : public EngineTest {
protected:
    static constexpr float kDt = 0.005f;

    void SetUp() override {
        EngineTest::SetUp();
        clip = Beep(0.2f);
        GameObject* go = Make("Spike");
        spike = go->AddComponent<SpikeControls>();
        spike->pointToAnimateStart = Vector3(0, 1, 0);
        spike->audio = QuietSource(go, clip.get());
        Frame(kDt);  // starts: the retracted position is (0, 0, 0)
        ASSERT_EQ(spike->_defaultPosition, Vector3(0.0f));
        // Off its rest position, so that the first retract (to where it started) shows.
        go->transform->SetLocalPosition(Vector3(0, 0.3f, 0));
    }
    float Y() const { return spike->transform->LocalPosition().y; }
    double Now() const { return engine->clock.unscaledTime; }

    std::unique_ptr<AudioClip> clip;
    SpikeControls* spike = nullptr;
};

TEST_F(SpikeTest, DefaultCycleRetractsWarnsExtendsAndRepeatsEveryFiveSeconds) {
    Timeline moving, warning;
    std::vector<float> ends;  // where each move ended
    float last = Y();
    while (Now() < 12.7) {
        Frame(kDt);
        const bool m = std::fabs(Y() - last) > 1e-7f;
        if (!m && !moving.on.empty() && moving.on.back()) ends.push_back(Y());
        moving.Add(Now(), m);
        warning.Add(Now(), spike->audio->IsPlaying());
        last = Y();
    }
    const std::vector<Interval> runs = moving.Runs();
    const Interval want[] = {{2.0, 2.5}, {4.5, 5.0}, {7.0, 7.5}, {9.5, 10.0}, {12.0, 12.5}};
    const float wantEnd[] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    ASSERT_EQ(runs.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // A step starts in the frame after the one that made it: a frame or so late per step.
        EXPECT_NEAR(runs[i].from, want[i].from, 0.06);
        EXPECT_NEAR(runs[i].to, want[i].to, 0.06);
        EXPECT_NEAR(runs[i].to - runs[i].from, 0.5, 0.02);
        EXPECT_NEAR(ends[i], wantEnd[i], 1e-5f);
    }
    EXPECT_NEAR(runs[3].from - runs[1].from, 5.0, 0.03);  // the period
    // The warning sounds as each extension is scheduled: 2 s before it.
    const std::vector<double> onsets = warning.Onsets();
    ASSERT_EQ(onsets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(onsets[i], runs[2 * i].to, 0.011) << i;
    EXPECT_NEAR(runs[1].from - onsets[0], 2.0, 0.02);
}

TEST_F(SpikeTest, PauseDoesNotHoldTheWaitButFreezesTheMove) {
    Run(1.0f, kDt);
    Time::SetTimeScale(0);
    Run(1.5f, kDt);  // 2.5 s of real time: the 2 s wait has ended during the pause
    EXPECT_TRUE(spike->_currentTween.IsActive());
    EXPECT_TRUE(spike->_currentTween.IsStarted()) << "the retract move has not been started";
    EXPECT_FLOAT_EQ(Y(), 0.3f) << "the move advanced while paused";
    Run(3.0f, kDt);
    EXPECT_FLOAT_EQ(Y(), 0.3f);
    EXPECT_FALSE(spike->audio->IsPlaying());

    Time::SetTimeScale(1);
    Run(0.3f, kDt);
    EXPECT_GT(Y(), 0.0f);
    EXPECT_LT(Y(), 0.3f);
    Run(0.25f, kDt);
    EXPECT_FLOAT_EQ(Y(), 0.0f);
    EXPECT_TRUE(spike->audio->IsPlaying()) << "no warning after the retract";
}

using HammerTest = EngineTest;

TEST_F(HammerTest, HammerSwingsDownOnItsCurveAndUpLinearlyWithEffectsOnlyAtImpact) {
    constexpr float dt = 0.01f;
    std::unique_ptr<AudioClip> clip = Beep(0.1f);
    GameObject* go = Make("Hammer");
    go->transform->SetEulerAngles(Vector3(0, 30, 80));
    auto* hammer = go->AddComponent<HammerDamageController>();
    hammer->targetRotation = Vector3(0, 30, -10);
    hammer->hammerDown = Ease::InCubic;
    hammer->audioSource = QuietSource(go, clip.get());
    GameObject* dustGo = Make("Dust");
    dustGo->SetActive(false);  // configured before it wakes
    auto* dust = dustGo->AddComponent<ParticleSystem>();
    dust->main.playOnAwake = false;
    dust->main.loop = false;
    dust->main.duration = 0.1f;
    dust->main.startLifetime = 0.1f;
    hammer->dustParticle = dust;
    dustGo->SetActive(true);
    Frame(dt);
    const Quaternion raised = math::Euler(0, 30, 80), down = math::Euler(0, 30, -10);
    ASSERT_LT(math::Angle(math::Euler(hammer->originalRotation), raised), 0.01f);

    // Share of the way from raised to down, each frame (the angle from the raised pose,
    // measured with atan2 so that small angles stay precise).
    auto angleFromRaised = [&](const Quaternion& q) {
        const Quaternion r = glm::inverse(raised) * q;
        return 2.0f * std::atan2(glm::length(Vector3(r.x, r.y, r.z)), std::fabs(r.w)) * math::Rad2Deg;
    };
    std::vector<float> share;
    Timeline sound, dusting;
    for (double t = 0; t < 6.0; t += dt) {
        Frame(dt);
        const Quaternion q = go->transform->Rotation();
        share.push_back(angleFromRaised(q) / 90.0f);
        sound.Add(engine->clock.time, hammer->audioSource->IsPlaying());
        dusting.Add(engine->clock.time, dust->IsPlaying());
        EXPECT_NEAR(math::Angle(q, raised) + math::Angle(q, down), 90.0f, 0.05f) << "off the swing's arc";
    }
    // The impact is the first frame at the down pose; the up swing starts with the first
    // frame that leaves it again.
    size_t impact = 0, up = 0;
    for (size_t i = 0; i < share.size() && !up; ++i) {
        if (!impact && share[i] > 0.9999f) impact = i;
        if (impact && share[i] < 0.9999f) up = i;
    }
    ASSERT_GE(impact, 50u);
    ASSERT_GT(up, impact);
    ASSERT_LT(up + 49, share.size());
    // A swing of 0.5 s at 0.01 s a frame: frame k of it is k/50 of the way.
    EXPECT_NEAR(share[impact - 50], 0.0f, 1e-4f) << "moved before the down swing";
    for (size_t k = 1; k <= 49; ++k) {
        const float p = static_cast<float>(k) / 50.0f;
        EXPECT_NEAR(share[impact - 50 + k], Easing::Evaluate(Ease::InCubic, p), 1e-3f) << "down " << k;
        EXPECT_NEAR(share[up + k - 1], 1.0f - p, 1e-3f) << "up " << k;
    }
    EXPECT_NEAR(share[up + 49], 0.0f, 1e-4f);
    EXPECT_NEAR(sound.time[up] - sound.time[impact], 2.0, 0.03);  // rests down for delayToUp
    EXPECT_NEAR(sound.time[impact], 2.5, 0.05);
    // Sound and dust start in the frame the down swing ends, and only then.
    EXPECT_EQ(sound.Onsets(), std::vector<double>{sound.time[impact]});
    EXPECT_EQ(dusting.Onsets(), std::vector<double>{sound.time[impact]});
}

}  // namespace
