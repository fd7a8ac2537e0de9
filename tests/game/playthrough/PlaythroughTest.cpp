// Plays the shipped course headless: the character is moved only by injected controls
// (camera-relative axes and the jump button) and must get through each challenge of the
// climb, from walking on the start platform to the last milestone.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/Ladder.h"
#include "game/gameplay/character/LadderAction.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/mechanics/FireTrigger.h"
#include "game/mechanics/HammerDamageController.h"
#include "game/mechanics/ParticleHurdleController.h"
#include "game/mechanics/SpikeControls.h"
#include <cmath>
#include <functional>
#include <set>

using namespace engine;
using namespace game;

namespace {

// A box platform of the scene, read from its transform.
struct Box {
    Vector3 centre{0.0f};
    Vector3 size{0.0f};
    Vector3 right{1, 0, 0}, forward{0, 0, 1};
    float Top() const { return centre.y + size.y / 2; }
    // Point on the top face at (u across, w along) in metres from the centre.
    Vector3 At(float u, float w) const {
        return Vector3(centre.x, Top(), centre.z) + right * u + forward * w;
    }
    bool Contains(const Vector3& p, float margin = 0.0f) const {
        const Vector3 d = p - centre;
        return std::fabs(glm::dot(d, right)) <= size.x / 2 + margin &&
               std::fabs(glm::dot(d, forward)) <= size.z / 2 + margin;
    }
};

Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0, v.z); }

class PlaythroughTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        // A returning player at the start: play begins at the first milestone point
        // without the first-time camera tour.
        Prefs::SetInt("IsFirstTime", 1);
        Prefs::SetInt("IsFirstTimeLerp", 1);
        SaveManager::SetMilestone(0);
        SoundsSO::SynthesiseGameClips();
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        ASSERT_TRUE(SceneManager::LoadScene(1));
        Frame();
        gc = GameController::Instance();
        ASSERT_NE(gc, nullptr);
        gc->StartGame();
        Run(1.0f);
        ASSERT_TRUE(gc->currentController);
        ASSERT_TRUE(cc()->isGrounded());
    }
    void TearDown() override {
        Input::ClearInjected();
        EngineTest::TearDown();
        Prefs::Close();
    }

    ThirdPersonController* cc() const { return gc->currentController.Get(); }
    Rigidbody* body() const { return cc()->GetRigidbody(); }
    Vector3 Pos() const { return cc()->transform->Position(); }
    float FlatSpeed() const { return glm::length(Flat(body()->Velocity())); }

    Box Piece(const std::string& name) {
        GameObject* go = engine->FindObject(name);
        EXPECT_NE(go, nullptr) << name;
        Box b;
        if (!go) return b;
        b.centre = go->transform->Position();
        b.size = go->transform->LocalScale();
        b.right = glm::normalize(Flat(go->transform->Right()));
        b.forward = glm::normalize(Flat(go->transform->Forward()));
        return b;
    }

    // Puts the character at rest at `at`, facing `facing`, and lets it settle.
    void Place(const Vector3& at, const Vector3& facing) {
        Rigidbody* rb = body();
        rb->SetPosition(at + Vector3(0, 0.02f, 0));
        rb->SetRotation(math::LookRotation(glm::normalize(Flat(facing))));
        rb->SetVelocity(Vector3(0.0f));
        Run(0.5f);
        ASSERT_TRUE(cc()->isGrounded());
    }

    // Holds the stick so that the character heads along the world direction `dir` with
    // the given deflection: the axes are relative to the follow camera, so they are
    // worked out again each frame.
    void Steer(const Vector3& dir, float amount) {
        Vector3 fwd(0, 0, 1), right(1, 0, 0);
        if (ThirdPersonCamera* cam = ThirdPersonCamera::instance.Get()) {
            fwd = glm::normalize(Flat(cam->transform->Forward()));
            right = glm::normalize(Flat(cam->transform->Right()));
        }
        const Vector3 d = glm::normalize(Flat(dir)) * amount;
        Input::InjectAxis("Horizontal", glm::dot(d, right));
        Input::InjectAxis("Vertical", glm::dot(d, fwd));
    }
    void Release() {
        Input::InjectAxis("Horizontal", 0);
        Input::InjectAxis("Vertical", 0);
    }
    void PressJump() {
        Input::InjectButton("Jump", true);
        Frame();
        Input::InjectButton("Jump", false);
    }
    // Frames of `dir(t)` steering until `until` holds or `limit` seconds pass; true when it held.
    bool Drive(const std::function<Vector3()>& dir, float amount, float limit,
               const std::function<bool()>& until = [] { return false; }) {
        for (float t = 0; t < limit; t += 1.0f / 60.0f) {
            if (until()) return true;
            Steer(dir(), amount);
            Frame();
        }
        return until();
    }
    // Lets the character come to rest (no input) for `seconds`.
    void Idle(float seconds) {
        Release();
        Run(seconds);
    }

    GameController* gc = nullptr;
};

