#pragma once
// A fresh engine per test, stepped by hand with a fixed frame time.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include <gtest/gtest.h>
#include <memory>

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { engine = std::make_unique<engine::Engine>(); }
    void TearDown() override { engine.reset(); }
    // Runs `seconds` of frames of `dt`.
    void Run(float seconds, float dt = 1.0f / 60.0f) { engine->RunFor(seconds, dt); }
    void Frame(float dt = 1.0f / 60.0f) { engine->Frame(dt); }
    engine::GameObject* Make(const std::string& name = "GameObject") { return engine::GameObject::Create(name); }
    std::unique_ptr<engine::Engine> engine;
};
