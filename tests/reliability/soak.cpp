// Faulty-services soak: the game headless with the autoplay bot climbing, while the
// services misbehave at random — advert loads failing, shows failing, answers late, the
// network going away and coming back, consent that cannot be asked for (no network at
// start-up), the analytics file on a full disk, low-memory warnings. Every minute (3600
// frames of 1/60 s) it checks that the time scale is not stuck at 0, that the player is not
// frozen outside a panel, that the object count and resident memory stay bounded and that
// no warning or error line repeats without end.
//
//   reliability_soak --data-dir DIR [--seed S] [--real-seconds R] [--limit G] [--faults LIST]
//     R: stop after this much wall-clock time (default 60); G: the bot's game-time limit;
//     LIST: the faults switched on, of ads,net,consent,analytics,lowmemory (default all).
// Climbs follow each other in the one process until R seconds have passed; scripts/soak.sh
// runs such processes one after the other in one data folder (a restart from the store). Prints the minute reports and "N passed, M failed"; exit 0 when every check held.
#include "engine/application/Application.h"
#include "engine/application/Paths.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/platform/Host.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/automation/Autoplay.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundsSO.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "sdk/ads/MobileAds.h"
#include "sdk/analytics/Services.h"
#include "sdk/consent/ConsentInformation.h"
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

int g_passed = 0, g_failed = 0;

// A failed check is counted and printed but does not stop the soak, so one run can report several
// problems; main turns the two counters into the exit code.
void Check(bool ok, const std::string& what) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

// The second number in statm is the resident size in pages. The product is taken before the shift,
// so 51200 pages of 4096 bytes give 200 MB. If the file cannot be read the result is 0.
size_t ResidentMb() {
    std::ifstream f("/proc/self/statm");
    size_t pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) >> 20;
}

// ---------------------------------------------------------------- faults

struct Faults {
    // One generator feeds the settings file, the choices in main and the times in Tick, so adding,
    // removing or reordering a draw changes what a given seed does from there on.
    std::mt19937_64 rng;
    bool netFlaps = true, lowMemoryWarnings = true;
    int netChanges = 0, lowMemory = 0;
    int nextNetFrame = 0, nextLowMemoryFrame = 0;

    explicit Faults(uint64_t seed) : rng(seed) {}
    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    bool Chance(double p) { return Uniform(0, 1) < p; }

    // The network's settings for this run: fills, show failures, late answers.
    void WriteAdSettings(const fs::path& dir) {
        // The argument is the upper end of the latency range, so each advert kind gets its own
        // worst case: up to 15 for rewarded, up to 6 for appOpen.
        auto format = [&](double lateness) {
            return "{ \"latency\": " + std::to_string(Uniform(0.2, lateness)) + ", \"fillRate\": " + std::to_string(Uniform(0.1, 0.9)) +
                   ", \"failures\": [\"No fill.\", \"Request timed out.\"], \"showFailureRate\": " +
                   std::to_string(Uniform(0.2, 0.6)) + " }";
        };
        std::ofstream f(dir / "ads.json");
        // The mask keeps the low 24 bits, so the seed written is at most 16777215.
        f << "{ \"seed\": " << (rng() & 0xffffff) << ", \"initLatency\": " << Uniform(0.1, 8) << ",\n"
          << "  \"interstitial\": " << format(12) << ",\n  \"rewarded\": " << format(15) << ",\n  \"appOpen\": " << format(6)
          << ",\n  \"banner\": " << format(10) << " }\n";
    }

    // The analytics file on a full disk (every write fails with ENOSPC), or a plain file.
    bool SetAnalyticsDiskFull(const fs::path& dir, bool full) {
        std::error_code ec;
        const fs::path file = dir / "analytics.jsonl";
        // The data folder is shared by runs that follow each other, so the file or link of the
        // last run goes first. Removing a link leaves its target alone, and create_symlink would
        // fail if the name were still taken.
        fs::remove(file, ec);
        if (full) fs::create_symlink("/dev/full", file, ec);
        // True only when the link was really made, so the start line in main does not report a
        // full disk that was never set up.
        return full && !ec;
    }

