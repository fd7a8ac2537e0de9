// The figure as drawn: its height on screen, and a contact sheet of its motions.
// With SKYCLIMB_FIGURE_SHEET=<file.png> the sheet is also written out for a look.
#include "GLFixture.h"
#include "engine/render/CharacterFigure.h"
#include "engine/animation/Animator.h"
#include "engine/render/Light.h"
#include "engine/render/Screenshot.h"
#include <cstdlib>

using namespace engine;

namespace {

// Draws one figure under a sun and ambient light before a pale blue background. TopRow finds the
// figure by looking for pixels that differ from that background, so the colour must stay unlike
// the figure's own.
class FigureLook : public GLTest {
protected:
    static constexpr int TW = 180, TH = 220;
    void SetUp() override {
        GLTest::SetUp();
        // This has to follow GLTest::SetUp, which sets the screen to 160 by 90. The size is also
        // that of one tile on the contact sheet.
        Screen::SetSize(TW, TH);
        auto* sun = Make("Sun");
        sun->transform->SetEulerAngles({40, 30, 0});
        sun->AddComponent<Light>();
        RenderSettings::ambientLight = Color(0.35f, 0.35f, 0.4f, 1);
        RenderSettings::reflectionIntensity = 0;
        cam = MakeCamera();
        cam->backgroundColor = Color(0.75f, 0.85f, 0.95f, 1);
        fig = Make("Player")->AddComponent<CharacterFigure>();
        fig->CreateSlotRenderers();
    }
    // The camera on a circle round the figure at `yaw` degrees from its front.
    void View(float yaw) {
        const float a = yaw * math::Deg2Rad;
        // The circle has a radius of 1.9 m at a height of 1 m. Yaw 0 puts the camera at +Z, in
        // front of the figure, and yaw 90 at (1.9, 1, 0), looking at its side.
        cam->transform->SetPosition({std::sin(a) * 1.9f, 1.0f, std::cos(a) * 1.9f});
        cam->transform->LookAt({0, 0.95f, 0});
    }
    bool Background(int x, int y) const { return Near(Pixel(x, y), cam->backgroundColor, 0.03f); }
    // Highest row with the figure in it (from the bottom), -1 when none.
    int TopRow() const {
        // Rows are scanned from the top down, so the first pixel that is not background gives the
        // highest row.
        for (int y = fh - 1; y >= 0; --y)
            for (int x = 0; x < fw; ++x)
                if (!Background(x, y)) return y;
        return -1;
    }
    Camera* cam = nullptr;
    CharacterFigure* fig = nullptr;
};

TEST_F(FigureLook, StandsAboutOnePointEightMetresTall) {
    View(90);
    fig->SetMotion(FigureMotion::Rest, 0);
    Draw();
    const int top = TopRow();
    ASSERT_GE(top, 0) << "nothing drawn";
    // Both heights are projected through the same camera into screen rows counted from the bottom,
    // as TopRow counts them, so the limits hold in metres whatever the tile size.
    const float low = cam->WorldToScreenPoint({0, 1.72f, 0}).y, high = cam->WorldToScreenPoint({0, 1.9f, 0}).y;
    EXPECT_GE(top, low);
    EXPECT_LE(top, high);
}

TEST_F(FigureLook, EveryMotionDrawsInsideItsBoundsOnTheSheet) {
    struct Shot {
        FigureMotion motion;
        float amount;
        float times[4];
    };
    const Shot shots[] = {
        {FigureMotion::Idle, 1, {0, 0.25f, 0.5f, 0.75f}},       {FigureMotion::Locomotion, 0.5f, {0, 0.125f, 0.25f, 0.375f}},
        {FigureMotion::Locomotion, 1, {0, 0.125f, 0.25f, 0.375f}}, {FigureMotion::Jump, 1, {0.05f, 0.3f, 0.6f, 0.9f}},
        {FigureMotion::Fall, 1, {0, 0.25f, 0.5f, 0.75f}},       {FigureMotion::Climb, 1, {0, 0.25f, 0.5f, 0.75f}},
        {FigureMotion::Hang, 1, {0, 0.5f, 0, 0.5f}},            {FigureMotion::Dead, 1, {0.15f, 0.35f, 0.55f, 1}},
        {FigureMotion::Crouch, 1, {0, 0, 0, 0}},                {FigureMotion::Flip, 1, {0.2f, 0.4f, 0.6f, 0.8f}},
    };
    // Ten motions by eight columns of 180 by 220 tiles make a sheet of 1440 by 2200 pixels.
    const int views = 2, cols = 4 * views, rows = static_cast<int>(std::size(shots));
    std::vector<uint8_t> sheet(static_cast<size_t>(TW) * cols * TH * rows * 4, 255);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const Shot& s = shots[r];
            View(c < 4 ? 90.0f : 35.0f);  // the side, then three quarters from the front
            // The four times repeat for the second view: column 6 shows times[2] from the 35
            // degree camera.
            fig->SetMotion(s.motion, s.times[c % 4], s.amount);
            Draw();
            // TopRow gives -1 for an empty tile. EXPECT rather than ASSERT lets the remaining
            // tiles be drawn and reported too.
            EXPECT_GE(TopRow(), 0) << "motion " << static_cast<int>(s.motion) << " at " << s.times[c % 4];
            for (int y = 0; y < TH; ++y)
                for (int x = 0; x < TW; ++x) {
                    const uint8_t* from = &pixels[(static_cast<size_t>(y) * fw + x) * 4];
                    // Tile r, c starts r * TH rows down and c * TW pixels in. For r = 1, c = 2 its
                    // first pixel is 220 * 1440 + 360 = 317160, at byte 1268640. The frame and the
                    // sheet both keep their top row first, so no flip is needed.
                    uint8_t* to = &sheet[((static_cast<size_t>(r) * TH + y) * TW * cols + c * TW + x) * 4];
                    std::copy(from, from + 4, to);
                    // The sheet is made opaque whatever alpha the frame holds.
                    to[3] = 255;
                }
        }
    if (const char* path = std::getenv("SKYCLIMB_FIGURE_SHEET")) {
        EXPECT_TRUE(Screenshot::WritePng(path, TW * cols, TH * rows, sheet));
    }
}

