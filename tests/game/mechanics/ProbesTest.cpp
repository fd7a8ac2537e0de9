// Pipe and ground probes: the spawn check, the pause while ragdolled (and none once the
// probe is switched off), the shaker's box, the offset volume and the ground rays.
#include "MechanicsSupport.h"
#include "game/core/SaveManager.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ObjectDamage.h"
#include "game/mechanics/FireTrigger.h"
#include "game/mechanics/GroundProbes.h"
#include "game/mechanics/PipeShaker.h"
#include "game/mechanics/PlayerPipeRaycast.h"

using namespace engine;
using namespace game;
using namespace mechanics_test;

namespace {

constexpr int kPipeMask = 1 << 8;

class ProbesTest : public MechanicsTest {
protected:
    // A pipe slab whose top is at `top`, on the "Pipe" layer.
    GameObject* MakePipe(const Vector3& top) {
        GameObject* pipe = Make("Pipe");
        pipe->SetLayer(8);
        pipe->transform->SetPosition(top - Vector3(0, 0.25f, 0));
        pipe->AddComponent<BoxCollider>()->SetSize({4, 0.5f, 4});
        return pipe;
    }
    PlayerPipeRaycast* Probe() { return gc->currentPlayer->GetComponent<PlayerPipeRaycast>(); }
    // Play started and the character standing on a pipe at (30, 10, 30).
    PlayerPipeRaycast* StandOnPipe() {
        gc->StartGame();
        Frame();
        MakePipe({30, 10, 30});
        PlacePlayer({30, 10.3f, 30});
        Frame(kStep);
        return Probe();
    }
    void BeforeStart() override {
        auto* probe = templ->AddComponent<PlayerPipeRaycast>();
        probe->pipeLayer = kPipeMask;
        probe->rayDistance = 1;
    }
};

}  // namespace

TEST_F(ProbesTest, APlayerSpawnedWithNoPipeBelowIsPutOnTheMilestoneStart) {
    struct Case {
        float above;
        bool moved;
    };
    for (Case c : {Case{1.5f, true}, Case{0.5f, false}}) {
        SCOPED_TRACE(c.above);
        MakePipe({30, 10, 30});
        SaveManager::SetMilestone(1);
        GameObject* spawn = Make("High");
        spawn->transform->SetPosition({30, 10 + c.above, 30});
        gc->SpawnAtPoint(spawn->transform);
        Frame();
        Frame();
        const Vector3 at = gc->currentPlayer->transform->Position();
        if (c.moved) EXPECT_LT(glm::length(at - gc->milestones[1]->Position()), 0.5f);
        else EXPECT_GT(at.y, 9.0f);
    }
}

TEST_F(ProbesTest, TheProbeTracksThePipeAndPausesOnlyWhileItListens) {
    PlayerPipeRaycast* probe = StandOnPipe();
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->IsOnPipe());
    EXPECT_NEAR(probe->GetLastPipePosition().x, 30.0f, 0.1f);
    gc->CanStopDetection.Invoke(true);  // ragdoll
    PlacePlayer({0, 0.02f, 0});
    Run(0.2f, kStep);
    EXPECT_TRUE(probe->IsOnPipe()) << "paused";
    gc->CanStopDetection.Invoke(false);
    Run(0.1f, kStep);
    EXPECT_FALSE(probe->IsOnPipe());
    // A stripped body's probe is switched off: a later ragdoll must not reach it.
    probe->SetEnabled(false);
    gc->CanStopDetection.Invoke(true);
    EXPECT_FALSE(probe->isUpdateStops);
}

// The revive point is where the player last stood on the course: not the ground round the
// tower's foot (on the same layers as the course), not a piece the ray meets in mid-fall, not
// where the character lies dead, not a piece that moves or that a hazard stands on.
TEST_F(ProbesTest, TheRevivePointIsWhereThePlayerLastStoodOnTheCourse) {
    // Hazards set on pieces as the course sets them, under one object that groups them: a
    // trap on the top of its walk with the damage swinging above it, and a fire. They are
    // there before play starts.
    GameObject* hazards = Make("Hazards");
    auto under = [](GameObject* child, Transform* parent, const Vector3& at) {
        child->transform->SetParent(parent, false);
        child->transform->SetLocalPosition(at);
        return child;
    };
    GameObject* trap = under(Make("Trap"), hazards->transform, {150, 20, 0});
    under(Make("Blade"), trap->transform, {0, 3, 3})->AddComponent<ObjectDamage>();
    under(Make("Fire"), hazards->transform, {180, 20, 0})->AddComponent<FireTrigger>();
    PlayerPipeRaycast* probe = StandOnPipe();
    ASSERT_TRUE(probe);
    auto* cc = gc->currentPlayer->GetComponent<ThirdPersonController>();
    ASSERT_TRUE(cc);
    const float band = PlayerPipeRaycast::kGroundBand;
    struct Case {
        const char* what;
        Vector3 top;
        bool grounded, dead, moves;
        float above = 0.3f;
    };
    const Case cases[] = {
        {"the ground at the foot", {60, 0.2f, 60}, true, false, false},
        {"a lower piece in mid-fall", {-30, 5, 0}, false, false, false},
        {"a piece just above the ground's band", {90, band + 0.3f, 0}, true, false, true},
        // The feet exactly at the surface's height (as after a teleport onto it).
        {"a piece stood on at exactly its height", {120, 20, 0}, true, false, true, 0.0f},
        {"a piece a trap stands on", {150, 20, 0}, true, false, false},
        {"a piece a fire stands on", {180, 20, 0}, true, false, false},
        {"a piece that moves", {210, 20, 0}, true, false, false},
        {"a piece beside a trap's", {154.5f, 20, 0}, true, false, true},
        {"a piece the body lies dead on", {-60, 5, 0}, true, true, false},  // last: nothing stands after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector3 before = probe->GetLastPipePosition();
        GameObject* piece = MakePipe(c.top);
        if (std::string(c.what) == "a piece that moves") piece->AddComponent<Rigidbody>()->SetIsKinematic(true);
        PlacePlayer(c.top + Vector3(0, c.above, 0));
        cc->SetGrounded(c.grounded);
        if (c.dead) {
            Damage d;
            d.damageValue = 100000;
            cc->TakeDamage(d);
            ASSERT_TRUE(cc->isDead());
        }
        probe->CheckPipe();
        EXPECT_TRUE(probe->IsOnPipe());
        if (c.moves) EXPECT_NEAR(probe->GetLastPipePosition().x, c.top.x, 0.1f);
        else EXPECT_EQ(probe->GetLastPipePosition(), before);
    }
}