    // Expects a frame number that rises by one per call. Both faults keep the frame of their next
    // event, counted at 60 frames a second, so a draw of 10 seconds means 600 frames later.
    void Tick(int frame) {
        using engine::Application;
        using engine::NetworkReachability;
        if (netFlaps && frame >= nextNetFrame) {
            // The present state is read back from Application, so the first change turns round
            // whatever main chose for the start.
            const bool up = Application::InternetReachability() != NetworkReachability::NotReachable;
            Application::SetInternetReachability(up ? NetworkReachability::NotReachable : NetworkReachability::ViaLocalArea);
            ++netChanges;
            // Off for up to 20 s, on for up to 40 s.
            nextNetFrame = frame + static_cast<int>(60 * (up ? Uniform(1, 20) : Uniform(2, 40)));
        }
        if (lowMemoryWarnings && frame >= nextLowMemoryFrame) {
            // nextLowMemoryFrame starts at 0, so the call for frame 0 only sets the first time,
            // 300 to 5400 frames ahead, and raises no warning.
            if (frame > 0) {
                Application::RaiseLowMemory();
                ++lowMemory;
            }
            nextLowMemoryFrame = frame + static_cast<int>(60 * Uniform(5, 90));
        }
    }
};

// ---------------------------------------------------------------- health

struct Monitor {
    // Emptied at the end of each minute, so the counts in EndMinute cover one minute only.
    engine::LogCapture log;
    int minute = 0;
    int framesInMinute = 0;
    int zeroScaleFrames = 0;
    int freeFrames = 0;  // in play, outside every panel and advert
    // Whether firstPos has been taken this minute; it is the player's position in the first free
    // frame.
    bool havePos = false;
    engine::Vector3 firstPos{0};
    float maxMove = 0;
    // The baselines stay 0 until minute 2 sets them, and the bounds are not checked before that.
    // The maxima span the whole run and only feed the final report.
    size_t baselineObjects = 0, baselineRss = 0, maxObjects = 0, maxRss = 0;
    std::map<std::string, int> streak;  // warning/error text -> minutes in a row it appeared often
    std::function<std::string()> botActivity;

    // With no controller, or in a state other than LevelStart, the player may rightly stand still,
    // so this answers true and the frame is left out of the movement check. A showing advert is
    // recognised by its object's name.
    static bool InPanelOrAdvert(game::GameController* gc) {
        if (!gc || gc->GetCurrentState() != game::GameState::LevelStart) return true;
        return engine::Engine::Current().FindObject("AdOverlay") != nullptr;
    }

    void Frame() {
        ++framesInMinute;
        if (engine::Time::TimeScale() == 0.0f) ++zeroScaleFrames;
        game::GameController* gc = game::GameController::Instance();
        game::ThirdPersonController* cc = gc ? gc->CurrentPlayer() : nullptr;
        // Only a living player with time running can be expected to move; other frames count
        // towards neither freeFrames nor maxMove.
        if (cc && !cc->isDead() && !InPanelOrAdvert(gc) && engine::Time::TimeScale() > 0.0f) {
            ++freeFrames;
            const engine::Vector3 p = cc->transform->Position();
            if (!havePos) {
                havePos = true;
                firstPos = p;
            }
            // This is the greatest straight-line distance from firstPos, not the path walked, so a
            // player who walks away and comes back still counts as having moved.
            maxMove = std::max(maxMove, glm::length(p - firstPos));
        }
        // A minute is 3600 frames of game time, however long they take on the clock.
        if (framesInMinute >= 3600) EndMinute();
    }