// The run speed comes from the player handler's stats; a stick tilted no more than 0.7
// walks, at the walking speed scaled by the tilt.
TEST_F(PlaythroughTest, WalkingAndRunningOnTheStartPlatform) {
    const Box start = Piece("StartPlatform");
    const float run = cc()->freeSpeed.runningSpeed;
    const float walk = cc()->freeSpeed.walkSpeed;
    ASSERT_GT(run, walk + 1.0f);

    // Circle the platform's middle so there is room to reach full speed.
    const float radius = 2.3f;
    auto tangent = [&] {
        const Vector3 c(start.centre.x, Pos().y, start.centre.z);
        Vector3 out = Flat(Pos() - c);
        const float r = glm::length(out);
        out = r > 1e-3f ? out / r : Vector3(1, 0, 0);
        const Vector3 along(-out.z, 0, out.x);
        return along + out * (radius - r) * 1.5f;
    };
    auto averageSpeed = [&](float stick, float seconds) {
        float sum = 0;
        int n = 0;
        Drive(tangent, stick, seconds, [&] {
            sum += FlatSpeed();
            ++n;
            return false;
        });
        return sum / n;
    };
    {
        SCOPED_TRACE("walk");
        Place(start.At(radius, 0), Vector3(0, 0, 1));
        Drive(tangent, 0.7f, 2.0f);
        EXPECT_NEAR(averageSpeed(0.7f, 1.0f), 0.7f * walk, 0.1f);
        EXPECT_TRUE(start.Contains(Pos())) << "walked off the start platform";
        Idle(1.0f);
        EXPECT_LT(FlatSpeed(), 0.2f) << "no stop after the stick is let go";
    }
    {
        SCOPED_TRACE("run");
        Place(start.At(radius, 0), Vector3(0, 0, 1));
        const float stamina = cc()->maxStamina;
        ASSERT_FLOAT_EQ(cc()->currentStamina, stamina);
        // Running drains 2 stamina per second; measure while some is left.
        const float window = stamina / 2.0f - 1.0f;
        ASSERT_GT(window, 3.0f);
        Drive(tangent, 1.0f, window - 1.0f);
        EXPECT_NEAR(averageSpeed(1.0f, 1.0f), run, 0.1f * run);
        EXPECT_TRUE(cc()->isGrounded());
        EXPECT_TRUE(start.Contains(Pos())) << "ran off the start platform";
        // Out of stamina the character can only walk.
        Drive(tangent, 1.0f, 2.0f);
        EXPECT_TRUE(cc()->StaminaEnd);
        EXPECT_NEAR(averageSpeed(1.0f, 0.5f), walk, 0.2f);
    }
}

