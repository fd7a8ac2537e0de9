// skyclimb: the game in a window, or headless for tests and automation.
#include "app/Replay.h"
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
#include "engine/core/Random.h"
#include "engine/input/InputBindings.h"
#include "engine/serialize/Json.h"
#include "game/automation/Autoplay.h"
#include "game/automation/Script.h"
#include "game/automation/ScriptRunner.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/ui/ControlsScreen.h"
#include "game/ui/NotificationCanvas.h"
#include "game/ui/UIController.h"
#include "sdk/ads/MobileAds.h"
#include "sdk/analytics/Services.h"
#include "sdk/consent/ConsentInformation.h"
#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

struct Options {
    bool headless = false;
    float seconds = -1;
    float speed = 0;  // headless pacing: 0 as fast as possible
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
    std::string script;
    uint64_t seed = 0;
    std::string consentRegion;
    bool autoplay = false;
    double autoplayLimit = 2400;
    std::string autoplayShots;
    std::string record;
    std::string replay;
};

// Runs on a fixed step wait for scene parses and service answers; so do recorded and
// replayed runs in a window, so that a replay meets them at the same frames.
void WaitForAnswers() {
    engine::SceneManager::SetWaitForParse(true);
    sdk::ads::MobileAds::SetWaitForAnswers(true);
    sdk::consent::ConsentInformation::SetWaitForAnswers(true);
    sdk::analytics::SetWaitForAnswers(true);
}

// Numbers must be finite: "nan" and "inf" pass range checks and would never end a run.
const CLI::Validator Finite(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0') return "not a number: " + text;
        if (!std::isfinite(v)) return "must be a finite number, not " + text;
        return {};
    },
    "FINITE");

// Input bindings from a file, read with the bindings' size limit; a bad file is reported
// with its place and leaves the built-in bindings.
void LoadBindingsFile(const std::string& path) {
    std::string text, why;
    if (!engine::ReadTextFile(path, text, why, engine::InputBindings::MaxFileBytes)) {
        engine::Log::Error("{}: {}; using the default input bindings", path, why);
        return;
    }
    engine::Input::LoadBindingsFromText(text, path);
}