    void EndMinute() {
        ++minute;
        const std::string m = "minute " + std::to_string(minute);
        const size_t objects = engine::Engine::Current().AllGameObjects().size();
        const size_t rss = ResidentMb();
        maxObjects = std::max(maxObjects, objects);
        maxRss = std::max(maxRss, rss);
        // The first minutes load the scenes and start the services: the bounds count from minute 2.
        if (minute == 2) {
            baselineObjects = objects;
            baselineRss = rss;
        }
        // A single frame with a non-zero scale is enough to pass, so pauses are allowed as long as
        // they do not fill the minute.
        Check(zeroScaleFrames < framesInMinute, m + ": the time scale was 0 the whole minute");
        // Movement is judged only after at least 1800 free frames, which is 30 seconds; a minute
        // spent mostly in panels says nothing about a frozen player.
        Check(freeFrames < 1800 || maxMove > 0.1f,
              m + ": the player did not move in " + std::to_string(freeFrames / 60) + " s of play outside a panel");
        if (minute >= 2) {
            // Half as many again plus 200 are allowed, so a baseline of 1000 objects gives a limit
            // of 1700. The fixed part keeps a small baseline from making the limit too tight.
            Check(objects <= baselineObjects + baselineObjects / 2 + 200,
                  m + ": object count " + std::to_string(objects) + " against " + std::to_string(baselineObjects) + " at minute 2");
            Check(rss <= baselineRss + 256, m + ": resident memory " + std::to_string(rss) + " MB against " +
                                                std::to_string(baselineRss) + " MB at minute 2");
        }
        std::map<std::string, int> counts;
        // Lines are grouped by their exact text, so messages that differ only in a number are
        // counted apart.
        for (const auto& l : log.Lines())
            if (l.level != engine::LogLevel::Info) ++counts[l.text];
        std::map<std::string, int> next;
        std::string worst;
        int worstCount = 0;
        size_t total = 0;
        for (const auto& [text, n] : counts) {
            total += static_cast<size_t>(n);
            if (n > worstCount) {
                worst = text;
                worstCount = n;
            }
            Check(n <= 30, m + ": a line repeats " + std::to_string(n) + " times: " + text);
            // Only lines seen at least 3 times this minute are carried over. A line that falls
            // below that for one minute is missing from next and starts again at 1.
            if (n >= 3) next[text] = (streak.count(text) ? streak[text] : 0) + 1;
        }
        // A line seen 3 times a minute passes for four minutes and fails in the fifth, which
        // catches slow repeats that stay under the limit of 30.
        for (const auto& [text, minutes] : next)
            Check(minutes < 5, m + ": a line has repeated every minute for " + std::to_string(minutes) + " minutes: " + text);
        streak = std::move(next);
        std::printf("Soak %s: time scale %.2f, 0 for %d frames, %d s in play (moved %.1f m), %zu objects, %zu MB, "
                    "%zu warning/error lines (most: %d x \"%.80s\"); bot: %s\n",
                    m.c_str(), engine::Time::TimeScale(), zeroScaleFrames, freeFrames / 60, maxMove, objects, rss,
                    total, worstCount, worst.c_str(),
                    botActivity ? botActivity().c_str() : "-");
        std::fflush(stdout);
        // Cleared only after the counts and the report are done. The streaks, baselines and maxima
        // are kept, since they compare one minute with another.
        log.Clear();
        framesInMinute = zeroScaleFrames = freeFrames = 0;
        havePos = false;
        maxMove = 0;
    }
};

// Makes the sound clips before any scene loads, then takes the build list from the last asset
// folder. False means that the list or the first scene could not be loaded.
bool StartGameScenes() {
    game::SoundsSO::SynthesiseGameClips();
    const auto folders = engine::AssetDatabase::Get().Folders();
    const std::string assets = folders.empty() ? std::string() : folders.back();
    if (!engine::SceneManager::SetBuildListFile(assets + "/build.json")) return false;
    return engine::SceneManager::LoadScene(0);
}

int Usage() {
    std::fprintf(stderr, "usage: reliability_soak --data-dir DIR [--seed S] [--real-seconds R] [--limit G]\n");
    return 2;
}

}  // namespace

