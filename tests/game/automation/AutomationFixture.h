#pragma once
// A fresh engine with a 1920x1080 screen, an in-memory store, and a script runner whose
// output lines are kept; scripts are stepped exactly as the app does: a runner step, then
// a frame.
#include "support/EngineFixture.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Screen.h"
#include "game/automation/ScriptRunner.h"
#include <memory>
#include <string>
#include <vector>

class AutomationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Prefs::OpenInMemory();
        engine::Screen::SetSize(1920, 1080);
        engine::Input::SetScreenSize(1920, 1080);
    }
    void TearDown() override {
        runner.reset();
        engine::Input::ClearInjected();
        EngineTest::TearDown();
        engine::Prefs::Close();
    }

    // Parses `text` as t.skys and makes its runner; false (and a test failure) on a parse error.
    bool Load(const std::string& text) {
        game::automation::Script script;
        std::string error;
        if (!game::automation::ParseScript(text, "t.skys", script, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        output.clear();
        runner = std::make_unique<game::automation::ScriptRunner>(std::move(script),
                                                                  [this](const std::string& l) { output.push_back(l); });
        return true;
    }
    // One runner step, then one frame, as the host loop does.
    void Step() {
        runner->Tick();
        if (!runner->Finished()) Frame();
    }
    // Steps until the script ends or `frames` have run; the frames it took.
    int RunScript(int frames = 10000) {
        int n = 0;
        while (!runner->Finished() && n < frames) {
            Step();
            ++n;
        }
        return n;
    }
    bool Said(const std::string& line) const {
        for (const auto& l : output)
            if (l == line) return true;
        return false;
    }
    std::string Output() const {
        std::string all;
        for (const auto& l : output) all += l + "\n";
        return all;
    }

    std::unique_ptr<game::automation::ScriptRunner> runner;
    std::vector<std::string> output;
};
