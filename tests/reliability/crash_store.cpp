// Save-store crash test: progress written through the game's store (engine::Prefs, committed
// by the engine at the end of each frame) survives SIGKILL at any moment, a full disk and a
// read-only data folder. docs/reliability.md has the commands and figures.
//
//   reliability_crash_store kills N DIR [--game SKYCLIMB] [--seed S] [--game-every K]
//       N times: a child plays frames writing progress; the parent kills it with SIGKILL
//       after a random delay, then checks that the store opens as it is (nothing moved
//       aside), that every value the child saw committed is there and that the values of
//       one commit are all of the same commit. With --game, the game itself starts from
//       the store every K kills and after the last one and must read the last progress.
//   reliability_crash_store full-disk DIR
//       the store's files may not grow (RLIMIT_FSIZE) while frames go on: one error line
//       for the whole spell, play goes on from memory, and once the disk has room the next
//       retry commits everything.
//   reliability_crash_store game-full-disk DIR --game SKYCLIMB
//       the game itself, with the bot climbing, on a small full tmpfs (root): one line says
//       the store cannot commit, the climb goes on, and once there is room it commits again.
//   reliability_crash_store read-only DIR
//       a data folder that cannot be written (as an unprivileged user when run as root):
//       the kept progress is read, one warning says saving is off, play goes on; the next
//       start in the folder made writable saves again.
// Prints "N passed, M failed" and exits 0 only when every check held.
#include "engine/application/Paths.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using engine::Prefs;

namespace {

int g_passed = 0, g_failed = 0;

bool Check(bool ok, const std::string& what) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
    return ok;
}

int Finish() {
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 && g_passed > 0 ? 0 : 1;
}

// ---------------------------------------------------------------- the progress of one commit
// Every frame writes one "step": the same number in several keys of every kind, a key that
// comes and goes, and every 16th step a large value, so a torn commit shows as keys that
// disagree.

std::string NameOf(int32_t seq) { return "run-" + std::to_string(seq) + std::string(static_cast<size_t>(seq % 211), 'x'); }

std::string BlobOf(int32_t seq) {
    std::string b(static_cast<size_t>(64 * 1024 + (seq % 7) * 24 * 1024), '\0');
    uint32_t x = static_cast<uint32_t>(seq) * 2654435761u + 1;
    for (char& c : b) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (x >> 24) % 26);
    }
    return b;
}

void WriteStep(int32_t seq) {
    Prefs::SetInt("Crash.seq", seq);
    Prefs::SetInt("availableResourcesValue", seq % 100000);
    Prefs::SetFloat("Crash.half", static_cast<float>(seq) * 0.5f);
    Prefs::SetString("Crash.name", NameOf(seq));
    if (seq % 5 == 0) Prefs::DeleteKey("Crash.odd");
    else Prefs::SetInt("Crash.odd", seq);
    if (seq % 16 == 0) {
        Prefs::SetString("Crash.blob", BlobOf(seq));
        Prefs::SetInt("Crash.blobSeq", seq);
    }
}

// Checks the open store holds one whole step; returns its number (0 for an empty store).
int32_t CheckStep(const std::string& where) {
    if (!Prefs::HasKey("Crash.seq")) return 0;
    const int32_t seq = Prefs::GetInt("Crash.seq", -1);
    bool ok = Check(seq > 0, where + ": Crash.seq is a positive int");
    ok = ok && Check(Prefs::GetInt("availableResourcesValue", -1) == seq % 100000, where + ": coins of the same commit");
    ok = ok && Check(Prefs::GetFloat("Crash.half", -1) == static_cast<float>(seq) * 0.5f, where + ": float of the same commit");
    ok = ok && Check(Prefs::GetString("Crash.name") == NameOf(seq), where + ": text of the same commit");
    ok = ok && Check(seq % 5 == 0 ? !Prefs::HasKey("Crash.odd") : Prefs::GetInt("Crash.odd", -1) == seq,
                     where + ": deleted/written key of the same commit");
    if (seq >= 16) {
        const int32_t blobSeq = Prefs::GetInt("Crash.blobSeq", -1);
        ok = ok && Check(blobSeq == seq - seq % 16, where + ": large value's step " + std::to_string(blobSeq) + " for step " +
                                                        std::to_string(seq));
        ok = ok && Check(Prefs::GetString("Crash.blob") == BlobOf(blobSeq), where + ": large value whole");
    }
    return ok ? seq : -1;
}

bool CorruptLeftovers(const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) return true;
    return false;
}

