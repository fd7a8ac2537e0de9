// Moving platforms: constant speed between the ends, the rests, the carry of a grounded
// player, and a leg of no duration.
#include "MechanicsSupport.h"
#include "engine/core/Log.h"
#include "game/mechanics/MovingPlatform.h"
#include "game/gameplay/character/ThirdPersonController.h"

using namespace engine;
using namespace game;
using namespace mechanics_test;

namespace {

class MovingPlatformTest : public MechanicsTest {
protected:
    // A 3 x 0.4 x 3 slab with its top at `top`, a trigger over its top, moving to `to`.
    MovingPlatform* MakePlatform(const Vector3& top, const Vector3& to, float duration = 3) {
        GameObject* slab = Make("Platform");
        slab->transform->SetPosition(top - Vector3(0, 0.2f, 0));
        slab->AddComponent<Rigidbody>();
        slab->AddComponent<BoxCollider>()->SetSize({3, 0.4f, 3});
        auto* volume = slab->AddComponent<BoxCollider>();
        volume->SetIsTrigger(true);
        volume->SetCenter({0, 0.8f, 0});
        volume->SetSize({3, 1.4f, 3});
        GameObject* goal = Make("Target");
        goal->transform->SetPosition(to - Vector3(0, 0.2f, 0));
        auto* p = slab->AddComponent<MovingPlatform>();
        p->targetPos = goal->transform;
        p->moveDuration = duration;
        return p;
    }
};

}  // namespace

// 6 m in 3 s: 2 m/s, exactly onto the target, 5 s there, back, 3 s at the start.
TEST_F(MovingPlatformTest, ShuttlesAtConstantSpeedWithItsRests) {
    MovingPlatform* p = MakePlatform({0, 5, 40}, {6, 5, 40});
    Frame(kStep);  // its start and first step
    const int s0 = counter->steps - 1;
    EXPECT_TRUE(p->rb->IsKinematic());
    EXPECT_FLOAT_EQ(p->moveSpeed, 2.0f);
    std::vector<double> t;
    std::vector<float> x;
    for (int i = 0; i < 900; ++i) {
        Frame(kStep);
        t.push_back((counter->steps - s0) * kStep);
        x.push_back(p->transform->Position().x);
    }
    auto at = [&](double when) {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i] >= when - 1e-6) return x[i];
        return x.back();
    };
    EXPECT_NEAR(at(2.9), 0.0f, 1e-4f) << "resting 3 s first";
    EXPECT_NEAR(at(4.5), 3.0f, 1e-3f);
    EXPECT_NEAR(at(6.1), 6.0f, 1e-4f);
    EXPECT_NEAR(at(10.9), 6.0f, 1e-4f) << "resting 5 s at the target";
    EXPECT_NEAR(at(12.5), 3.0f, 1e-3f);
    EXPECT_NEAR(at(14.1), 0.0f, 1e-4f);
    EXPECT_NEAR(at(16.9), 0.0f, 1e-4f);
    float top = 0;
    for (size_t i = 1; i < x.size(); ++i) top = std::max(top, std::fabs(x[i] - x[i - 1]));
    EXPECT_NEAR(top, 2.0f * kStep, 1e-4f) << "never faster than 2 m/s";
    for (float v : x) EXPECT_LE(v, 6.0f + 1e-5f);
}

TEST_F(MovingPlatformTest, MovingTheTargetAfterStartDoesNotChangeTheRoute) {
    MovingPlatform* p = MakePlatform({0, 5, 40}, {6, 5, 40});
    Frame(kStep);
    p->targetPos->SetPosition({-30, 5, 40});
    Run(6.2f, kStep);
    EXPECT_NEAR(p->transform->Position().x, 6.0f, 1e-4f);
}

TEST_F(MovingPlatformTest, ALegOfNoDurationWarnsAndMovesAtOnce) {
    LogCapture log;
    MovingPlatform* p = MakePlatform({0, 5, 40}, {6, 5, 40}, 0);
    Frame(kStep);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "moveDuration", true));
    Run(3.1f, kStep);
    EXPECT_NEAR(p->transform->Position().x, 6.0f, 1e-5f);
    EXPECT_TRUE(std::isfinite(p->transform->Position().x));
}

// A player standing still on the platform keeps its place on it; one that left is not moved.
TEST_F(MovingPlatformTest, AGroundedPlayerIsCarriedAndNotOnceItHasLeft) {
    gc->StartGame();
    Frame();
    MovingPlatform* p = MakePlatform({20, 0.8f, 0}, {26, 0.8f, 0});
    Frame(kStep);
    PlacePlayer({20, 0.82f, 0});
    Run(1.0f, kStep);
    ThirdPersonController* cc = gc->currentController.Get();
    ASSERT_TRUE(cc->isGrounded());
    ASSERT_EQ(p->player.Get(), cc);
    const Vector3 offset = cc->transform->Position() - p->transform->Position();
    float worst = 0;
    for (int i = 0; i < 300; ++i) {
        Frame(kStep);
        worst = std::max(worst, glm::length(cc->transform->Position() - p->transform->Position() - offset));
    }
    EXPECT_GT(p->transform->Position().x, 22.0f) << "it did move";
    EXPECT_LT(worst, 0.08f);

    // A character that dies on it is left where it fell, not carried with the plate.
    Run(4.5f, kStep);  // resting at the target, about to go back
    ASSERT_EQ(p->player.Get(), cc);
    KillPlayer();
    const float dead = cc->transform->Position().x;
    Run(2.0f, kStep);
    EXPECT_LT(p->transform->Position().x, 25.0f) << "the plate went on";
    EXPECT_NEAR(cc->transform->Position().x, dead, 0.3f);

    PlacePlayer({40, 0.02f, 0});  // off, on the floor
    Run(0.3f, kStep);
    EXPECT_EQ(p->player.Get(), nullptr);
    const float x = cc->transform->Position().x;
    Run(3.0f, kStep);
    EXPECT_NEAR(cc->transform->Position().x, x, 0.02f);
}
