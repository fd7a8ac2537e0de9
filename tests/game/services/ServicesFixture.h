#pragma once
// A fresh engine, an in-memory save store and a data folder of its own per test, with the
// consent client and the analytics services back to their state before start-up.
#include "support/EngineFixture.h"
#include "engine/application/Application.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "game/services/UMPConsentManager.h"
#include "sdk/analytics/Services.h"
#include "sdk/consent/ConsentForm.h"
#include "sdk/consent/ConsentInformation.h"
#include <nlohmann/json.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class ServicesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Prefs::OpenInMemory();
        engine::Application::ResetSettings();
        std::random_device rd;
        dir = (std::filesystem::temp_directory_path() / ("skyclimb-services-" + std::to_string(rd()))).string();
        std::filesystem::create_directories(dir);
        sdk::consent::ConsentInformation::Instance().ResetForTesting();
        sdk::consent::ConsentInformation::Instance().SetDataDir(dir);
        sdk::analytics::ResetForTesting();
        sdk::analytics::SetDataDir(dir);
        game::UMPConsentManager::consentCallback.Clear();
    }
    void TearDown() override {
        sdk::consent::ConsentInformation::Instance().WaitForIdle();
        engine.reset();
        sdk::analytics::ResetForTesting();
        sdk::consent::ConsentInformation::Instance().ResetForTesting();
        game::UMPConsentManager::consentCallback.Clear();
        engine::Prefs::Close();
        engine::Application::ResetSettings();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(std::filesystem::path(dir) / name) << text;
    }
    std::string Path(const std::string& name) const { return (std::filesystem::path(dir) / name).string(); }

    // The records of a .jsonl file of the data folder, after writing out what is queued.
    std::vector<nlohmann::ordered_json> Records(const std::string& file) {
        sdk::analytics::FlushAll();
        std::vector<nlohmann::ordered_json> out;
        std::ifstream in(Path(file));
        std::string line;
        while (std::getline(in, line)) out.push_back(nlohmann::ordered_json::parse(line));
        return out;
    }
    bool HasRecord(const std::string& file, const std::string& kind, const std::string& name) {
        for (const auto& r : Records(file))
            if (r["kind"] == kind && r["name"] == name) return true;
        return false;
    }

    // Frames until `done`, giving the clients' threads real time to answer.
    bool FramesUntil(const std::function<bool()>& done, int frames = 600) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    // The first game time at which `done` holds, stepping by frames; -1 when never within `seconds`.
    double TimeWhen(const std::function<bool()>& done, float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60.0f) {
            if (done()) return engine->clock.time;
            Frame();
            sdk::consent::ConsentInformation::Instance().WaitForIdle();
            sdk::analytics::WaitForIdle();
        }
        return done() ? engine->clock.time : -1.0;
    }
    // Presses a button of the consent form by its path below the form's root.
    bool PressForm(const std::string& path);

    std::string dir;
};