// ---------------------------------------------------------------- kills

// The child: plays frames until killed; after each frame whose commit went through it
// tells the parent the step number (4 bytes, one atomic pipe write).
[[noreturn]] void Writer(const fs::path& store, int ackFd) {
    engine::Log::SetConsoleEnabled(false);
    engine::Engine e;
    if (!Prefs::Open(store.string())) _exit(3);
    int32_t seq = Prefs::GetInt("Crash.seq", 0);
    for (;;) {
        WriteStep(++seq);
        e.Frame(1.0f / 60.0f);  // the engine commits at the end of the frame
        if (!Prefs::HasPendingWrites() && !Prefs::LastSaveFailed()) {
            if (write(ackFd, &seq, sizeof seq) != static_cast<ssize_t>(sizeof seq)) _exit(4);
        }
    }
}

// Runs the game headless on the data folder with a script that expects the step.
bool GameStarts(const std::string& game, const fs::path& dir, int32_t seq) {
    const fs::path script = dir.parent_path() / "crash_check.skys";
    {
        std::ofstream s(script);
        s << "wait 1\n"
          << "expect pref Crash.seq == " << seq << "\n"
          << "expect pref Crash.name == \"" << NameOf(seq) << "\"\n";
    }
    const std::string cmd = "'" + game + "' --headless --data-dir '" + dir.string() + "' --script '" + script.string() +
                            "' > '" + (dir.parent_path() / "crash_game.log").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    return rc == 0;
}

int Kills(int n, const fs::path& dir, const std::string& game, uint64_t seed, int gameEvery) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path store = dir / "save.db";
    std::mt19937_64 rng(seed);
    // Delays spread over the whole life of a child: opening, the first commits, long play.
    std::uniform_int_distribution<int> delayUs(0, 40000);
    int32_t lastAcked = 0, lastSeen = 0;
    int gameRuns = 0;
    long commitsAcked = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= n; ++k) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return Check(false, "pipe"), Finish();
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            Writer(store, fds[1]);
        }
        close(fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!Check(killed, "kill " + std::to_string(k) + ": the writer died of the kill (status " + std::to_string(status) + ")"))
            break;
        int32_t acked;
        while (read(fds[0], &acked, sizeof acked) == static_cast<ssize_t>(sizeof acked)) {
            lastAcked = std::max(lastAcked, acked);
            ++commitsAcked;
        }
        close(fds[0]);

        const std::string where = "kill " + std::to_string(k);
        const bool opened = Prefs::Open(store.string());
        Check(opened && Prefs::Path() == store.string(), where + ": the store opens");
        Check(!CorruptLeftovers(dir), where + ": the store was not found damaged");
        const int32_t seq = CheckStep(where);
        Check(seq >= lastAcked, where + ": step " + std::to_string(seq) + " holds every committed step (last " +
                                    std::to_string(lastAcked) + ")");
        Check(seq >= lastSeen, where + ": no step goes back");
        lastSeen = std::max(lastSeen, seq);
        Prefs::Close();
        if (g_failed > 0) break;
        if (!game.empty() && (k % gameEvery == 0 || k == n)) {
            ++gameRuns;
            Check(GameStarts(game, dir, seq), where + ": the game starts from the store and reads step " + std::to_string(seq) +
                                                  " (see crash_game.log)");
            if (g_failed > 0) break;
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("kills: %d, commits acknowledged: %ld, last step %d, game starts: %d, %.1f s\n", n, commitsAcked, lastSeen,
                gameRuns, secs);
    return Finish();
}

// ---------------------------------------------------------------- full disk

size_t CountLines(const engine::LogCapture& log, const char* part) {
    size_t n = 0;
    for (const auto& l : log.Lines())
        if (l.text.find(part) != std::string::npos) ++n;
    return n;
}

// Frames for `seconds` of real time, one step of progress each (the game goes on playing).
int32_t Play(engine::Engine& e, int32_t seq, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        WriteStep(++seq);
        e.Frame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return seq;
}

