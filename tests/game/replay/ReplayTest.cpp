// Replays of the real game: the bot's climb of the tower is recorded and played back, and
// the replay must log the same and end with the same store; other versions, damaged
// files, the kept runs and a crash's report.
#include "engine/application/Application.h"
#include "engine/input/Recorder.h"
#include "engine/prefs/Prefs.h"
#include <gtest/gtest.h>
#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The tests start the built game as a separate process and judge it by its exit code, its output
// and the files it leaves.
const std::string kGame = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/../app/skyclimb";

// An rc of -1 means that the command could not be started or did not exit normally; otherwise it
// is the exit code.
struct GameRun {
    int rc = -1;
    std::string out;  // stdout and stderr
};

// Blocks until the game has ended: the output is read to its end first, then pclose collects the
// status. Reading first matters, as a game with more output than the pipe holds would wait for a
// reader.
GameRun Game(const std::string& args) {
    GameRun r;
    // The two SDL drivers let the game run without a display or sound device, and are set for this
    // one command only.
    const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + kGame + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // pclose returns a wait status, not the exit code, so the code has to be unpacked from it.
    const int status = ::pclose(p);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A replay without --data-dir plays in a temporary folder it names; the test clears it.
void RemoveTemporaryFolder(const std::string& out) {
    const std::string mark = "Replay: playing in ";
    const size_t at = out.find(mark);
    if (at == std::string::npos) return;
    // The path runs from the end of the mark to the line break. With the mark at 10, 19 characters
    // long, and the break at 60, that is 31 characters from 29. Without a break the count is huge
    // and substr stops at the end of the text.
    const std::string dir = out.substr(at + mark.size(), out.find('\n', at) - at - mark.size());
    // The path was cut out of printed text, so it must carry the replay folder's name before
    // anything under it is deleted.
    if (dir.find("skyclimb-replay-") != std::string::npos) fs::remove_all(dir);
}

// Empties what an earlier run of the tests left, so run numbers start at 1 and no old log or store
// is read. Each test needs a name of its own, or it would delete another's files.
fs::path Fresh(const std::string& name) {
    const fs::path dir = fs::path(SKYCLIMB_TEST_BINARY_DIR) / "replay" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The log without time stamps, data folders and the lines of the recorder and the bot
// (the replay has no bot: its input comes from the file).
std::vector<std::string> Log(const fs::path& dir) {
    std::ifstream in(dir / "skyclimb.log");
    std::vector<std::string> lines;
    std::string line;
    // Matches a leading bracket holding only digits, spaces, colons, dots and dashes, so a bracket
    // with a word in it stays: "[12:30:05.123] [Game] x" becomes "[Game] x".
    const std::regex stamp(R"(^\[[0-9: .-]+\] )");
    while (std::getline(in, line)) {
        line = std::regex_replace(line, stamp, "");
        // Replaces each occurrence in the line. The loop ends because the replacement does not
        // contain the folder's path. Without this, two runs in different folders could never log
        // the same.
        for (size_t at; (at = line.find(dir.string())) != std::string::npos;) line.replace(at, dir.string().size(), "<data>");
        if (line.find("] Replay: ") != std::string::npos || line.find("] Autoplay: ") != std::string::npos) continue;
        lines.push_back(line);
    }
    return lines;
}

// Each value gets a letter for its kind, so the integer 1 and the string "1" differ as "i1" and
// "s1". Floats are compared to the six decimals of to_string. Prefs holds one open store, so it is
// closed here before another can be read.
std::map<std::string, std::string> Store(const fs::path& dir) {
    std::map<std::string, std::string> out;
    engine::Prefs::OpenReadOnly((dir / "save.db").string());
    for (const std::string& key : engine::Prefs::Keys()) {
        engine::Prefs::Kind kind;
        engine::Prefs::KindOf(key, kind);
        switch (kind) {
            case engine::Prefs::Kind::Int: out[key] = "i" + std::to_string(engine::Prefs::GetInt(key)); break;
            case engine::Prefs::Kind::Float: out[key] = "f" + std::to_string(engine::Prefs::GetFloat(key)); break;
            case engine::Prefs::Kind::String: out[key] = "s" + engine::Prefs::GetString(key); break;
        }
    }
    engine::Prefs::Close();
    return out;
}

}  // namespace

TEST(Replay, RecordedClimbOfTheTowerReplaysToTheSameLogAndStore) {
    ASSERT_TRUE(fs::exists(kGame)) << kGame << " is not built";
    const fs::path work = Fresh("climb");
    const fs::path rec = work / "rec", again = work / "again", file = work / "climb.skyreplay";
    fs::create_directories(rec);
    // The fixed seed makes the bot's climb the same from one test run to the next, and the limit
    // ends a climb that gets stuck.
    const GameRun first = Game("--headless --autoplay --seed 1 --autoplay-limit 1500 --record " + file.string() +
                           " --data-dir " + rec.string());
    ASSERT_EQ(first.rc, 0) << first.out;
    ASSERT_NE(first.out.find("reached the last milestone (10 of 10)"), std::string::npos) << first.out;
    // 1536 KB over 17 minutes, or 1020 seconds, comes to about 1.5 KB a second.
    EXPECT_LT(fs::file_size(file), 1536u * 1024) << "the tower's 17 minutes of play in under 1.5 KB a second";

    // Neither the seed nor the bot is asked for here, so whatever makes the two runs agree has to
    // come from the recording.
    const GameRun replay = Game("--headless --replay " + file.string() + " --data-dir " + again.string());
    ASSERT_EQ(replay.rc, 0) << replay.out;
    EXPECT_NE(replay.out.find("the store at the end is the recorded one"), std::string::npos) << replay.out;

    const auto a = Log(rec), b = Log(again);
    // Log returns no lines for a file it cannot open, and two empty logs would compare equal. This
    // and the milestone count make sure that there is something to compare.
    ASSERT_GT(a.size(), 50u);
    const auto milestone = [](const std::vector<std::string>& log) {
        return std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("Milestone") != std::string::npos; });
    };
    EXPECT_GT(milestone(a), 0);
    EXPECT_EQ(a, b) << "the replay logs what the recorded run logged";
    // The first store is read and closed before the second is opened, as the declarators run from
    // left to right.
    const auto storeA = Store(rec), storeB = Store(again);
    EXPECT_EQ(storeA.at("MilestonePref"), "i0") << "the course was completed: the milestone goes back to 0";
    EXPECT_EQ(storeA, storeB);
}

