// Start-up to the first frame of the main menu, measured on a fresh process each time:
// the game (SKYCLIMB_APP) starts with SDL's offscreen video driver at 1280x720 in a fresh
// data folder prepared as a returning player's (so the menu opens, not the first-run
// cutscene), and prints the probe lines of app/main.cpp. The services' paced waits (the
// consent answer, then 8 s of fixed waits before the game scene loads) are left out: the
// start-up is the time to the first presented frame plus the time from the game scene's
// load request to the first presented frame of the menu. Goal: under 0.5 s.
#include "engine/application/Paths.h"
#include "engine/prefs/Prefs.h"
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Probe {
    double firstFrame = -1, loadRequested = -1, menuFrame = -1, processTotal = -1;
    bool Ok() const { return firstFrame >= 0 && loadRequested >= 0 && menuFrame >= 0; }
    double Startup() const { return firstFrame + (menuFrame - loadRequested); }
};

std::string AppPath() {
    const char* app = std::getenv("SKYCLIMB_APP");
    return app ? app : SKYCLIMB_APP_DEFAULT;
}

// One run of the game in a fresh process; `dataDir` already holds a returning player's store.
Probe RunOnce(const std::string& dataDir) {
    Probe p;
    int out[2];
    if (pipe(out) != 0) return p;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const std::string app = AppPath();
    std::vector<std::string> args = {app, "--data-dir", dataDir, "--width", "1280", "--height", "720", "--no-vsync"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SKYCLIMB_STARTUP_PROBE=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_", 4) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, app.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return p;
    }
    FILE* f = fdopen(out[0], "r");
    char line[512];
    while (f && std::fgets(line, sizeof line, f)) {
        char what[64];
        double t = 0;
        if (std::sscanf(line, "startup-probe %63s %lf", what, &t) != 2) continue;
        // Seconds since main() plus the time from the spawn to main() (loading the libraries).
        if (!std::strcmp(what, "first-frame")) p.firstFrame = t;
        if (!std::strcmp(what, "game-scene-load")) p.loadRequested = t;
        if (!std::strcmp(what, "menu-frame")) p.menuFrame = t;
    }
    if (f) std::fclose(f);
    int status = 0;
    waitpid(pid, &status, 0);
    p.processTotal = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return p;
}

// Time from the spawn to main(): a process that prints its version and exits.
double ProcessLaunch() {
    const std::string app = AppPath();
    std::vector<std::string> args = {app, "--version"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 0, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, app.c_str(), &fa, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StartupToMainMenu(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("skyclimb-bench-startup-" + std::to_string(getpid()));
    std::vector<double> startups, firsts, loads;
    double launch = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(base);
        fs::create_directories(base);
        // A returning player sent to the menu.
        engine::Paths::SetDataDir(base.string());
        if (!engine::Paths::EnsureDataDir(nullptr) || !engine::Paths::OpenSaveStore()) {
            state.SkipWithError("no save store in the data folder");
            break;
        }
        engine::Prefs::SetInt("IsFirstTime", 1);
        engine::Prefs::SetInt("IsFirstTimeLerp", 1);
        engine::Prefs::SetInt("IsGameplay", 0);
        engine::Prefs::SetInt("IsHome", 1);  // the menu, as after a press of Home: no cutscene
        engine::Prefs::Close();
        launch += ProcessLaunch();
        state.ResumeTiming();
        const Probe p = RunOnce(base.string());
        if (!p.Ok()) {
            state.SkipWithError("no probe lines (is SKYCLIMB_APP the game?)");
            break;
        }
        startups.push_back(p.Startup());
        firsts.push_back(p.firstFrame);
        loads.push_back(p.menuFrame - p.loadRequested);
        state.SetIterationTime(p.Startup());
        ++runs;
    }
    fs::remove_all(base);
    if (startups.empty()) return;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double launchS = launch / runs;
    state.counters["startup_ms"] = median(startups) * 1e3;
    state.counters["with_launch_ms"] = (median(startups) + launchS) * 1e3;
    state.counters["to_first_frame_ms"] = median(firsts) * 1e3;
    state.counters["scene_load_to_menu_ms"] = median(loads) * 1e3;
    state.counters["process_launch_ms"] = launchS * 1e3;
    state.counters["x_goal_500ms"] = (median(startups) + launchS) / 0.5;
}
BENCHMARK(BM_StartupToMainMenu)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
