// The one seeded random source, and the frame clock that --seconds counts.
#include "support/EngineFixture.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace engine;

namespace {
std::vector<uint32_t> Draw(uint64_t seed, int n) {
    Random::SetSeed(seed);
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(Random::NextUInt());
    return out;
}

class RandomTest : public ::testing::Test {
protected:
    void TearDown() override { Random::SetSeed(0); }
};
}  // namespace

TEST_F(RandomTest, TheSameSeedRepeatsAndAnotherDiffers) {
    EXPECT_EQ(Draw(7, 64), Draw(7, 64));
    EXPECT_NE(Draw(7, 64), Draw(8, 64));
    EXPECT_NE(Draw(0, 64), Draw(7, 64));
    const auto seq = Draw(0, 1000);
    EXPECT_GT(std::set<uint32_t>(seq.begin(), seq.end()).size(), 990u);
}

TEST_F(RandomTest, RangesStayInsideTheirBounds) {
    Random::SetSeed(3);
    bool low = false, high = false;
    for (int i = 0; i < 20000; ++i) {
        const float v = Random::Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        const float f = Random::Range(-360.0f, 360.0f);
        ASSERT_GE(f, -360.0f);
        ASSERT_LE(f, 360.0f);
        const int k = Random::Range(-2, 3);
        ASSERT_GE(k, -2);
        ASSERT_LT(k, 3);
        low = low || k == -2;
        high = high || k == 2;
    }
    EXPECT_TRUE(low && high);
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, -1), 5);
    // The widest range does not overflow its span.
    for (int i = 0; i < 100; ++i)
        EXPECT_LT(Random::Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
}

// Seed 0 keeps every generator's own seed, so runs without --seed play as they always did;
// any other seed moves them all.
TEST_F(RandomTest, DerivedSeedsFollowTheRunsSeed) {
    Random::SetSeed(0);
    EXPECT_EQ(Random::Derive(0x5eed), 0x5eedu);
    Random::SetSeed(42);
    const uint64_t a = Random::Derive(0x5eed);
    EXPECT_NE(a, 0x5eedu);
    EXPECT_NE(a, Random::Derive(0x5eee));
    Random::SetSeed(42);
    EXPECT_EQ(Random::Derive(0x5eed), a);
}

class ClockTest : public EngineTest {};

// --seconds counts simulated time: a frame longer than the engine's cap counts as the cap,
// and a paused game (time scale 0) still counts its frames.
TEST_F(ClockTest, SimulatedTimeIsFrameTimeAsTheEngineSteppedIt) {
    Frame(1.0f / 60.0f);
    EXPECT_NEAR(engine->clock.simulatedTime, 1.0 / 60.0, 1e-9);
    Frame(1.5f);
    EXPECT_NEAR(engine->clock.simulatedTime, 1.0 / 60.0 + engine->clock.maximumDeltaTime, 1e-6);
    EXPECT_NEAR(engine->clock.time, 1.0 / 60.0 + engine->clock.maximumDeltaTime, 1e-6);
    Time::SetTimeScale(0.0f);
    const double paused = engine->clock.time;
    Frame(0.05f);
    EXPECT_EQ(engine->clock.time, paused);
    EXPECT_NEAR(engine->clock.simulatedTime, 1.0 / 60.0 + engine->clock.maximumDeltaTime + 0.05, 1e-6);
}

TEST_F(ClockTest, ANonFiniteFrameTimeStepsNothing) {
    Frame(std::nanf(""));
    Frame(std::numeric_limits<float>::infinity());
    Frame(-1.0f);
    EXPECT_EQ(engine->clock.time, 0.0);
    EXPECT_EQ(engine->clock.unscaledTime, 0.0);
    EXPECT_EQ(engine->clock.simulatedTime, 0.0);
    EXPECT_EQ(engine->clock.frameCount, 3);
    Frame(0.1f);
    EXPECT_NEAR(engine->clock.time, 0.1, 1e-6);
}
