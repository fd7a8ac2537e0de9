#pragma once
// Jump trials on the real physics: the shipped game scene is loaded for its player template
// (the level-0 character, with its real stats) and its course; everything but the course's
// blocks is put away, and a fresh character is put down at the start of a run-up for each
// trial. Steering is in world axes (there is no follow camera), like a player who aims at
// the landing.
#include "support/EngineFixture.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/Instantiate.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace jump_trials {

using namespace engine;
using namespace game;

inline Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0, v.z); }

// A box block: centre, full size, flat axes.
struct Block {
    std::string name;
    Vector3 centre{0.0f}, size{0.0f};
    Vector3 right{1, 0, 0}, forward{0, 0, 1};
    float Top() const { return centre.y + size.y / 2; }
    // Half extent along the flat unit direction d.
    float Support(const Vector3& d) const {
        return std::fabs(glm::dot(d, right)) * size.x / 2 + std::fabs(glm::dot(d, forward)) * size.z / 2;
    }
    // Distance from the centre to where the line along the flat unit direction d leaves
    // the top face: the edge a player runs at.
    float Exit(const Vector3& d) const {
        const float a = std::fabs(glm::dot(d, right)), b = std::fabs(glm::dot(d, forward));
        return std::min(a > 1e-4f ? size.x / 2 / a : 1e9f, b > 1e-4f ? size.z / 2 / b : 1e9f);
    }
    bool Contains(const Vector3& p, float margin = 0.0f) const {
        const Vector3 d = p - centre;
        return std::fabs(glm::dot(d, right)) <= size.x / 2 + margin &&
               std::fabs(glm::dot(d, forward)) <= size.z / 2 + margin;
    }
    static Block Of(GameObject* go) {
        Block b;
        b.name = go->name;
        b.centre = go->transform->Position();
        b.size = go->transform->LocalScale();
        b.right = glm::normalize(Flat(go->transform->Right()));
        b.forward = glm::normalize(Flat(go->transform->Forward()));
        return b;
    }
};

// One jump: from a run-up start on `from` towards `to`'s centre; the jump is pressed when
// the character is `pressBefore` metres short of the edge (negative: past it), `pressDelay`
// seconds later (negative: earlier).
struct Jump {
    Vector3 start{0.0f};
    const Block* from = nullptr;
    const Block* to = nullptr;
    float pressBefore = 0.3f;
    float pressDelay = 0.0f;
    bool standing = false;  // no run-up: a standing jump towards the landing
    float pressAfter = -1;  // >= 0: forward held from a standstill, the jump pressed this long after
    float aimOff = 0;       // with pressAfter: held in a fixed heading this many degrees off the landing's
};

