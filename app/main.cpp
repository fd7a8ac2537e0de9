// skyclimb: the game in a window, or headless for tests and automation.
#include "engine/application/Application.h"
#include "engine/application/Paths.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Demo.h"
#include "engine/platform/Host.h"
#include "engine/prefs/Prefs.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/ui/NotificationCanvas.h"
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Options {
    bool headless = false;
    float seconds = -1;
    float speed = 1;
    std::string dataDir;
    std::string screenshot;
    float at = 1.0f;
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool noVsync = false;
    std::string bindings;
    std::string demoSettings;
    bool demo = false;
    bool play = false;
};

// Drives the scenes from the app: the start-up scene hands over to the game scene behind
// the loading screen (the game scene's own entry decides between menu and play), and R
// revives a dead player (a debug key).
class AppDriver final : public engine::Behaviour {
    ENGINE_COMPONENT(AppDriver)
public:
    void OnFrame() override {
        engine::Scene* active = engine::SceneManager::GetActiveScene();
        const int index = active ? active->BuildIndex() : -1;
        if (index == 0 && !gameRequested_) {
            gameRequested_ = true;
            engine::Prefs::SetInt("IsRestart", 0);  // a new run never resumes a restart
            // The remote configuration's in-app default: the opening cutscene may play.
            game::SaveManager::SetCanShowCutscene(1);
            if (game::NotificationCanvas* nc = game::NotificationCanvas::Instance())
                nc->ChangeScene(1, game::LoadingType::Loading, 1.0f, true);
            else if (!engine::SceneManager::LoadScene(1))
                engine::Log::Error("The game scene did not load");
        }
        if (engine::Input::GetKeyDown(engine::KeyCode::R)) Revive();
    }

private:
    static void Revive() {
        game::GameController* gc = game::GameController::Instance();
        if (!gc) return;
        game::ThirdPersonController* cc = gc->currentController.Get();
        if (cc && !cc->isDead()) return;  // only a dead player is revived
        engine::Log::Info("Debug revive");
        gc->PlayerRevive(false);
    }
    bool gameRequested_ = false;
};

// The start-up scene, then the game scene; false when the build list or a scene fails.
bool StartGameScenes(engine::Engine& e) {
    game::SoundsSO::SynthesiseGameClips();
    const auto folders = engine::AssetDatabase::Get().Folders();
    const std::string assets = folders.empty() ? std::string() : folders.back();
    if (!engine::SceneManager::SetBuildListFile(assets + "/build.json")) return false;
    engine::GameObject* driver = engine::GameObject::Create("AppDriver");
    e.DontDestroyOnLoad(driver);
    driver->AddComponent<AppDriver>();
    return engine::SceneManager::LoadScene(0);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"Skyclimb: a third-person climbing game.\n"
                 "Keys: WASD or arrows move, mouse looks, Space jumps, Shift sprints, R revives the player after a death, "
                 "F11 toggles fullscreen; close the window to quit."};
    app.set_version_flag("--version", engine::Application::Version());
    app.add_flag("--headless", o.headless, "Run with no window and no audio device, at a fixed time step");
    app.add_option("--seconds", o.seconds, "Stop after this many seconds of game time (default: run until quit)")
        ->check(CLI::PositiveNumber);
    app.add_option("--speed", o.speed, "Headless: game seconds per frame as a multiple of 1/60 s")
        ->check(CLI::Range(0.01f, 100.0f));
    app.add_option("--data-dir", o.dataDir, "Folder for the save store and the log (default: $XDG_DATA_HOME/skyclimb)");
    app.add_option("--screenshot", o.screenshot, "Write a PNG of the frame drawn at --at seconds, then quit");
    app.add_option("--at", o.at, "Game time of the screenshot in seconds (default 1)")->check(CLI::NonNegativeNumber);
    app.add_option("--width", o.width, "Window or offscreen frame width")->check(CLI::Range(64, 16384));
    app.add_option("--height", o.height, "Window or offscreen frame height")->check(CLI::Range(64, 16384));
    app.add_flag("--fullscreen", o.fullscreen, "Start in fullscreen");
    app.add_flag("--no-vsync", o.noVsync, "Do not wait for the display's refresh");
    app.add_option("--bindings", o.bindings, "Input bindings file (JSON) over the built-in keys and buttons (default: bindings.json in the data folder, when present)");
    app.add_flag("--play", o.play, "Go straight into play instead of opening the main menu");
    app.add_flag("--demo", o.demo, "Show the engine demo scene instead of the game");
    app.add_option("--demo-settings", o.demoSettings, "Settings file of the demo scene (with --demo)");
    CLI11_PARSE(app, argc, argv);

    if (!o.dataDir.empty()) engine::Paths::SetDataDir(o.dataDir);
    std::string reason;
    if (engine::Paths::EnsureDataDir(&reason)) engine::Log::OpenFile(engine::Paths::LogFilePath());
    else engine::Log::Warning("No data folder ({}); the log stays on the console", reason);
    engine::Paths::OpenSaveStore();

    int rc = 0;
    {
        engine::Engine e;
        // Bindings: the file given, else bindings.json in the data folder when there is one.
        std::string bindings = o.bindings;
        if (bindings.empty() && !engine::Paths::DataDir().empty()) {
            std::string candidate = engine::Paths::DataDir() + "/bindings.json";
            if (std::filesystem::exists(candidate)) bindings = candidate;
        }
        if (!bindings.empty()) engine::Input::LoadBindings(bindings);
        engine::HostOptions ho;
        ho.headless = o.headless;
        ho.width = o.width;
        ho.height = o.height;
        ho.fullscreen = o.fullscreen;
        ho.vsync = !o.noVsync;
        ho.fixedDeltaTime = o.speed / 60.0f;
        engine::Host host(e, ho);
        std::string error;
        if (!host.Start(&error)) {
            std::fprintf(stderr, "skyclimb: %s\n", error.c_str());
            rc = 1;
        } else {
            bool ready = true;
            if (o.demo) {
                engine::DemoSettings settings;
                std::string path = o.demoSettings.empty() ? engine::DefaultDemoSettingsPath() : o.demoSettings;
                if (!path.empty() && !engine::LoadDemoSettings(path, settings, &error))
                    engine::Log::Warning("Demo settings: {}", error);
                engine::BuildDemoScene(e, settings);
            } else {
                // The game scene opens play instead of the menu, as after a press of Play.
                if (o.play) engine::Prefs::SetInt("IsGameplay", 1);
                if (o.headless) engine::SceneManager::SetWaitForParse(true);
                ready = StartGameScenes(e);
            }
            if (!ready) {
                std::fprintf(stderr, "skyclimb: the game scenes did not load (see the log)\n");
                rc = 1;
            }
            if (ready) {
                if (!o.screenshot.empty()) host.RequestScreenshot(o.screenshot, o.at, true);
                rc = host.Run(o.seconds);
            }
        }
        engine::Prefs::Save();
    }
    engine::Prefs::Close();
    engine::Log::CloseFile();
    return rc;
}
