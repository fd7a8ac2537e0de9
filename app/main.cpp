// skyclimb: the game in a window, or headless for tests and automation.
#include "engine/application/Application.h"
#include "engine/application/Paths.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Options {
    bool headless = false;
    float seconds = 0;  // headless: 0 runs until quit
    float speed = 1;
    std::string dataDir;
};

int RunHeadless(const Options& o) {
    engine::Engine e;
    const float dt = 1.0f / 60.0f;
    engine::Log::Info("Running headless{}", o.seconds > 0 ? fmt::format(" for {} s", o.seconds) : std::string());
    double t = 0;
    while (!engine::Application::IsQuitRequested() && (o.seconds <= 0 || t + 1e-9 < o.seconds)) {
        e.Frame(dt * o.speed);
        t += dt * o.speed;
    }
    engine::Prefs::Save();
    engine::Log::Info("Stopped after {} frames", e.clock.frameCount);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"Skyclimb: climb the tower, milestone by milestone."};
    app.set_version_flag("--version", engine::Application::Version());
    app.add_flag("--headless", o.headless, "Run with no window and no audio device, at a fixed time step");
    app.add_option("--seconds", o.seconds, "Headless: stop after this many seconds of game time")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--speed", o.speed, "Headless: game seconds per frame, as a multiple of 1/60")
        ->check(CLI::PositiveNumber);
    app.add_option("--data-dir", o.dataDir, "Folder for the save store and the log (default: $XDG_DATA_HOME/skyclimb)");
    CLI11_PARSE(app, argc, argv);

    if (!o.dataDir.empty()) engine::Paths::SetDataDir(o.dataDir);
    std::string reason;
    if (engine::Paths::EnsureDataDir(&reason)) engine::Log::OpenFile(engine::Paths::LogFilePath());
    else engine::Log::Warning("No data folder ({}); the log stays on the console", reason);
    engine::Paths::OpenSaveStore();

    int rc = 0;
    if (o.headless) {
        rc = RunHeadless(o);
    } else {
        std::fprintf(stderr, "skyclimb: the window front end is not part of this build yet; run `skyclimb --headless`\n");
        rc = 1;
    }
    engine::Prefs::Close();
    engine::Log::CloseFile();
    return rc;
}
