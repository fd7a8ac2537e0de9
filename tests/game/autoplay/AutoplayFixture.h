#pragma once
// The shipped game scene with the autoplay bot playing it, frame by frame.
#include "support/EngineFixture.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/automation/Autoplay.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include <functional>
#include <memory>
#include <string>

class AutoplayTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Prefs::OpenInMemory();
        game::SoundsSO::SynthesiseGameClips();
        ASSERT_TRUE(engine::SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
    }
    void TearDown() override {
        bot.reset();
        engine::Input::ClearInjected();
        EngineTest::TearDown();
        engine::Prefs::Close();
    }

    // A returning player's start: the start-up scene's managers, then the game scene, in
    // play (or in the main menu) from the stored milestone.
    void LoadGame(bool play = true, int milestone = 0) {
        engine::Prefs::SetInt("IsFirstTime", 1);
        engine::Prefs::SetInt("IsFirstTimeLerp", 1);
        engine::Prefs::SetInt("IsGameplay", play ? 1 : 0);
        game::SaveManager::SetMilestone(milestone);
        ASSERT_TRUE(engine::SceneManager::LoadScene(0));
        Frame();
        ASSERT_TRUE(engine::SceneManager::LoadScene(1));
        Frame();
        gc = game::GameController::Instance();
        ASSERT_NE(gc, nullptr);
    }

    void MakeBot(game::automation::AutoplayOptions options = {}) {
        bot = std::make_unique<game::automation::Autoplay>(
            options, game::automation::AutoplayReadout([this](const std::string& text) { output += text; }, false));
    }

    // Bot ticks and frames until `until` holds, the bot finishes or `seconds` of game time
    // pass; true when `until` held. `each` runs after every frame.
    bool Play(float seconds, const std::function<bool()>& until = {}, const std::function<void()>& each = {}) {
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) {
            if (until && until()) return true;
            bot->Tick();
            if (bot->Finished()) break;
            Frame();
            if (each) each();
        }
        return until && until();
    }

    // The live controller's character (the scene may have been reloaded since LoadGame).
    game::ThirdPersonController* cc() const {
        game::GameController* live = game::GameController::Instance();
        return live ? live->currentController.Get() : nullptr;
    }
    engine::Vector3 Pos() const { return cc() ? cc()->transform->Position() : engine::Vector3(0.0f); }

    const game::automation::RoutePlatform* Platform(const std::string& name) {
        auto route = engine::AssetDatabase::Get().Load<game::automation::CourseRoute>("CourseRoute");
        return route ? route->Platform(name) : nullptr;
    }
    // The name of the route platform the character stands on ("" when none).
    std::string StandingOn() {
        auto route = engine::AssetDatabase::Get().Load<game::automation::CourseRoute>("CourseRoute");
        if (!route || !cc() || !cc()->isGrounded()) return {};
        const auto* p = route->PlatformAt(Pos());
        return p ? p->name : std::string();
    }

    // Test set-up only (the bot never does this): the character at rest at `at`.
    void Place(const engine::Vector3& at) {
        ASSERT_NE(cc(), nullptr);
        if (bot) bot->Input().ReleaseAll();
        engine::Rigidbody* rb = cc()->GetRigidbody();
        rb->SetPosition(at + engine::Vector3(0, 0.05f, 0));
        rb->SetVelocity(engine::Vector3(0.0f));
        Run(0.5f);
        ASSERT_TRUE(cc()->isGrounded());
    }
    void PlaceOn(const std::string& platform) {
        const auto* p = Platform(platform);
        ASSERT_NE(p, nullptr) << platform;
        Place(p->top);
    }

    game::GameController* gc = nullptr;
    std::unique_ptr<game::automation::Autoplay> bot;
    std::string output;
};
