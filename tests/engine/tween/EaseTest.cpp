/*
 * Checks the easing curves as plain functions of progress, with no engine running, and then the
 * name tables that turn enum values into text and back. The curve tests compare sampled values
 * with known points: both ends, the middle, inputs out of range and the overshoot peak of OutBack.
 * The name test takes the values through NameOf and ValueOf in turn.
 */
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"
#include <gtest/gtest.h>

using namespace engine;

TEST(Ease, CurvesHitTheirKeyPoints) {
    struct Case {
        Ease ease;
        // Expected value at t = 0.5. An In curve and its Out twin add up to 1 here, as 0.25 and
        // 0.75 do for the quads, and the back and elastic curves leave the range 0 to 1.
        float half;
    };
    // Reference values of the standard curves at t = 0.5.
    const Case cases[] = {
        {Ease::Linear, 0.5f},        {Ease::InSine, 0.2928932f},   {Ease::OutSine, 0.7071068f},
        {Ease::InOutSine, 0.5f},     {Ease::InQuad, 0.25f},        {Ease::OutQuad, 0.75f},
        {Ease::InOutQuad, 0.5f},     {Ease::InCubic, 0.125f},      {Ease::OutCubic, 0.875f},
        {Ease::InOutCubic, 0.5f},    {Ease::InBack, -0.0876975f},  {Ease::OutBack, 1.0876975f},
        {Ease::InOutBack, 0.5f},     {Ease::InElastic, -0.015625f}, {Ease::OutElastic, 1.015625f},
        {Ease::InOutElastic, 0.5f},  {Ease::InBounce, 0.234375f},  {Ease::OutBounce, 0.765625f},
        {Ease::InOutBounce, 0.5f},
    };
    for (const Case& c : cases) {
        const char* name = EnumNames<Ease>::Get()->NameOf(int(c.ease));
        SCOPED_TRACE(name ? name : "?");
        EXPECT_FLOAT_EQ(Easing::Evaluate(c.ease, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ(Easing::Evaluate(c.ease, 1.0f), 1.0f);
        EXPECT_NEAR(Easing::Evaluate(c.ease, 0.5f), c.half, 1e-5f);
        // In-out curves are continuous where their halves meet.
        EXPECT_NEAR(Easing::Evaluate(c.ease, 0.4999f), Easing::Evaluate(c.ease, 0.5001f), 0.01f);
        // Outside [0, 1] the curve holds its end values.
        EXPECT_FLOAT_EQ(Easing::Evaluate(c.ease, -1.0f), 0.0f);
        EXPECT_FLOAT_EQ(Easing::Evaluate(c.ease, 2.0f), 1.0f);
    }
}

TEST(Ease, OutBackOvershootPeak) {
    // The peak of OutBack with s = 1.70158 is at t = 1 - 2s / (3(s + 1)) ~ 0.5801, value ~ 1.1000.
    float best = 0, bestT = 0;
    // Counting in integers puts samples 0.0001 apart and hits both ends exactly, with no rounding
    // error building up.
    for (int i = 0; i <= 10000; ++i) {
        float t = i / 10000.0f;
        float v = Easing::Evaluate(Ease::OutBack, t);
        if (v > best) best = v, bestT = t;
    }
    EXPECT_NEAR(best, 1.1000f, 2e-4f);
    // The curve is nearly flat at its top, so samples well to either side have almost the same
    // value; the position therefore gets ten times the tolerance of the height.
    EXPECT_NEAR(bestT, 0.5801f, 2e-3f);
    // With no overshoot the curve stays within its ends.
    for (int i = 0; i <= 100; ++i) EXPECT_LE(Easing::Evaluate(Ease::OutBack, i / 100.0f, 0.0f), 1.0f + 1e-6f);
}

TEST(Ease, NamesRoundTripForSceneFiles) {
    const EnumInfo* info = EnumNames<Ease>::Get();
    ASSERT_NE(info, nullptr);
    // Walks the enum as consecutive integers, so a gap in the values between Linear and
    // InOutBounce would fail on the missing name.
    for (int v = int(Ease::Linear); v <= int(Ease::InOutBounce); ++v) {
        const char* name = info->NameOf(v);
        ASSERT_NE(name, nullptr) << "no name for ease " << v;
        int back = -1;
        EXPECT_TRUE(info->ValueOf(name, back));
        EXPECT_EQ(back, v) << name;
    }
    int v = -1;
    EXPECT_TRUE(info->ValueOf("OutBack", v));
    EXPECT_EQ(v, int(Ease::OutBack));
    EXPECT_TRUE(info->ValueOf("InOutSine", v));
    EXPECT_EQ(v, int(Ease::InOutSine));
    // Lookup is case-sensitive.
    EXPECT_FALSE(info->ValueOf("outback", v));
    EXPECT_TRUE(EnumNames<LoopType>::Get()->ValueOf("Yoyo", v));
    EXPECT_EQ(v, int(LoopType::Yoyo));
    EXPECT_TRUE(EnumNames<RotateMode>::Get()->ValueOf("Beyond360", v));
    EXPECT_EQ(v, int(RotateMode::Beyond360));
}