// Start-up timing (bench_startup): with SKYCLIMB_STARTUP_PROBE set, prints one line at the
// first presented frame, at the frame the game scene's load is requested (the services'
// paced waits lie between the two) and at the first presented frame of the main menu,
// then quits. Each line carries the seconds since main() began.
void InstallStartupProbe(engine::Host& host, std::chrono::steady_clock::time_point start) {
    struct State {
        bool first = false, loading = false;
    };
    auto st = std::make_shared<State>();
    // At the request itself: a run that waits for scene parses finishes the load within the
    // frame it was asked for, before a frame hook could see it in progress.
    engine::SceneManager::AsyncLoadRequested().AddListener([st, start](int) {
        if (st->loading) return;
        st->loading = true;
        std::printf("startup-probe game-scene-load %.6f\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
    host.SetFrameHook([&host, st, start] {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!st->first && host.SecondsToFirstFrame() >= 0) {
            st->first = true;
            std::printf("startup-probe first-frame %.6f\n", now);
        }
        // The hook runs before a frame: a menu that is up now was drawn by the last one.
        game::UIController* ui = game::UIController::Instance();
        if (st->loading && ui && ui->IsMainMenu && ui->MainMenuPanel && ui->MainMenuPanel->ActiveInHierarchy()) {
            std::printf("startup-probe menu-frame %.6f\n", now);
            std::fflush(stdout);
            host.RequestQuit();
        }
        std::fflush(stdout);
    });
}

void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The app's debug key: R revives a dead player. The start-up scene's own driver obtains
// consent, starts the services and loads the game scene.
class AppDriver final : public engine::Behaviour {
    ENGINE_COMPONENT(AppDriver)
public:
    void OnFrame() override {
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
};

// The start-up scene, then the game scene; false when the build list or a scene fails.
bool StartGameScenes(engine::Engine& e) {
    const auto folders = engine::AssetDatabase::Get().Folders();
    const std::string assets = folders.empty() ? std::string() : folders.back();
    if (!engine::SceneManager::SetBuildListFile(assets + "/build.json")) return false;
    engine::GameObject* driver = engine::GameObject::Create("AppDriver");
    e.DontDestroyOnLoad(driver);
    driver->AddComponent<AppDriver>();
    return engine::SceneManager::LoadScene(0);
}

// The C library's heap, set before any thread starts: software GL runs a thread per core
// and each would get its own malloc arena that keeps what it once held. (Fixed mmap and trim
// thresholds were tried too: they cost about 50 ms of start-up for no steady gain.)
void SetUpHeap() { mallopt(M_ARENA_MAX, 2); }

int Main(int argc, char** argv) {
    SetUpHeap();
    Options o;
    CLI::App app{"Skyclimb: a third-person climbing game.\n"
                 "Keys: WASD or arrows move, mouse looks, Space jumps, Shift sprints, E acts (lever, lift, zipline), Q opens the power-ups (1-3 buy them), T throws the ball toss, Esc pauses, Alt shows the cursor to click the HUD, G greys the view, R revives the player after a death, "
                 "F11 toggles fullscreen; close the window to quit."};
    app.set_version_flag("--version", engine::Application::Version());
    app.add_flag("--headless", o.headless, "Run with no window and no audio device, at a fixed 1/60 s of game time a frame");
    app.add_option("--seconds", o.seconds, "Stop after this many seconds of simulated game time (default: run until quit)")
        ->check(Finite)
        ->check(CLI::PositiveNumber);
    app.add_option("--speed", o.speed, "Headless: pace the run to this many times real time (default: as fast as possible)")
        ->check(Finite)
        ->check(CLI::Range(0.01f, 1000.0f));
    app.add_option("--consent-region", o.consentRegion,
                   "Where consent is asked for: EEA, UK, CH or other (default: consent-settings.json in the data folder, else other)");
    app.add_option("--data-dir", o.dataDir, "Folder for the save store and the log (default: $XDG_DATA_HOME/skyclimb)");
    app.add_option("--screenshot", o.screenshot, "Write a PNG of the frame drawn at --at seconds, then quit");
    app.add_option("--at", o.at, "Game time of the screenshot in seconds (default 1)")
        ->check(Finite)
        ->check(CLI::NonNegativeNumber);
    app.add_option("--width", o.width, "Window or offscreen frame width")->check(CLI::Range(64, 16384));
    app.add_option("--height", o.height, "Window or offscreen frame height")->check(CLI::Range(64, 16384));
    app.add_flag("--fullscreen", o.fullscreen, "Start in fullscreen");
    app.add_flag("--no-vsync", o.noVsync, "Do not wait for the display's refresh");
    app.add_option("--bindings", o.bindings, "Input bindings file (JSON) over the built-in keys and buttons (default: bindings.json in the data folder, when present)");
    app.add_flag("--play", o.play, "Go straight into play instead of opening the main menu");
    CLI::Option* demo = app.add_flag("--demo", o.demo, "Show the engine demo scene instead of the game");
    app.add_option("--demo-settings", o.demoSettings, "Settings file of the demo scene (with --demo)");
    app.add_option("--script", o.script, "Run an automation script against the game and check it (docs/automation.md); "
                                         "exit status 0 all checks passed, 1 a check failed, 2 a script error")
        ->excludes(demo);
    CLI::Option* seed = app.add_option("--seed", o.seed, "Seed of every random source, so a run repeats exactly");
    CLI::Option* autoplay = app.add_flag("--autoplay", o.autoplay,
                                         "Let the bot climb the course by the route stored with it; exit status 0 when it "
                                         "reaches the last milestone within --autoplay-limit, 1 otherwise")
                                ->excludes(demo);
    app.add_option("--autoplay-limit", o.autoplayLimit, "With --autoplay: seconds of game time the bot has (default 2400: the tower takes it about 17 minutes)")
        ->check(Finite)
        ->check(CLI::PositiveNumber)
        ->needs(autoplay);
    app.add_option("--autoplay-shots", o.autoplayShots,
                   "With --autoplay: write PNGs of the climb (start, each milestone, end) into this folder")
        ->needs(autoplay);
    CLI::Option* record = app.add_option("--record", o.record,
                   "Record this run (every input with its frame, the seed, the version, the store's starting values) "
                   "into FILE, a replay (docs/replays.md); without it each run is kept in replays/ of the data folder, the last 3")
        ->excludes(demo);
    app.add_option("--replay", o.replay,
                   "Play a recorded run again, headless with --headless, else in the window; exit status 0 when it "
                   "ends as recorded, 1 when the store at the end differs, 2 when the file cannot be played. "
                   "Without --data-dir it plays in a new temporary folder")
        ->excludes(demo)
        ->excludes(record)
        ->excludes(seed)
        ->excludes(autoplay)
        ->excludes("--script")
        ->excludes("--play")
        ->excludes("--consent-region");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here with 0; a bad option is a usage error, status 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (o.autoplay && !o.script.empty()) {
        std::fprintf(stderr, "skyclimb: --autoplay and --script cannot run together\n");
        return 2;
    }
    std::unique_ptr<game::automation::Autoplay> bot;
    if (o.autoplay) {
        game::automation::AutoplayOptions ao;
        ao.timeLimit = o.autoplayLimit;
        ao.shotsDir = o.autoplayShots;
        const bool terminal = isatty(fileno(stdout)) != 0;
        bot = std::make_unique<game::automation::Autoplay>(
            ao, game::automation::AutoplayReadout(
                    [](const std::string& text) {
                        std::fputs(text.c_str(), stdout);
                        std::fflush(stdout);
                    },
                    terminal));
        // The readout owns the console; the log file still gets every line.
        engine::Log::SetConsoleLevel(engine::LogLevel::Warning);
    }

    // The whole script is read before anything starts; a bad one runs nothing.
    std::unique_ptr<game::automation::ScriptRunner> runner;
    if (!o.script.empty()) {
        game::automation::Script script;
        std::string error;
        if (!game::automation::LoadScript(o.script, script, error)) {
            std::fprintf(stderr, "skyclimb: %s\n", error.c_str());
            return 2;
        }
        runner = std::make_unique<game::automation::ScriptRunner>(std::move(script), PrintLine);
    }
    if (seed->count() > 0) engine::Random::SetSeed(o.seed);

    app::ReplaySession replay;
    if (!o.replay.empty()) {
        std::string error;
        if (!replay.Load(o.replay, error)) {
            std::fprintf(stderr, "skyclimb: %s\n", error.c_str());
            return 2;
        }
        o.width = replay.Header().width;
        o.height = replay.Header().height;
        o.consentRegion = replay.Header().consentRegion;
        if (o.dataDir.empty()) {
            // Never over the player's own save: a folder of its own.
            std::string dir = (std::filesystem::temp_directory_path() / "skyclimb-replay-XXXXXX").string();
            if (!mkdtemp(dir.data())) {
                std::fprintf(stderr, "skyclimb: no temporary folder for the replay\n");
                return 2;
            }
            o.dataDir = dir;
            std::printf("Replay: playing in %s\n", dir.c_str());
        }
    }

    if (!o.dataDir.empty()) engine::Paths::SetDataDir(o.dataDir);
    if (!o.consentRegion.empty()) sdk::consent::ConsentInformation::SetRegionOverride(o.consentRegion);
    std::string reason;
    if (engine::Paths::EnsureDataDir(&reason)) engine::Log::OpenFile(engine::Paths::LogFilePath());
    else engine::Log::Warning("No data folder ({}); the log stays on the console", reason);
    engine::Paths::OpenSaveStore();
    if (replay.Playing()) replay.PrepareData(engine::Paths::DataDir());

    int rc = 0;
    {
        const auto mainStart = std::chrono::steady_clock::now();
        engine::Engine e;
        // The game's sounds are made on a worker while the window opens and the start-up
        // scene runs; the first lookup of a clip (the game scene's sound table) takes them.
        if (!o.demo) game::SoundsSO::BeginSynthesis();
        // Bindings: the file given, else bindings.json in the data folder when there is one.
        std::string bindings = o.bindings.empty() ? engine::Paths::DataFile("bindings.json") : o.bindings;
        if (!bindings.empty()) LoadBindingsFile(bindings);
        game::ControlsScreen::SetBindingsFile(o.bindings);  // the controls screen saves remappings there
        std::string error;
        if (runner && !game::automation::CheckInputNames(runner->GetScript(), error)) {
            std::fprintf(stderr, "skyclimb: %s\n", error.c_str());
            rc = 2;
        }
        engine::HostOptions ho;
        ho.headless = o.headless;
        ho.width = o.width;
        ho.height = o.height;
        ho.fullscreen = o.fullscreen;
        ho.vsync = !o.noVsync;
        ho.speed = o.speed;
        if (replay.Playing()) ho.pauseOnFocusLoss = false;  // pauses come from the recording
        engine::Host host(e, ho);
        if (rc != 0) {
            // nothing runs after a script error
        } else if (!host.Start(&error)) {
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
                if (o.headless) {
                    // Fixed-step runs load scenes and get advert answers at fixed game times.
                    engine::SceneManager::SetWaitForParse(true);
                    sdk::ads::MobileAds::SetWaitForAnswers(true);
                    sdk::consent::ConsentInformation::SetWaitForAnswers(true);
                    sdk::analytics::SetWaitForAnswers(true);
                }
                if (runner) {
                    runner->SetScreenshotter([&host](const std::string& path, std::function<void(bool, const std::string&)> done) {
                        host.RequestScreenshotNextFrame(path, std::move(done));
                    });
                    runner->Tick();  // the commands before the first wait, ahead of the first scene
                    host.SetFrameHook([&host, &runner] {
                        runner->Tick();
                        if (runner->Finished()) host.RequestQuit();
                    });
                }
                if (bot) {
                    bot->SetScreenshotter([&host](const std::string& path, std::function<void(bool, const std::string&)> done) {
                        host.RequestScreenshotNextFrame(path, std::move(done));
                    });
                    host.SetFrameHook([&host, &bot] {
                        bot->Tick();
                        if (bot->Finished()) host.RequestQuit();
                    });
                }
                if (!o.headless) WaitForAnswers();
                if (!replay.Playing()) {
                    // Every run is recorded from here on: the store now holds its starting values.
                    const std::string path = o.record.empty() ? app::ReplaySession::NextAutoPath(engine::Paths::DataDir()) : o.record;
                    std::string why;
                    if (!path.empty() && !replay.StartRecording(path, o.record.empty(), o.headless, host.Width(), host.Height(),
                                                                ho.fixedDeltaTime, o.consentRegion, why)) {
                        if (!o.record.empty()) {
                            std::fprintf(stderr, "skyclimb: cannot record: %s\n", why.c_str());
                            rc = 2;
                        } else {
                            engine::Log::Warning("Replay: this run is not recorded ({})", why);
                        }
                    }
                }
                replay.Attach(host);
                if (!runner && !bot && std::getenv("SKYCLIMB_STARTUP_PROBE")) InstallStartupProbe(host, mainStart);
                // Once the game scene is built, the heap gives back what its parse and the sound
                // synthesis left free (2-5 ms, ~3 MB resident).
                engine::SceneManager::SceneLoaded().AddListener([](engine::Scene* scene) {
                    if (scene && scene->BuildIndex() != 0) malloc_trim(0);
                });
                if (rc == 0 && (!runner || !runner->Finished())) ready = StartGameScenes(e);  // a script may end in its set-up
            }
            if (!ready && rc == 0) {
                std::fprintf(stderr, "skyclimb: the game scenes did not load (see the log)\n");
                rc = 1;
            }
            if (ready && rc == 0) {
                if (!o.screenshot.empty()) host.RequestScreenshot(o.screenshot, o.at, true);
                rc = runner && runner->Finished() ? 0 : host.Run(o.seconds);
                std::string summary;
                const int replayRc = replay.Finish(summary);
                if (!summary.empty()) engine::Log::Info("{}", summary);
                if (replay.Playing()) {
                    PrintLine(summary);
                    if (rc == 0) rc = replayRc;
                }
            }
            if (runner) {
                if (!runner->Finished()) runner->Abort(ready ? "the run ended before the script did" : "the game did not start");
                rc = runner->ExitCode();
            }
            if (bot) {
                if (!bot->Finished()) bot->Abort(ready ? "the run ended before the bot did" : "the game did not start");
                rc = bot->ExitCode();
            }
        }
        engine::Prefs::Save();
    }
    engine::Prefs::Close();
    engine::Log::CloseFile();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing should throw this far; if something does, say what instead of aborting.
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skyclimb: unexpected error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "skyclimb: unexpected error\n");
    }
    return 1;
}