// The first hop: run at the next step and jump before the edge.
TEST_F(PlaythroughTest, HopUpToTheFirstStep) {
    const Box start = Piece("StartPlatform");
    const Box step = Piece("Step1_00");
    const Vector3 dir = glm::normalize(Flat(step.centre - start.centre));
    Place(start.At(0, -1.0f), dir);
    const float edge = glm::dot(Flat(start.At(0, start.size.z / 2)), dir) - 0.4f;
    ASSERT_TRUE(Drive([&] { return dir; }, 1.0f, 3.0f, [&] { return glm::dot(Flat(Pos()), dir) > edge; }));
    PressJump();
    ASSERT_TRUE(Drive([&] { return dir; }, 1.0f, 0.5f, [&] { return !cc()->isGrounded(); })) << "no take-off";
    ASSERT_TRUE(Drive([&] { return dir; }, 1.0f, 1.5f, [&] { return cc()->isGrounded(); })) << "no landing";
    Idle(1.0f);
    EXPECT_TRUE(cc()->isGrounded());
    EXPECT_TRUE(step.Contains(Pos())) << "landed at " << Pos().x << ", " << Pos().z;
    EXPECT_NEAR(Pos().y, step.Top(), 0.1f);
}

// From the first milestone's platform: walk into the ladder, climb it, step off at the top.
TEST_F(PlaythroughTest, ClimbTheLadderToTheRunway) {
    // The milestone's own checkpoint is walked through elsewhere; here it would stop play.
    gc->milestones[1]->gameObject->SetActive(false);
    const Box m1 = Piece("Milestone1Platform");
    const Box wall = Piece("LadderWall");
    auto* ladder = engine->FindObjectOfType<Ladder>();
    ASSERT_NE(ladder, nullptr);
    auto* action = cc()->GetComponent<LadderAction>();
    ASSERT_NE(action, nullptr);

    const Vector3 toWall = wall.forward;
    const Vector3 base = ladder->BottomPoint();
    Place(Vector3(base.x, m1.Top(), base.z) - toWall * 1.2f, toWall);
    ASSERT_TRUE(Drive([&] { return toWall; }, 0.5f, 3.0f, [&] { return action->isUsingLadder; }))
        << "walking into the ladder does not mount it";
    Release();
    Run(0.6f);
    const float startY = Pos().y;
    Input::InjectAxis("Vertical", 1.0f);
    for (float t = 0; t < 12.0f && action->isUsingLadder; t += 1.0f / 60.0f) Frame();
    Release();
    EXPECT_FALSE(action->isUsingLadder) << "still on the ladder at " << Pos().y << " (top " << ladder->TopPoint().y << ")";
    EXPECT_GT(Pos().y, startY + 5.0f);
    Idle(1.0f);
    EXPECT_TRUE(cc()->isGrounded());
    EXPECT_FALSE(cc()->customAction);
    EXPECT_TRUE(wall.Contains(Pos())) << "not on the runway";
    EXPECT_NEAR(Pos().y, wall.Top(), 0.1f);
    // And the runway can be walked on from there.
    const Vector3 before = Pos();
    Drive([&] { return wall.forward; }, 1.0f, 1.0f);
    EXPECT_GT(glm::dot(Flat(Pos() - before), wall.forward), 1.5f);
    EXPECT_NEAR(Pos().y, wall.Top(), 0.1f);
}