// Steps the figure by hand from an Animator's states. Nothing is drawn, so it builds on EngineTest
// and needs no GL context.
class FigureStep : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        c.AddFloat("InputMagnitude");
        c.AddState("Idle", 2.0f, true);
        c.AddState("Zipline", 1.0f, true);
        c.AddState("Run", 0.7f, true).motion = "Locomotion";
        GameObject* go = Make("Player");
        anim = go->AddComponent<Animator>();
        anim->SetController(c);
        fig = go->AddComponent<CharacterFigure>();
    }
    AnimatorController c;
    Animator* anim = nullptr;
    CharacterFigure* fig = nullptr;
};

TEST_F(FigureStep, AStateSwitchedWithoutAFadeEasesOverInsteadOfSnapping) {
    const float dt = 1.0f / 60;
    fig->Step(dt);
    const float idle = fig->ShownPose().leftShoulderPitch;
    // The Zipline state is expected to end in the Hang pose; this is the value the shoulder must
    // reach.
    const float hang = EvaluateFigureMotion(FigureMotion::Hang, 0).leftShoulderPitch;
    anim->Play("Zipline");
    fig->Step(dt);
    EXPECT_LT(fig->ShownPose().leftShoulderPitch - idle, 10.0f);
    float last = fig->ShownPose().leftShoulderPitch;
    // Thirty steps of 1/60 s give the ease half a second to finish.
    for (int i = 0; i < 30; ++i) {
        fig->Step(dt);
        const float now = fig->ShownPose().leftShoulderPitch;
        EXPECT_LT(now - last, 40.0f) << i;  // a steady ease, no frame takes most of the way
        last = now;
    }
    EXPECT_NEAR(last, hang, 1.0f);
}

TEST_F(FigureStep, TheGaitFollowsTheGroundCoveredAndIgnoresATeleport) {
    anim->Play("Run");
    const float dt = 1.0f / 60, speed = 3.0f;
    fig->Step(dt);
    // Each step covers 0.05 m, so 90 steps walk 4.5 m in 1.5 s, long enough for the measured speed
    // to settle at 3 m/s.
    for (int i = 0; i < 90; ++i) {
        fig->transform->SetPosition(fig->transform->Position() + Vector3(0, 0, speed * dt));
        fig->Step(dt);
    }
    EXPECT_NEAR(fig->Gait().speed, speed, 0.05f);
    // Moving the last 0.1 m turns the cycle by 0.1 m over the cycle length.
    const float before = fig->Gait().phase;
    fig->transform->SetPosition(fig->transform->Position() + Vector3(0.1f, 0, 0));
    // 0.1 m in 0.1 / 3 s is still 3 m/s, which keeps the cycle length the same as the one used in
    // the check.
    fig->Step(0.1f / speed);
    // The phase wraps at 1. Going from 0.95 to 0.05 gives 0.05 - 0.95 + 1 = 0.1, and fmod takes
    // the extra 1 off when there was no wrap.
    EXPECT_NEAR(std::fmod(fig->Gait().phase - before + 1.0f, 1.0f), 0.1f / LocomotionCycleLength(speed), 0.01f);
    const float settled = fig->Gait().phase;
    // About 300 m in one frame would be some 18,000 m/s; such a jump must not turn the cycle at
    // all.
    fig->transform->SetPosition(fig->transform->Position() + Vector3(0, 40, 300));
    fig->Step(dt);
    EXPECT_FLOAT_EQ(fig->Gait().phase, settled);
}

}  // namespace