int FullDisk(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path store = dir / "save.db";
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing us
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    int32_t seq = 0;
    {
        engine::Engine e;
        engine::LogCapture log;
        Check(Prefs::Open(store.string()), "full disk: the store opens");
        seq = Play(e, seq, 0.3);
        Check(!Prefs::LastSaveFailed(), "full disk: commits go through before the disk fills");

        // No file may grow past its size now (the large values need far more).
        uintmax_t largest = 0;
        for (const auto& f : fs::directory_iterator(dir)) largest = std::max(largest, f.file_size());
        rlimit full = original;
        full.rlim_cur = static_cast<rlim_t>(largest);
        Check(setrlimit(RLIMIT_FSIZE, &full) == 0, "full disk: limit the file size");
        Prefs::SetString("Crash.big", std::string(1 << 20, 'B'));
        const int32_t before = seq;
        seq = Play(e, seq, 5.0);  // the engine retries every 2 s
        Check(Prefs::LastSaveFailed(), "full disk: the commit fails while the disk is full");
        Check(CountLines(log, "cannot commit") == 1,
              "full disk: one error line for the whole spell (got " + std::to_string(CountLines(log, "cannot commit")) + ")");
        Check(Prefs::GetInt("Crash.seq") == seq && seq > before + 10, "full disk: play goes on with the values in memory");

        Check(setrlimit(RLIMIT_FSIZE, &original) == 0, "full disk: room again");
        seq = Play(e, seq, 3.0);
        Check(!Prefs::LastSaveFailed() && !Prefs::HasPendingWrites(), "full disk: the next retry commits");
        Check(CountLines(log, "values committed again") == 1, "full disk: says once that saving works again");
        Prefs::Close();
    }
    Check(Prefs::Open(store.string()), "full disk: the store opens again");
    Check(CheckStep("full disk") == seq, "full disk: the last step is kept whole");
    Check(Prefs::GetString("Crash.big").size() == (1u << 20), "full disk: the value that did not fit is kept");
    Prefs::Close();
    return Finish();
}