// The gap after the runway: a run and jump clears it; a standing jump at the edge does not.
TEST_F(PlaythroughTest, TheGapNeedsARunningJump) {
    const Box wall = Piece("LadderWall");
    const Box landing = Piece("GapLanding");
    const Vector3 dir = glm::normalize(Flat(landing.centre - wall.centre));
    const float edge = glm::dot(Flat(wall.At(0, wall.size.z / 2)), dir);
    const float landingFar = glm::dot(Flat(landing.At(0, landing.size.z / 2)), dir);
    struct Case {
        const char* name;
        bool running;
    };
    for (Case c : {Case{"running jump", true}, Case{"standing jump", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.running) {
            Place(wall.At(0, wall.size.z / 2 - 0.3f), dir);
        } else {
            Place(wall.At(0, -wall.size.z / 2 + 1.0f), dir);
            ASSERT_TRUE(Drive([&] { return dir; }, 1.0f, 4.0f,
                              [&] { return glm::dot(Flat(Pos()), dir) > edge - 0.5f; }));
        }
        ASSERT_TRUE(cc()->isGrounded());
        PressJump();
        Drive([&] { return dir; }, 1.0f, 1.2f, [&] { return cc()->isGrounded() && !cc()->isJumping && !cc()->isStartingJump && Pos().y < wall.Top() - 0.2f; });
        Idle(2.0f);
        const Vector3 p = Pos();
        if (c.running) {
            EXPECT_TRUE(landing.Contains(p)) << "landed at " << p.x << ", " << p.y << ", " << p.z;
            EXPECT_NEAR(p.y, landing.Top(), 0.1f);
            EXPECT_LT(glm::dot(Flat(p), dir), landingFar);
        } else {
            EXPECT_FALSE(landing.Contains(p, 0.1f) && std::fabs(p.y - landing.Top()) < 0.2f)
                << "a standing jump clears the gap";
            EXPECT_LT(p.y, landing.Top() - 1.0f);
        }
        if (cc()->isDead()) break;  // a fall from the runway may end the run
    }
}

// Off the end of the lookout the fall kills; revive brings a new character to the
// milestone's spawn point after the respawn time.
TEST_F(PlaythroughTest, FatalDropAndRevive) {
    GameObject* ledgeObj = engine->FindObject("DropLedge");
    ASSERT_NE(ledgeObj, nullptr);
    const Box ledge = Piece("DropLedge");
    // The ledge sticks out along its own right axis; its outer end is the one farther
    // from the step it is fixed to.
    const Box host = Piece("Step3_06");
    Vector3 out = glm::normalize(Flat(ledge.centre - host.centre));
    out = glm::dot(out, ledge.right) > 0 ? ledge.right : -ledge.right;
    const float half = ledge.size.x / 2;
    Place(ledge.At(0, 0) + out * (half - 1.0f), out);

    int deaths = 0;
    ThirdPersonController* first = cc();
    first->onDead.AddListener([&deaths](GameObject*) { ++deaths; });
    Drive([&] { return out; }, 0.5f, 8.0f, [&] { return first->isDead(); });
    Release();
    Run(1.0f);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(first->isDead());
    EXPECT_EQ(gc->currentState, GameState::LevelFail);
    EXPECT_LT(first->transform->Position().y, 1.0f) << "died before reaching the bottom";

    const Vector3 spawn = gc->milestones[SaveManager::GetMilestone()]->Position();
    gc->PlayerRevive(false);
    Run(3.0f);
    EXPECT_EQ(gc->currentController.Get(), first) << "revived before the respawn time";
    Run(1.5f);
    ASSERT_TRUE(gc->currentController);
    EXPECT_NE(gc->currentController.Get(), first);
    Run(1.0f);
    const Vector3 p = gc->currentController->transform->Position();
    EXPECT_FALSE(gc->currentController->isDead());
    EXPECT_TRUE(gc->currentController->isGrounded());
    EXPECT_NEAR(p.y, spawn.y, 0.3f);
    EXPECT_LT(glm::length(Flat(p - spawn)), 0.5f);
}

// Each hazard platform is crossed by a player who waits on its near side for the hazard to
// go quiet, then runs over: spikes just retracted, steam just spent, the hammer just
// raised, the fire just out.
TEST_F(PlaythroughTest, CrossEachHazardWhenItRests) {
    auto* spike = engine->FindObjectOfType<SpikeControls>();
    auto* steam = engine->FindObjectOfType<ParticleHurdleController>();
    auto* hammer = engine->FindObjectOfType<HammerDamageController>();
    auto* fire = engine->FindObjectOfType<FireTrigger>();
    ASSERT_TRUE(spike && steam && hammer && fire);
    // Each "quiet" signal is read every frame; the run starts on its rising edge.
    struct Case {
        const char* platform;
        std::function<bool()> quiet;
    };
    const Case cases[] = {
        {"SpikeWalk", [&] { return spike->transform->LocalPosition().y <= spike->_defaultPosition.y + 1e-4f; }},
        {"SteamWalk", [&] { return !steam->triggerDetection->enabled(); }},
        {"HammerWalk",
         [&] { return math::Angle(hammer->transform->Rotation(), math::Euler(hammer->originalRotation)) < 0.5f; }},
        {"FireWalk", [&] { return !fire->IsFireActive; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        const Box p = Piece(c.platform);
        const float half = p.size.z / 2;
        Place(p.At(0, -half + 1.0f), p.forward);
        ThirdPersonController* player = cc();
        // Wait for the hazard to go quiet (from busy to quiet, not merely quiet).
        bool busySeen = false, go = false;
        for (float t = 0; t < 15.0f && !go; t += 1.0f / 60.0f) {
            Frame();
            const bool q = c.quiet();
            busySeen = busySeen || !q;
            go = busySeen && q;
            ASSERT_FALSE(player->isDead()) << "killed while waiting";
        }
        ASSERT_TRUE(go) << "the hazard never went quiet";
        ASSERT_TRUE(Drive([&] { return p.forward; }, 1.0f, 3.0f,
                          [&] { return glm::dot(Flat(Pos() - p.centre), p.forward) > half - 1.5f; }))
            << "did not get across";
        Idle(1.0f);
        EXPECT_FALSE(player->isDead()) << "caught on the way over";
        EXPECT_TRUE(p.Contains(Pos())) << "ran off the platform";
        EXPECT_NEAR(Pos().y, p.Top(), 0.1f);
        // The far side is out of reach too.
        Idle(11.0f);
        EXPECT_FALSE(player->isDead()) << "the far side is not safe";
    }
}

// Walking into each milestone's checkpoint raises the milestone; the clue milestones open
// the clue panel and the last opens the game-complete panel.
TEST_F(PlaythroughTest, MilestoneCheckpointsAdvanceToTheEnd) {
    LogCapture log;
    const int last = static_cast<int>(gc->milestones.size()) - 1;
    ASSERT_EQ(last, 10);
    const std::set<int> clues = {2, 4, 6, 8, 9};
    for (int m = 1; m <= last; ++m) {
        const std::string platform = m == last ? "TopPlatform" : "Milestone" + std::to_string(m) + "Platform";
        SCOPED_TRACE(platform);
        const Box p = Piece(platform);
        const Vector3 target = gc->milestones[m]->Position();
        // Approach from the platform's entry side, out of the trigger.
        Place(p.At(0, -1.7f), p.forward);
        ASSERT_EQ(SaveManager::GetMilestone(), m - 1);
        ASSERT_TRUE(Drive([&] { return target - Pos(); }, 0.5f, 3.0f, [&] { return SaveManager::GetMilestone() == m; }))
            << "walking into the checkpoint does nothing";
        EXPECT_FALSE(gc->player->CanControl) << "the milestone does not stop the character";
        Release();
        Run(1.5f);
        if (m < last) {
            EXPECT_EQ(log.Contains("KX >> Milestone panel, reward", true), !clues.count(m));
            EXPECT_EQ(log.Contains("KX >> Clue panel, reward", true), clues.count(m) > 0);
            EXPECT_FALSE(log.Contains("KX >> Game complete panel, reward", true));
            gc->MoveAgain();
            Run(0.2f);
            log.Clear();
        }
    }
    CheckPoint* top = gc->milestones[last]->GetComponent<SaveCheckPointData>()->checkPointData.Get();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(log.Contains("KX >> Game complete panel, reward " + std::to_string(top->CoinsFactor * last)));
}

}  // namespace
