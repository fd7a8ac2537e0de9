#pragma once
// Small scenes for the character tests: a box floor, a game controller, and a player
// character built the way the player template is (capsule, body, animator, controller,
// input, actions, player handler), stepped one physics step per frame.
#include "support/EngineFixture.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/CharacterRagdoll.h"
#include "game/gameplay/character/FootStep.h"
#include "game/gameplay/character/GenericAction.h"
#include "game/gameplay/character/LadderAction.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include <string>

namespace character_test {

using namespace engine;
using namespace game;

struct Rig {
    GameObject* go = nullptr;
    ThirdPersonController* cc = nullptr;
    ThirdPersonInput* input = nullptr;
    PlayerHandler* handler = nullptr;
    CharacterRagdoll* ragdoll = nullptr;
    LadderAction* ladder = nullptr;
    Rigidbody* Body() const { return cc->GetRigidbody(); }
    Vector3 Pos() const { return go->transform->Position(); }
};

class CharacterTest : public EngineTest {
protected:
    static constexpr float kStep = 0.02f;
    static constexpr int kPlayerLayer = 9;

    GameController* gc = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        Prefs::SetInt("IsFirstTimeLerp", 1);  // the opening camera switch is tested on its own
        GameObject* g = Make("GameController");
        gc = g->AddComponent<GameController>();
    }
    void TearDown() override {
        Input::ClearInjected();
        EngineTest::TearDown();
        Prefs::Close();
        LayerMask::ResetCollisionMatrix();
    }

    // A fresh scene, for tests that run a table of cases.
    void Fresh() {
        TearDown();
        SetUp();
    }
    // Frames of exactly one physics step each.
    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) Frame(kStep);
    }
    void Seconds(float s) { Step(static_cast<int>(s / kStep + 0.5f)); }

    BoxCollider* Box(const std::string& name, const Vector3& centre, const Vector3& size, bool trigger = false) {
        GameObject* go = Make(name);
        go->transform->SetPosition(centre);
        auto* b = go->AddComponent<BoxCollider>();
        b->SetSize(size);
        b->SetIsTrigger(trigger);
        return b;
    }
    // A 200 m square floor whose top is at y = 0.
    BoxCollider* Floor() { return Box("Floor", Vector3(0, -0.5f, 0), Vector3(200, 1, 200)); }
    // A wide ramp rising towards +z by `degrees`, its top surface through the origin.
    BoxCollider* Ramp(float degrees) {
        BoxCollider* r = Box("Ramp", Vector3(0.0f), Vector3(20, 1, 30));
        r->SetCenter(Vector3(0, -0.5f, 0));
        r->transform->SetRotation(math::Euler(-degrees, 0, 0));
        return r;
    }

    // A player character standing (or hanging) with its feet at `feet`, wired to the game
    // controller like a spawned one.
    Rig Player(const Vector3& feet, bool withHandler = true) {
        Rig r;
        r.go = Make("Player");
        r.go->tag = "Player";
        r.go->SetLayer(kPlayerLayer);
        r.go->transform->SetPosition(feet);
        r.go->AddComponent<CapsuleCollider>();
        r.go->AddComponent<Rigidbody>()->SetMass(60);
        r.go->AddComponent<Animator>();
        r.cc = r.go->AddComponent<ThirdPersonController>();
        r.input = r.go->AddComponent<ThirdPersonInput>();
        r.ragdoll = r.go->AddComponent<CharacterRagdoll>();
        r.ladder = r.go->AddComponent<LadderAction>();
        r.go->AddComponent<GenericAction>();
        if (withHandler) {
            r.handler = r.go->AddComponent<PlayerHandler>();
            r.handler->controller = r.cc;
            r.handler->controllerInput = r.input;
            r.handler->playerRagdoll = r.ragdoll;
            r.cc->player = r.handler;
            gc->player = r.handler;
            gc->currentPlayer = r.go;
            gc->currentController = r.cc;
        }
        return r;
    }

    ThirdPersonCamera* Camera(const std::vector<std::string>& states = {"Default", "FirstTime", "PowerUp"}) {
        GameObject* go = Make("PlayerCamera");
        go->SetActive(false);
        auto* cam = go->AddComponent<ThirdPersonCamera>();
        float distance = 3.0f;
        for (const std::string& n : states) {
            CameraState s;
            s.Name = n;
            s.defaultDistance = distance;
            distance += 1.0f;
            cam->cameraStates.push_back(s);
        }
        go->SetActive(true);
        return cam;
    }

    static void Hold(const std::string& axis, float value) { Input::InjectAxis(axis, value); }
    static float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
};

}  // namespace character_test