// The game itself on a full disk: a small tmpfs holds the data folder and a filler takes the
// rest of it; the bot climbs, the store cannot be written (one line), the filler goes, the
// store commits again and keeps the coins of the climb. Root only (it mounts the tmpfs).
int GameFullDisk(const fs::path& dir, const std::string& game) {
    fs::create_directories(dir);
    std::system(("umount '" + dir.string() + "' 2>/dev/null").c_str());  // one left by a run that was stopped
    if (getuid() != 0 || std::system(("mount -t tmpfs -o size=4m tmpfs '" + dir.string() + "' 2>/dev/null").c_str()) != 0) {
        std::printf("SKIPPED: cannot mount a tmpfs on %s (needs root)\n", dir.c_str());
        return 77;
    }
    const fs::path data = dir / "data";
    const std::string env = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ";
    // A first start makes the store and the game's files.
    std::system((env + "'" + game + "' --headless --seconds 2 --data-dir '" + data.string() + "' >/dev/null 2>&1").c_str());
    int coinsBefore = -1;
    if (Prefs::Open((data / "save.db").string())) coinsBefore = Prefs::GetInt("availableResourcesValue", 0);
    Prefs::Close();
    // Fill the disk to the last byte.
    const fs::path filler = dir / "filler";
    {
        std::FILE* f = std::fopen(filler.c_str(), "wb");
        std::string block(4096, 'F');
        while (f && std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        while (f && std::fputc('F', f) != EOF && std::fflush(f) == 0) {
        }
        if (f) std::fclose(f);
    }
    const std::string cmd = env + "'" + game + "' --headless --autoplay --speed 30 --autoplay-limit 1500 --data-dir '" +
                            data.string() + "' 2>&1";
    std::FILE* out = popen(cmd.c_str(), "r");
    int cannot = 0, again = 0, freed = 0, top = 0;
    char line[4096];
    while (out && std::fgets(line, sizeof line, out)) {
        const std::string l = line;
        if (l.find("Prefs:") != std::string::npos &&
            (l.find("cannot commit") != std::string::npos || l.find("for writing") != std::string::npos)) {
            ++cannot;
            if (!freed) {
                fs::remove(filler);  // room again while the game plays on
                freed = 1;
            }
        }
        if (l.find("values committed again") != std::string::npos) ++again;
        if (l.find("reached the last milestone") != std::string::npos) top = 1;
    }
    const int status = out ? pclose(out) : -1;
    Check(cannot == 1, "game on a full disk: one line says the store cannot be written (got " + std::to_string(cannot) + ")");
    Check(top == 1 && status == 0, "game on a full disk: the bot climbs to the top all the same");
    Check(again == 0 || again == 1, "game on a full disk: at most one line says the store commits again");
    const bool opened = Prefs::Open((data / "save.db").string());
    const int coinsAfter = Prefs::GetInt("availableResourcesValue", -1);
    Check(opened && coinsBefore >= 0 && coinsAfter > coinsBefore,
          "game on a full disk: the coins of the climb are saved once the disk had room (" + std::to_string(coinsBefore) +
              " before, " + std::to_string(coinsAfter) + " after)");
    Prefs::Close();
    std::system(("umount '" + dir.string() + "'").c_str());
    return Finish();
}

// ---------------------------------------------------------------- read-only folder

// Runs `fn` in a child process, as the unprivileged user when we are root (root may write
// anywhere). Returns the child's exit status, or -1.
template <class F>
int AsUser(const fs::path& dir, F fn) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                              setresuid(65534, 65534, 65534) != 0))
            _exit(77);
        if (access(dir.c_str(), R_OK | X_OK) != 0) _exit(77);
        g_passed = g_failed = 0;
        fn();
        std::fflush(nullptr);
        _exit(g_failed == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ReadOnly(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (getuid() == 0 && chown(dir.c_str(), 65534, 65534) != 0) return Check(false, "chown the data folder"), Finish();
    // The kept progress, written by an earlier run.
    int rc = AsUser(dir, [&] {
        engine::Paths::SetDataDir(dir.string());
        engine::Engine e;
        Check(engine::Paths::OpenSaveStore() && !Prefs::IsReadOnly(), "read-only: the first run saves");
        Play(e, 0, 0.2);
        Prefs::SetInt("Crash.kept", 1234);
        Prefs::Close();
    });
    if (rc == 77) {
        std::printf("SKIPPED: the unprivileged user cannot reach %s\n", dir.c_str());
        return 77;
    }
    Check(rc == 0, "read-only: first run (status " + std::to_string(rc) + ")");

    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    rc = AsUser(dir, [&] {
        engine::Paths::SetDataDir(dir.string());
        engine::Engine e;
        engine::LogCapture log;
        Check(engine::Paths::OpenSaveStore() && Prefs::IsReadOnly(), "read-only: the store is read");
        Check(Prefs::GetInt("Crash.kept") == 1234 && CheckStep("read-only") > 0, "read-only: the kept progress is there");
        const int32_t seq = Play(e, 1000, 2.5);
        Check(Prefs::GetInt("Crash.seq") == seq, "read-only: play goes on with the values in memory");
        Check(CountLines(log, "saving is off") == 1, "read-only: one line says saving is off");
        std::map<std::string, int> seen;
        int repeated = 0;
        for (const auto& l : log.Lines())
            if (l.level != engine::LogLevel::Info && ++seen[l.text] == 2) ++repeated;
        Check(repeated == 0, "read-only: no warning or error line repeats while playing");
        Prefs::Close();
    });
    Check(rc == 0, "read-only: read-only run (status " + std::to_string(rc) + ")");

    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    rc = AsUser(dir, [&] {
        engine::Paths::SetDataDir(dir.string());
        engine::Engine e;
        Check(engine::Paths::OpenSaveStore() && !Prefs::IsReadOnly(), "read-only: writable again, the store opens for writing");
        Check(Prefs::GetInt("Crash.kept") == 1234, "read-only: the kept progress is still there");
        const int32_t seq = Play(e, 5000, 0.2);
        Prefs::Close();
        Check(Prefs::Open(engine::Paths::SaveFilePath()) && CheckStep("writable again") == seq, "read-only: saves again");
        Prefs::Close();
    });
    Check(rc == 0, "read-only: writable run (status " + std::to_string(rc) + ")");
    return Finish();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: reliability_crash_store kills N DIR [--game SKYCLIMB] [--seed S] [--game-every K]\n"
                 "       reliability_crash_store full-disk DIR\n"
                 "       reliability_crash_store game-full-disk DIR --game SKYCLIMB\n"
                 "       reliability_crash_store read-only DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    if (mode == "kills" && argc >= 4) {
        std::string game;
        uint64_t seed = 1;
        int every = 100;
        for (int i = 4; i + 1 < argc; i += 2) {
            const std::string o = argv[i];
            if (o == "--game") game = argv[i + 1];
            else if (o == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
            else if (o == "--game-every") every = std::max(1, std::atoi(argv[i + 1]));
            else return Usage();
        }
        return Kills(std::atoi(argv[2]), argv[3], game, seed, every);
    }
    if (mode == "full-disk") return FullDisk(argv[2]);
    if (mode == "game-full-disk" && argc == 5 && std::string(argv[3]) == "--game") return GameFullDisk(argv[2], argv[4]);
    if (mode == "read-only") return ReadOnly(argv[2]);
    return Usage();
}