TEST(Replay, OtherVersionsAndDamagedFilesRefuseWithOneLine) {
    const fs::path work = Fresh("refuse");
    engine::input::ReplayHeader h;
    h.gameVersion = "0.0.1-other";
    engine::input::InputRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.Open((work / "old.skyreplay").string(), h, 0, error)) << error;
    // One frame and a proper finish make a complete recording, so the foreign version is what the
    // game has to refuse.
    rec.BeginFrame(1 / 60.0f);
    rec.Finish({});
    const GameRun old = Game("--headless --replay " + (work / "old.skyreplay").string() + " --data-dir " + (work / "d").string());
    EXPECT_EQ(old.rc, 2);
    // Compared whole, not searched: any log line before or after the message would fail the test.
    EXPECT_EQ(old.out, "skyclimb: " + (work / "old.skyreplay").string() +
                           " was recorded by Skyclimb 0.0.1-other; this is Skyclimb " + engine::Application::Version() +
                           ", which plays only its own replays\n");
    EXPECT_FALSE(fs::exists(work / "d")) << "nothing runs";

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // game opens it.
    std::ofstream(work / "junk.skyreplay") << "this is no replay";
    const GameRun junk = Game("--headless --replay " + (work / "junk.skyreplay").string());
    EXPECT_EQ(junk.rc, 2);
    EXPECT_EQ(junk.out, "skyclimb: " + (work / "junk.skyreplay").string() + ": not a Skyclimb replay\n");
    const GameRun missing = Game("--headless --replay " + (work / "none.skyreplay").string());
    EXPECT_EQ(missing.rc, 2);
    EXPECT_NE(missing.out.find("cannot be read"), std::string::npos) << missing.out;
}