class JumpWorld : public EngineTest {
protected:
    static constexpr float kStep = 0.02f;

    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        Prefs::SetInt("IsFirstTimeLerp", 1);
        SoundsSO::SynthesiseGameClips();
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        ASSERT_TRUE(SceneManager::LoadScene(1));
        Frame();
        GameController* gc = GameController::Instance();
        ASSERT_NE(gc, nullptr);
        playerTemplate = gc->playerTemplate.Get();
        ASSERT_NE(playerTemplate, nullptr);
        // Only the blocks stay: no screens, hazards, managers or follow camera.
        if (ThirdPersonCamera* cam = ThirdPersonCamera::instance.Get()) Object::DestroyImmediate(cam->gameObject);
        for (GameObject* root : engine->ActiveScene()->RootObjects())
            if (root->name != "Course" && root->name != "CourseRoute" && root->name != "Ground" && root->name != "GameController") root->SetActive(false);
        gc->gameObject->SetActive(false);
    }
    void TearDown() override {
        Input::ClearInjected();
        if (player) Object::DestroyImmediate(player);
        EngineTest::TearDown();
        Prefs::Close();
    }

    // Blocks of the shipped course by name.
    Block Piece(const std::string& name) {
        GameObject* go = engine->FindObject(name);
        EXPECT_NE(go, nullptr) << name;
        return go ? Block::Of(go) : Block{};
    }

    ThirdPersonController* Spawn(const Vector3& feet, const Vector3& facing) {
        if (player) Object::DestroyImmediate(player);
        player = engine::Instantiate(playerTemplate, feet + Vector3(0, 0.02f, 0), math::LookRotation(Flat(facing)));
        player->SetActive(true);
        auto* cc = player->GetComponent<ThirdPersonController>();
        for (int i = 0; i < 10; ++i) Frame(kStep);
        return cc;
    }
    void Steer(const Vector3& dir, float amount) {
        const Vector3 d = glm::normalize(Flat(dir)) * amount;
        Input::InjectAxis("Horizontal", d.x);
        Input::InjectAxis("Vertical", d.z);
    }

    // Runs one jump; true when the character ends up standing on `to`.
    bool Try(const Jump& j) {
        ThirdPersonController* cc = Spawn(j.start, j.to->centre - j.from->centre);
        if (!cc) return false;
        Rigidbody* rb = cc->GetRigidbody();
        const Vector3 dir = glm::normalize(Flat(j.to->centre - j.from->centre));
        const Vector3 edge = j.from->centre + dir * j.from->Exit(dir);
        auto ahead = [&] { return glm::dot(Flat(cc->transform->Position() - edge), dir); };
        const float off = glm::radians(j.aimOff);
        const Vector3 held(dir.x * std::cos(off) + dir.z * std::sin(off), 0, -dir.x * std::sin(off) + dir.z * std::cos(off));
        auto aim = [&] { return j.pressAfter >= 0 ? held : j.to->centre - cc->transform->Position(); };
        bool pressed = false, airborne = false, landed = false;
        float delay = -1.0f, pressAhead = 0, pressFooting = 0;
        for (float t = 0; t < 6.0f && !landed; t += kStep) {
            if (!pressed && j.pressAfter >= 0) {
                if (t + kStep * 0.5f >= j.pressAfter) {
                    Input::InjectButton("Jump", true);
                    pressed = true;
                    pressAhead = ahead();
                    pressFooting = cc->timeSinceFooting;
                }
            } else if (!pressed) {
                const float speed = glm::length(Flat(rb->Velocity()));
                const float line = -j.pressBefore + std::min(0.0f, j.pressDelay) * speed;
                if (delay < 0 && (j.standing || ahead() >= line)) delay = std::max(0.0f, j.pressDelay);
                if (delay >= 0) {
                    delay -= kStep;
                    if (delay < kStep * 0.5f) {
                        Input::InjectButton("Jump", true);
                        pressed = true;
                        pressAhead = ahead();
                        pressFooting = cc->timeSinceFooting;
                    }
                }
            } else {
                Input::InjectButton("Jump", false);
            }
            if (j.standing && !pressed) Steer(aim(), 0.0f);
            if (!j.standing || pressed) Steer(aim(), 1.0f);
            if (j.standing && !pressed) Input::InjectAxis("Vertical", 0), Input::InjectAxis("Horizontal", 0);
            Frame(kStep);
            if (!cc->isGrounded()) airborne = true;
            // Feet down on something, the jump over (not the grounded hysteresis near a lip).
            if (airborne && cc->isGrounded() && !cc->isJumping && !cc->isStartingJump && cc->groundDistance < 0.05f &&
                rb->Velocity().y < 0.5f)
                landed = true;
            if (cc->transform->Position().y < j.to->Top() - 3.0f && airborne && !cc->isJumping) break;
        }
        Input::InjectAxis("Horizontal", 0);
        Input::InjectAxis("Vertical", 0);
        Input::InjectButton("Jump", false);
        for (int i = 0; i < 30; ++i) Frame(kStep);
        const Vector3 p = cc->transform->Position();
        if (std::getenv("JUMP_TRIALS_DEBUG"))
            std::printf("  %s>%s press %.2f %+.2f (at %.2f, %.2f s off): landed %d grounded %d at (%.2f, %.2f, %.2f) on %d, top %.2f\n",
                        j.from->name.c_str(), j.to->name.c_str(), j.pressBefore, j.pressDelay, pressAhead, pressFooting, landed, cc->isGrounded(),
                        p.x, p.y, p.z, j.to->Contains(p), j.to->Top());
        // Standing at the top: a character stopped on the very lip (its centre a hand's width
        // past the edge, the capsule's foot on the block) stands there too.
        return landed && !cc->isDead() && cc->isGrounded() && j.to->Contains(p, 0.1f) && std::fabs(p.y - j.to->Top()) < 0.15f;
    }

    GameObject* playerTemplate = nullptr;
    GameObject* player = nullptr;
};

}  // namespace jump_trials