TEST_F(ProbesTest, AShakingPipeStaysInItsBoxAndFreezesWhenStopped) {
    GameObject* pipe = Make("ShakyPipe");
    pipe->transform->SetLocalPosition({2, 3, 4});
    auto* shaker = pipe->AddComponent<PipeEffects::PipeShaker>();
    Vector3 lo(1e9f), hi(-1e9f);
    for (int i = 0; i < 600; ++i) {
        Frame();
        lo = glm::min(lo, pipe->transform->LocalPosition());
        hi = glm::max(hi, pipe->transform->LocalPosition());
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_GE(lo[a], Vector3(2, 3, 4)[a] - 0.05f - 1e-5f);
        EXPECT_LE(hi[a], Vector3(2, 3, 4)[a] + 0.05f + 1e-5f);
        EXPECT_GT(hi[a] - lo[a], 0.01f) << "it does shake on axis " << a;
    }
    shaker->SetShaking(false);
    const Vector3 held = pipe->transform->LocalPosition();
    Run(0.5f);
    EXPECT_EQ(pipe->transform->LocalPosition(), held);
    for (float x = -3; x < 3; x += 0.37f)
        for (float y = -3; y < 3; y += 0.41f) {
            const float n = PipeEffects::PipeShaker::Perlin(x, y);
            ASSERT_TRUE(n >= 0.0f && n <= 1.0f) << n;
        }
    EXPECT_FLOAT_EQ(PipeEffects::PipeShaker::Perlin(2, 5), 0.5f) << "zero at the lattice points";
}

TEST_F(ProbesTest, TheOffsetVolumeSetsTheCapsuleOffset) {
    gc->StartGame();
    Frame();
    Collider* player = gc->currentPlayer->GetComponent<Collider>();
    ThirdPersonController* cc = gc->currentController.Get();
    struct Case {
        bool on, off;
        float y;
    };
    for (Case c : {Case{true, true, 0.6f}, Case{false, true, 0.5f}, Case{true, false, 0.6f}}) {
        auto* adj = Make("Offset")->AddComponent<OffsetAdjuster>();
        adj->AdjustEnabled = c.on;
        adj->AdjustDisabled = c.off;
        cc->capsuleOffset = {0, 0.55f, 0};
        adj->OnTriggerEnter(player);
        EXPECT_FLOAT_EQ(cc->capsuleOffset.y, c.y);
    }
    auto* none = Make("Offset")->AddComponent<OffsetAdjuster>();
    cc->capsuleOffset = {0, 0.55f, 0};
    none->OnTriggerEnter(player);
    EXPECT_FLOAT_EQ(cc->capsuleOffset.y, 0.55f);
}

TEST_F(ProbesTest, GroundRaysSeeWhereTheGroundEnds) {
    MakePipe({50, 5, 50});  // 4 x 4, from 48 to 52
    GameObject* foot = Make("Foot");
    foot->transform->SetPosition({50, 5.1f, 50});
    auto* feet = foot->AddComponent<FootGroundDetector>();
    feet->groundLayer = kPipeMask;
    GameObject* walker = Make("Walker");
    walker->transform->SetPosition({51.5f, 5, 50});  // 0.5 m from the +x edge
    auto* dirs = walker->AddComponent<GroundDirectionDetector>();
    dirs->groundLayer = kPipeMask;
    Frame(kStep);
    EXPECT_TRUE(feet->isFootGrounded());
    dirs->DetectGroundDirections();
    EXPECT_FALSE(dirs->noGroundForward);
    EXPECT_FALSE(dirs->noGroundBackward);
    EXPECT_TRUE(dirs->noGroundRight);
    EXPECT_FALSE(dirs->noGroundLeft);
    foot->transform->SetPosition({50, 5.3f, 50});
    Frame(kStep);
    EXPECT_FALSE(feet->isFootGrounded()) << "0.25 m above: out of the 0.2 m ray";
}