TEST(Replay, LastThreeRunsAreKeptAndEachPlaysBack) {
    const fs::path data = Fresh("kept") / "data";
    // One run more than is kept, all in one data folder, so run-1 has to go when the fourth comes.
    for (int i = 0; i < 4; ++i) {
        const GameRun r = Game("--headless --play --seconds 2 --data-dir " + data.string());
        ASSERT_EQ(r.rc, 0) << r.out;
    }
    std::vector<std::string> kept;
    for (auto& e : fs::directory_iterator(data / "replays")) kept.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"run-2.skyreplay", "run-3.skyreplay", "run-4.skyreplay"}));
    // The fourth run started from the store the three before it left: its replay still
    // ends as it did, in a folder of its own.
    const GameRun replay = Game("--headless --replay " + (data / "replays" / "run-4.skyreplay").string());
    EXPECT_EQ(replay.rc, 0) << replay.out;
    EXPECT_NE(replay.out.find("Replay: playing in "), std::string::npos) << replay.out;
    EXPECT_NE(replay.out.find("the store at the end is the recorded one"), std::string::npos) << replay.out;
    RemoveTemporaryFolder(replay.out);
}

TEST(Replay, CrashReportNamesTheReplayOfTheCrashedRun) {
    const fs::path data = Fresh("crash") / "data";
    fs::create_directories(data);
    // Forked here instead of going through Game, because the test needs the game's own process id
    // to signal it while it runs.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must never return into the test framework: it either becomes the game or leaves
    // through _exit with 127.
    if (pid == 0) {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        const std::string dir = data.string();
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(kGame.c_str(), kGame.c_str(), "--headless", "--play", "--speed", "4", "--seconds", "120", "--data-dir",
                dir.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The crash reporter is installed with the app analytics, 4 s of game time in.
    const fs::path log = data / "skyclimb.log";
    bool installed = false;
    // Waits up to 200 x 50 ms, or 10 seconds, and opens the log anew each time, since it may not
    // exist yet. The child's 120 seconds, even at four times the speed, outlast this.
    for (int i = 0; i < 200 && !installed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        installed = text.str().find("Crash reporter: installed") != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGSEGV);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Checked only after the child has been signalled and waited for, so a failure here leaves no
    // game running.
    ASSERT_TRUE(installed);
    // The reporter must let the process still die of the signal; a handler that wrote its report
    // and exited normally would fail here.
    ASSERT_TRUE(WIFSIGNALED(status));

    // Stays empty if there is no crash file, and the search for the replay's name below then
    // fails.
    std::string report;
    for (auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().rfind("crash-", 0) == 0) {
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            report = text.str();
        }
    const std::string replay = (data / "replays" / "crashed-run-1.skyreplay").string();
    // Looked at before the game is started again, so the crashing process itself must have moved
    // its recording to the new name, the one that the report gives.
    EXPECT_FALSE(fs::exists(data / "replays" / "run-1.skyreplay")) << "out of the rotation";
    EXPECT_NE(report.find("replay: " + replay + "\n"), std::string::npos) << report;

    // The recording holds the run up to the crash and plays back without an end state.
    const GameRun r = Game("--headless --replay " + replay);
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("without its end"), std::string::npos) << r.out;
    RemoveTemporaryFolder(r.out);
    // The next start names the replay with the report; three runs later it is still there.
    const GameRun next = Game("--headless --play --seconds 6 --data-dir " + data.string());
    EXPECT_NE(next.out.find("skyclimb --replay " + replay + " plays it again"), std::string::npos) << next.out;
    for (int i = 0; i < 3; ++i) Game("--headless --play --seconds 1 --data-dir " + data.string());
    EXPECT_TRUE(fs::exists(replay));
    // Four ordinary runs have followed the crash, numbered 2 to 5. With three kept, run-2 is gone,
    // which shows that the rotation did its work and passed over the crashed one.
    EXPECT_FALSE(fs::exists(data / "replays" / "run-2.skyreplay"));
}