// The faults are chosen and their files written before the store, engine and host start, so that
// start-up already meets them. After that the frame hook drives the bot, the faults and the
// monitor until time runs out.
int main(int argc, char** argv) {
    std::string dataDir;
    uint64_t seed = 1;
    double realSeconds = 60, limit = 1500;  // the tower takes the bot about 17 minutes
    std::string faultList = "ads,net,consent,analytics,lowmemory";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string o = argv[i];
        if (o == "--data-dir") dataDir = argv[i + 1];
        else if (o == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (o == "--real-seconds") realSeconds = std::atof(argv[i + 1]);
        else if (o == "--limit") limit = std::atof(argv[i + 1]);
        else if (o == "--faults") faultList = argv[i + 1];
        else return Usage();
    }
    // Options come in pairs after the program name, so a complete command line has an odd argc; an
    // even one means an option without its value.
    if (dataDir.empty() || argc % 2 == 0) return Usage();
    fs::create_directories(dataDir);

    // Commas are put round both the list and the name so that only whole entries match.
    auto on = [&](const char* name) { return ("," + faultList + ",").find("," + std::string(name) + ",") != std::string::npos; };
    Faults faults(seed);
    std::error_code ec;
    if (on("ads")) faults.WriteAdSettings(dataDir);
    else fs::remove(fs::path(dataDir) / "ads.json", ec);
    // The draw stands before the switch, so it is made even when the fault is off and leaving
    // analytics out of the list does not shift the later draws. The two lines below do the same
    // for consent.
    const bool analyticsFull = faults.SetAnalyticsDiskFull(dataDir, faults.Chance(0.5) && on("analytics"));
    const bool consentRegion = faults.Chance(0.5) && on("consent");
    const bool offAtStart = faults.Chance(0.5) && on("consent");
    faults.netFlaps = on("net");
    faults.lowMemoryWarnings = on("lowmemory");
    if (consentRegion) sdk::consent::ConsentInformation::SetRegionOverride("EEA");
    // When the net fault is off Tick never changes this, so a start without network then stays
    // that way.
    engine::Application::SetInternetReachability(offAtStart ? engine::NetworkReachability::NotReachable
                                                            : engine::NetworkReachability::ViaLocalArea);
    faults.nextNetFrame = static_cast<int>(60 * faults.Uniform(5, 30));
    std::printf("Soak: seed %llu, faults %s; consent %s, network %s at start, analytics disk %s\n", static_cast<unsigned long long>(seed),
                faultList.c_str(), consentRegion ? "asked (EEA)" : "not required", offAtStart ? "off" : "on", analyticsFull ? "full" : "fine");

    engine::Random::SetSeed(seed);
    // Must come before the log file and the store are opened, as both are placed in this folder.
    engine::Paths::SetDataDir(dataDir);
    if (engine::Paths::EnsureDataDir()) engine::Log::OpenFile(engine::Paths::LogFilePath());
    engine::Log::SetConsoleLevel(engine::LogLevel::Error);
    engine::Paths::OpenSaveStore();

    int rc = 1;
    {
        engine::Engine e;
        engine::HostOptions ho;
        ho.headless = true;
        engine::Host host(e, ho);
        std::string error;
        if (!host.Start(&error)) {
            std::fprintf(stderr, "reliability_soak: %s\n", error.c_str());
            return 1;
        }
        engine::SceneManager::SetWaitForParse(true);
        sdk::ads::MobileAds::SetWaitForAnswers(true);
        sdk::consent::ConsentInformation::SetWaitForAnswers(true);
        sdk::analytics::SetWaitForAnswers(true);

        game::automation::AutoplayOptions ao;
        ao.timeLimit = limit;
        auto makeBot = [&] {
            return std::make_unique<game::automation::Autoplay>(
                ao, game::automation::AutoplayReadout(
                        [](const std::string& text) {
                            std::fputs(text.c_str(), stdout);
                            std::fflush(stdout);
                        },
                        false));
        };
        std::unique_ptr<game::automation::Autoplay> bot = makeBot();
        Monitor monitor;
        // Holds the bot pointer by reference, so the minute report follows the new bot after each
        // climb.
        monitor.botActivity = [&bot] { return bot->Route() ? bot->Activity() : std::string("no route"); };
        int frame = 0, climbs = 0, topped = 0, deaths = 0;
        // Set before the scenes load, so loading time counts against the real seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        host.SetFrameHook([&] {
            const bool timeUp = std::chrono::steady_clock::now() >= deadline;
            if (bot->Finished() || timeUp) {
                // A climb cut short by the clock is aborted before its exit code and deaths are
                // read, and it still counts as a climb.
                if (!bot->Finished()) bot->Abort("the soak's time ran out");
                ++climbs;
                topped += bot->ExitCode() == 0;
                deaths += bot->Deaths();
                // Leaves the hook at once, so no further bot, fault or monitor step runs in this
                // frame.
                if (timeUp) return host.RequestQuit();
                // Climbs back to back: down to the start of the course and a new bot.
                game::SaveManager::SetMilestone(0);
                // The milestone is set back before this load, so the new climb does not begin from
                // the height the last one reached.
                engine::SceneManager::LoadScene(1);
                bot = makeBot();
            }
            bot->Tick();
            faults.Tick(frame++);
            monitor.Frame();
        });
        if (!StartGameScenes()) {
            std::fprintf(stderr, "reliability_soak: the game scenes did not load\n");
            return 1;
        }
        host.Run(-1);
        // A run that ends before 3600 frames has checked nothing, and must not pass for that
        // reason.
        Check(monitor.minute > 0, "at least one minute was checked");
        // A single climb may have been cut off by the clock, so it need not reach the top; from
        // two climbs on, at least one must.
        Check(topped > 0 || climbs == 1, "a climb reached the top");
        std::printf("Soak: %d minutes checked (%d frames), %d climbs, %d to the top, %d deaths, %d network changes, "
                    "%d low-memory warnings, at most %zu objects and %zu MB\n",
                    monitor.minute, frame, climbs, topped, deaths, faults.netChanges, faults.lowMemory, monitor.maxObjects,
                    monitor.maxRss);
        engine::Prefs::Save();
        rc = 0;
    }
    // The block above has ended, so the host and engine are already destroyed when the store and
    // then the log file are closed.
    engine::Prefs::Close();
    engine::Log::CloseFile();
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return rc == 0 && g_failed == 0 ? 0 : 1;
}
