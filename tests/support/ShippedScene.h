#pragma once
// A test on the shipped game scene: an in-memory store, the game's clips, the build list of
// the shipped assets and the game scene (build index 1) loaded, with its game controller.
#include "support/EngineFixture.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include <gtest/gtest.h>
#include <string>

class ShippedSceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Prefs::OpenInMemory();
        game::SoundsSO::SynthesiseGameClips();
        ASSERT_TRUE(engine::SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        ASSERT_TRUE(engine::SceneManager::LoadScene(1));
        Frame();
        gc = game::GameController::Instance();
        ASSERT_NE(gc, nullptr);
    }
    void TearDown() override {
        EngineTest::TearDown();
        engine::Prefs::Close();
    }
    game::GameController* gc = nullptr;
};
