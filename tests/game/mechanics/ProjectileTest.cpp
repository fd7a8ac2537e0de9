// The projectile's arc formulas (finite results, or a clear "no arc"), and a throw that
// lands on its target measured from the start point.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "game/mechanics/Projectile.h"
#include <cmath>

using namespace engine;
using namespace game;

namespace {

// Checks the projectile's arc solver on its own first, then through a component thrown by an
// injected key press. The solver tests feed speed, angle and time back into At, an independent
// ballistic formula, and compare the end point with the target, so they don't depend on how the
// solver reaches its numbers. The throw tests place a start, a target and a ball, run a frame,
// press the key and follow the ball's position frame by frame.
class ProjectileTest : public EngineTest {
protected:
    void TearDown() override {
        // Injected keys are held in static Input state, so they are cleared before the engine goes
        // down and don't reach the next test.
        Input::ClearInjected();
        EngineTest::TearDown();
    }
    // Gravity's y is negative when it pulls down, which is why At adds its term and the apex check
    // divides by -2 * G().
    static float G() { return Physics::Gravity().y; }
    // Where an arc of `speed` at `angle` is after `t` seconds: (along the ground, up).
    static Vector2 At(float speed, float angle, float t) {
        return {speed * std::cos(angle) * t, speed * std::sin(angle) * t + 0.5f * G() * t * t};
    }
    // The frame runs while the key is down. The release is only injected here, so it takes effect
    // with the next frame the caller runs.
    void PressKey(KeyCode key) {
        Input::InjectKey(key, true);
        Frame(kDt);
        Input::InjectKey(key, false);
    }
    // The throw has its own key: Space is the character's jump and the zipline's exit.
    void PressThrow() { PressKey(KeyCode::T); }
    static constexpr float kDt = 1.0f / 240.0f;
};

TEST_F(ProjectileTest, ArcThroughAHeightLandsOnTheTargetAfterRisingToThatHeight) {
    struct Case {
        Vector3 target;
        float height;
    };
    // The first height is the target's 2 m plus half the straight distance, sqrt(104) / 2, about
    // 7.1 m. The others cover a target below the start, one exactly at the apex, and a purely
    // vertical throw.
    for (Case c : {Case{{10, 2, 0}, 2 + std::sqrt(104.0f) / 2}, Case{{6, -3, 0}, 1.5f}, Case{{0.5f, 4, 0}, 4.0f},
                   Case{{0, 0, 0}, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.target.x << ", " << c.target.y << " through " << c.height);
        float speed, angle, time;
        ASSERT_TRUE(Projectile::CalculatePathWithHeight(c.target, c.height, speed, angle, time));
        const Vector2 end = At(speed, angle, time);
        EXPECT_NEAR(end.x, c.target.x, 1e-3f);
        EXPECT_NEAR(end.y, c.target.y, 1e-3f);
        const float vy = speed * std::sin(angle);
        EXPECT_NEAR(vy * vy / (-2.0f * G()), c.height, 1e-3f);  // the top of the arc
    }
    // Straight up and down again when there is no distance to cover.
    float speed, angle, time;
    ASSERT_TRUE(Projectile::CalculatePathWithHeight(Vector3(0.0f), 1.0f, speed, angle, time));
    EXPECT_FLOAT_EQ(angle, math::Pi / 2);

    float s45, t45;
    // At 45 degrees the squared speed is g * 10² / (2 * cos² * (10 * tan - 2)), which is 12.5 g.
    // It exists because the launch line passes 10 m up at the target, above its 2 m.
    ASSERT_TRUE(Projectile::CalculatePath(Vector3(10, 2, 0), math::Pi / 4, s45, t45));
    const Vector2 end = At(s45, math::Pi / 4, t45);
    EXPECT_NEAR(end.x, 10.0f, 1e-3f);
    EXPECT_NEAR(end.y, 2.0f, 1e-3f);
}

TEST_F(ProjectileTest, ArcsWithoutASolutionSayNoAndGiveNoNumbers) {
    struct Case {
        const char* name;
        bool withHeight;
        Vector3 target;
        float heightOrAngle;
    };
    // Each case breaks the formula in its own way: an apex of 1 m can't reach 3 m, a flat launch
    // has no rise to spend on a level or higher target, and without distance a tilted launch can't
    // come down on the target's vertical line.
    const Case cases[] = {
        {"apex below the target", true, {5, 3, 0}, 1.0f},
        {"no height and no distance", true, {0, 0, 0}, 0.0f},
        {"negative height", true, {5, 0, 0}, -1.0f},
        {"flat launch at a target level with it", false, {5, 0, 0}, 0.0f},
        {"flat launch at a target above it", false, {5, 1, 0}, 0.0f},
        {"no distance", false, {0, 1, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start at 1 so that a NaN afterwards must have been written by the call.
        // CalculatePath takes the angle as input, so angle itself isn't checked.
        float speed = 1, angle = 1, time = 1;
        const bool ok = c.withHeight ? Projectile::CalculatePathWithHeight(c.target, c.heightOrAngle, speed, angle, time)
                                     : Projectile::CalculatePath(c.target, c.heightOrAngle, speed, time);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(std::isnan(speed));
        EXPECT_TRUE(std::isnan(time));
    }
}

TEST_F(ProjectileTest, QuadraticRoots) {
    struct Case {
        float a, b, c, sign, root;  // NaN: none
    };
    const float none = NAN;
    // The sign picks the root in (-b + sign * sqrt(b² - 4ac)) / 2a: for 1, -3, 2 the square root
    // is 1, giving 2 or 1. With a = 0 the equation is linear and its root is -c / b, returned only
    // for the sign that makes the numerator vanish; the other sign would run to infinity.
    const Case cases[] = {
        {1, -3, 2, 1, 2},      {1, -3, 2, -1, 1},   {2, 0, -8, 1, 2}, {1, 0, 1, 1, none},
        {0, 2, -4, 1, 2},      {0, -2, 4, -1, 2},   {0, 2, -4, -1, none},  // linear: only one root stays finite
        {0, 0, 1, 1, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "x² + " << c.b << "x + " << c.c << ", sign " << c.sign);
        const float r = Projectile::QuadraticEquation(c.a, c.b, c.c, c.sign);
        // NaN compares unequal even to itself, so a missing root needs its own check.
        if (std::isnan(c.root)) EXPECT_TRUE(std::isnan(r)) << r;
        else EXPECT_NEAR(r, c.root, 1e-5f);
    }
}

// A ball far from the world origin: the arc is worked out from its start point.
TEST_F(ProjectileTest, TheThrowKeyThrowsTheObjectFromTheStartOntoTheTarget) {
    GameObject* start = Make("Launcher");
    start->transform->SetPosition(Vector3(40, 12, -25));
    GameObject* aim = Make("Basket");
    aim->transform->SetPosition(Vector3(46, 14, -17));
    GameObject* ball = Make("Ball");
    ball->transform->SetPosition(Vector3(40, 12, -25));
    auto* p = ball->AddComponent<Projectile>();
    p->startPosition = start->transform;
    p->target = aim->transform;
    float speed, angle, time;
    ASSERT_TRUE(p->CurrentArc(speed, angle, time));
    // The offset is (6, 2, 8): 10 m along the ground and 2 m up, the same arc as the first solver
    // case. The throw is given exactly the speed that arc needs.
    p->initialVelocity = speed;
    Frame(kDt);

    PressKey(KeyCode::Space);  // the jump key throws nothing
    Frame(kDt);
    EXPECT_EQ(ball->transform->Position(), Vector3(40, 12, -25));
    PressThrow();
    std::vector<Vector3> path{ball->transform->Position()};
    // The limit of 2000 frames is about 8.3 s. The loop normally ends sooner, at the first frame
    // that leaves the ball exactly where it was.
    for (int i = 0; i < 2000; ++i) {
        Frame(kDt);
        const Vector3 at = ball->transform->Position();
        if (at == path.back()) break;  // the flight is over
        path.push_back(at);
    }
    // A ball that never left would stop the loop at once with a single point, and the checks below
    // would say little.
    ASSERT_GT(path.size(), 20u);
    float top = -1e9f;
    for (const Vector3& v : path) {
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        top = std::max(top, v.y);
    }
    // The path begins after the frame in which the key was pressed, so that frame must still show
    // the ball at the start point.
    EXPECT_LT(glm::length(path.front() - start->transform->Position()), 1e-4f);
    EXPECT_LT(glm::length(path.back() - aim->transform->Position()), 0.25f);
    // It rises half the distance above the target's height.
    EXPECT_NEAR(top - 12.0f, 2.0f + glm::length(Vector3(6, 2, 8)) / 2, 0.05f);
    // Played at double speed.
    EXPECT_NEAR(static_cast<float>(path.size()) * kDt, time / 2, 3 * kDt);
}

TEST_F(ProjectileTest, AThrowWithoutAFiniteArcIsSkipped) {
    struct Case {
        const char* name;
        Vector3 target;
        Vector3 gravity;
    };
    // A target at the start leaves no distance and no height, and without gravity nothing bends
    // the path back down.
    for (Case c : {Case{"target at the start", {1, 2, 3}, {0, -9.81f, 0}}, Case{"no gravity", {5, 2, 3}, {0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        Physics::SetGravity(c.gravity);
        GameObject* start = Make("Launcher");
        start->transform->SetPosition(Vector3(1, 2, 3));
        GameObject* aim = Make("Basket");
        aim->transform->SetPosition(c.target);
        GameObject* ball = Make("Ball");
        // The ball waits away from the launcher, so a throw that began anyway would show as a jump
        // to the start point.
        ball->transform->SetPosition(Vector3(0, 5, 0));
        auto* p = ball->AddComponent<Projectile>();
        p->startPosition = start->transform;
        p->target = aim->transform;
        p->initialVelocity = 10;
        Frame(kDt);
        LogCapture log;
        PressThrow();
        Frame(kDt);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "no finite arc", true));
        EXPECT_EQ(ball->transform->Position(), Vector3(0, 5, 0));
        // Without this the first ball would still be there to answer the second case's key press.
        Object::DestroyImmediate(ball);
    }
}

}  // namespace
