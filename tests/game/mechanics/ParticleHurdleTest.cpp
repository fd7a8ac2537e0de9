// Particle hurdles: the burst length from the first system there is, the armed and
// resting times, and the warning when there is nothing to fire.
#include "HazardSupport.h"
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "game/mechanics/ParticleHurdleController.h"

using namespace engine;
using namespace game;
using namespace hazard_test;

namespace {

// Drives one ParticleHurdleController in 10 ms frames and reads its state after each frame. The
// order of calls matters: Build makes the inactive hurdle, Jet hangs particle systems under it,
// the test fills hurdleParticles, and only then does Wake let the controller start. Times are
// taken with Since, which counts from the end of that starting frame.
class HurdleTest : public EngineTest {
protected:
    static constexpr float kDt = 0.01f;

    // A hurdle (inactive until Wake) with a disarmed trigger.
    void Build() {
        root = Make("Hurdle");
        root->SetActive(false);
        hurdle = root->AddComponent<ParticleHurdleController>();
        GameObject* zone = Make("Zone");
        zone->transform->SetParent(root->transform, false);
        trigger = zone->AddComponent<BoxCollider>();
        trigger->SetIsTrigger(true);
        trigger->SetEnabled(false);
        hurdle->triggerDetection = trigger;
    }
    ParticleSystem* Jet(float duration, MinMaxCurve lifetime) {
        GameObject* go = Make("Jet");
        go->transform->SetParent(root->transform, false);
        auto* ps = go->AddComponent<ParticleSystem>();
        // With playOnAwake off, a system seen playing was started by the hurdle and not by its own
        // activation.
        ps->main.playOnAwake = false;
        ps->main.loop = false;
        ps->main.duration = duration;
        ps->main.startLifetime = lifetime;
        return ps;
    }
    void Wake() {
        root->SetActive(true);
        Frame(kDt);  // starts
        t0 = engine->clock.time;
    }
    double Since() const { return engine->clock.time - t0; }

    GameObject* root = nullptr;
    ParticleHurdleController* hurdle = nullptr;
    BoxCollider* trigger = nullptr;
    double t0 = 0;
};

TEST_F(HurdleTest, StaysArmedForTheFirstSystemsBurstThenRests) {
    Build();
    ParticleSystem* first = Jet(1.5f, MinMaxCurve(0.5f, 2.0f));
    ParticleSystem* second = Jet(4.0f, MinMaxCurve(1.0f));  // longer, but it is not the first
    hurdle->hurdleParticles = {nullptr, first, nullptr, second};
    Wake();
    // The first non-null entry counts: 1.5 s duration plus its longest lifetime of 2.0 s is 3.5 s.
    // The second system would give 5 s.
    EXPECT_FLOAT_EQ(hurdle->_particleActiveTime, 3.5f);

    GameObject* glow = Make("Glow");
    glow->SetActive(false);
    hurdle->armedIndicator = glow;
    Timeline armed;
    bool playedTogether = false, secondLivesOn = false;
    // Three full bursts end before 15.2 s: 0.5 to 4.0, 6.0 to 9.5 and 11.5 to 15.0.
    while (Since() < 15.2) {
        Frame(kDt);
        ASSERT_EQ(trigger->enabled(), hurdle->_isRunning) << "at " << Since();
        ASSERT_EQ(glow->ActiveSelf(), trigger->enabled()) << "the glow shows the armed trigger, at " << Since();
        if (trigger->enabled() && first->IsPlaying() && second->IsPlaying()) playedTogether = true;
        // The second system starts at 0.5 s and emits for 4 s, so between 4.0 and 4.5 s it must
        // still be emitting although the trigger is already off.
        if (!trigger->enabled() && Since() > 4.0 && Since() < 4.5 && second->IsEmitting()) secondLivesOn = true;
        armed.Add(Since(), trigger->enabled());
    }
    EXPECT_TRUE(playedTogether);
    EXPECT_TRUE(secondLivesOn) << "the end of a burst stopped the systems";
    const std::vector<Interval> runs = armed.Runs();
    ASSERT_EQ(runs.size(), 3u);
    // delayStart, then bursts of 3.5 s and rests of 2 s (each timed call is due up to a
    // frame after the one before it was).
    EXPECT_NEAR(runs[0].from, 0.5, 0.015);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        // One frame is added because the end of a run is the last sample seen armed, while the
        // trigger goes off a frame later.
        EXPECT_NEAR(runs[i].to + kDt - runs[i].from, 3.5, 0.015);
        if (i > 0) { EXPECT_NEAR(runs[i].from - (runs[i - 1].to + kDt), 2.0, 0.015); }
    }
}

TEST_F(HurdleTest, WithoutSystemsItWarnsAndNeverArms) {
    struct Case {
        const char* name;
        bool withNulls;
    };
    for (Case c : {Case{"empty list", false}, Case{"only missing entries", true}}) {
        SCOPED_TRACE(c.name);
        Build();
        if (c.withNulls) hurdle->hurdleParticles = {nullptr, nullptr};
        // Capturing begins before Wake because the warning is expected when the hurdle starts.
        LogCapture log;
        Wake();
        // Eight seconds would cover the delay, a 3.5 s burst, the rest and a second arming.
        Run(8.0f, kDt);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "ParticleHurdleController: No hurdleParticles assigned on Hurdle!"));
        EXPECT_FALSE(trigger->enabled());
        EXPECT_FALSE(hurdle->_isRunning);
        EXPECT_FALSE(hurdle->IsInvoking());
        // Build overwrites the fixture's pointers, so this case's hurdle is destroyed while root
        // still refers to it.
        Object::DestroyImmediate(root);
    }
}

}  // namespace
