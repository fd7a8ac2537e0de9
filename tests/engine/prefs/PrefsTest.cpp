// The persisted store: kinds and defaults, commit at the frame end, persistence across
// reopening, crash safety, damaged and foreign files, commit failures.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/PrefsSystem.h"
#include <sqlite3.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test for store files.
class PrefsFileTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name over the X's, so the template must be a writable array and not
    // a pointer to a literal. The store is not opened here, because some tests first have to put a
    // file of their own at the path.
    void SetUp() override {
        char tmpl[] = "/tmp/skyclimb-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/save.db";
    }
    // Prefs is static and would stay open into the next test, so it is closed before its folder
    // goes. The error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        Prefs::Close();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Closing commits what is still pending, so values read afterwards have made the trip through
    // the file. A failed ASSERT leaves only this helper; the calling test goes on.
    void Reopen() {
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(path));
    }
    // Files in the folder whose name starts with "save.db.corrupt-".
    std::vector<std::string> MovedAside() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            // The write-ahead log and its index may be moved along with a store. They are left out
            // so that one moved store counts as one.
            bool sidecar = name.size() > 4 && (name.ends_with("-wal") || name.ends_with("-shm"));
            if (name.rfind("save.db.corrupt-", 0) == 0 && !sidecar) out.push_back(name);
        }
        return out;
    }
    // Reads a value straight from the file, as a second connection sees it.
    std::string ReadRaw(const std::string& key) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        std::string out = "<absent>";
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    std::string dir, path;
};

// Replaces any existing file. The temporary stream closes at the end of the statement, so the
// bytes are in place when the function returns.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Runs statements outside Prefs, to prepare files that the store itself would not write.
// sqlite3_open creates the file if there is none. Close the store before changing its file this
// way.
void ExecSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

TEST_F(PrefsFileTest, AbsentKeysGiveTheReadersDefault) {
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetInt("none"), 0);
    EXPECT_EQ(Prefs::GetInt("none", -4), -4);
    EXPECT_EQ(Prefs::GetFloat("none"), 0.0f);
    EXPECT_EQ(Prefs::GetFloat("none", 0.3f), 0.3f);
    EXPECT_EQ(Prefs::GetString("none"), "");
    EXPECT_EQ(Prefs::GetString("none", "d"), "d");
    // Reading with a default must not create the key.
    EXPECT_FALSE(Prefs::HasKey("none"));
}

TEST_F(PrefsFileTest, ValuesOfEveryKindSurviveReopening) {
    // Would end the statement early if keys were pasted into the SQL text instead of being bound
    // as parameters.
    const std::string hostileKey = "k'); DROP TABLE prefs; --";
    // The explicit length keeps the nul in the middle, where a plain literal would stop. The
    // visible text and that nul come to 30 bytes, with two for the last letter, and the 31st is
    // the literal's own closing nul. Storing or reading by C string rules would lose the end.
    const std::string text = std::string("quote ' \" and nul \0 inside, \xC3\xA9", 31);
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("min", INT_MIN);
    Prefs::SetInt("max", INT_MAX);
    Prefs::SetFloat("third", 1.0f / 3.0f);
    // Rounds to the smallest positive float, a subnormal, which a conversion through too few
    // digits or one that flushes small values would turn into zero.
    Prefs::SetFloat("tiny", 1e-45f);
    Prefs::SetFloat("neg", -0.0f);
    Prefs::SetString("text", text);
    Prefs::SetString("empty", "");
    Prefs::SetInt(hostileKey, 7);
    Prefs::SetInt("", 9);
    // Keys that differ only in case are separate entries.
    Prefs::SetInt("Case", 1);
    Prefs::SetInt("case", 2);
    // Visible at once, before any commit.
    EXPECT_EQ(Prefs::GetInt("max"), INT_MAX);
    EXPECT_TRUE(Prefs::HasPendingWrites());

    Reopen();
    EXPECT_EQ(Prefs::GetInt("min"), INT_MIN);
    EXPECT_EQ(Prefs::GetInt("max"), INT_MAX);
    EXPECT_EQ(Prefs::GetFloat("third"), 1.0f / 3.0f);
    EXPECT_EQ(Prefs::GetFloat("tiny"), 1e-45f);
    // -0.0f compares equal to 0.0f, so the sign bit is tested instead. The default is positive, so
    // falling back to it would fail here as well.
    EXPECT_TRUE(std::signbit(Prefs::GetFloat("neg", 1.0f)));
    EXPECT_EQ(Prefs::GetString("text"), text);
    EXPECT_TRUE(Prefs::HasKey("empty"));
    EXPECT_EQ(Prefs::GetString("empty", "d"), "");
    EXPECT_EQ(Prefs::GetInt(hostileKey), 7);
    EXPECT_EQ(Prefs::GetInt(""), 9);
    EXPECT_EQ(Prefs::GetInt("Case"), 1);
    EXPECT_EQ(Prefs::GetInt("case"), 2);
    EXPECT_FALSE(Prefs::HasPendingWrites());
}

TEST_F(PrefsFileTest, ReadingWithAnotherKindGivesTheDefault) {
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("i", 5);
    Prefs::SetFloat("f", 2.5f);
    Prefs::SetString("s", "12");
    for (int pass = 0; pass < 2; ++pass) {  // in memory, then from the file
        SCOPED_TRACE(pass == 0 ? "in memory" : "reopened");
        // Nothing is converted between kinds: the integer 5 is not read as 5.0, and the text "12"
        // is not parsed as a number. The key still counts as present.
        EXPECT_EQ(Prefs::GetFloat("i", -1.0f), -1.0f);
        EXPECT_EQ(Prefs::GetString("i", "d"), "d");
        EXPECT_EQ(Prefs::GetInt("f", -1), -1);
        EXPECT_EQ(Prefs::GetString("f", "d"), "d");
        EXPECT_EQ(Prefs::GetInt("s", -1), -1);
        EXPECT_EQ(Prefs::GetFloat("s", -1.0f), -1.0f);
        for (const char* k : {"i", "f", "s"}) EXPECT_TRUE(Prefs::HasKey(k)) << k;
        Reopen();
    }
    // A write of another kind replaces the value and its kind.
    Prefs::SetString("i", "now text");
    // The new kind applies at once, before any commit: the old integer is no longer found.
    EXPECT_EQ(Prefs::GetInt("i", -1), -1);
    Reopen();
    EXPECT_EQ(Prefs::GetString("i"), "now text");
}

TEST_F(PrefsFileTest, DeletesAreCommittedLikeWrites) {
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("keep", 1);
    Prefs::SetInt("gone", 2);
    Prefs::SetInt("brief", 3);
    // Puts all three keys into the file, so that deleting "gone" has to remove a stored row and
    // not just a waiting write.
    Prefs::Save();
    Prefs::DeleteKey("gone");
    Prefs::SetInt("new", 4);
    Prefs::DeleteKey("new");  // written and deleted before a commit: never lands
    // Deleting a key that never existed is allowed and changes nothing.
    Prefs::DeleteKey("never-there");
    EXPECT_FALSE(Prefs::HasKey("gone"));
    EXPECT_EQ(Prefs::GetInt("gone", -1), -1);
    Reopen();
    EXPECT_TRUE(Prefs::HasKey("keep"));
    EXPECT_FALSE(Prefs::HasKey("gone"));
    EXPECT_FALSE(Prefs::HasKey("new"));
    // Looks at the file itself, since HasKey alone could not tell a deleted row from a hidden one.
    EXPECT_EQ(ReadRaw("gone"), "<absent>");

    // DeleteAll, then writes in the same frame: only the later writes remain.
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("keep"));
    // The commit must clear the table first and then apply this write. In the other order "after"
    // would be lost with the rest.
    Prefs::SetInt("after", 5);
    Reopen();
    EXPECT_FALSE(Prefs::HasKey("keep"));
    EXPECT_FALSE(Prefs::HasKey("brief"));
    EXPECT_EQ(Prefs::GetInt("after"), 5);
}

TEST_F(PrefsFileTest, InMemoryStoreStartsEmptyEachTime) {
    Prefs::OpenInMemory();
    EXPECT_TRUE(Prefs::IsOpen());
    Prefs::SetInt("x", 1);
    Prefs::Save();
    EXPECT_FALSE(Prefs::HasPendingWrites());
    // Opening again over an open memory store drops what it held. The Save before it had nowhere
    // lasting to write, yet left nothing pending.
    Prefs::OpenInMemory();
    EXPECT_FALSE(Prefs::HasKey("x"));
}

// ---------------------------------------------------------------- commit timing

class PrefsEngineTest : public PrefsFileTest {
protected:
    void SetUp() override {
        PrefsFileTest::SetUp();
        engine = std::make_unique<Engine>();
        ASSERT_TRUE(Prefs::Open(path));
    }
    // The engine goes first, while the store that its PrefsSystem commits to is still open. The
    // base class then closes the store and removes the folder.
    void TearDown() override {
        engine.reset();
        PrefsFileTest::TearDown();
    }
    std::unique_ptr<Engine> engine;
};

TEST_F(PrefsEngineTest, EngineCommitsAtFrameEndPauseAndQuit) {
    // The engine brings the system along by itself; nothing in this fixture adds it.
    ASSERT_NE(engine->GetSystem<PrefsSystem>(), nullptr);
    Prefs::SetInt("coins", 10);
    // The write is in memory only: a second connection does not see it until the frame has ended.
    EXPECT_EQ(ReadRaw("coins"), "<absent>");
    engine->Frame(1.0f / 60);
    EXPECT_FALSE(Prefs::HasPendingWrites());
    EXPECT_EQ(ReadRaw("coins"), "10");

    // Rewriting the same value is no change.
    Prefs::SetInt("coins", 10);
    EXPECT_FALSE(Prefs::HasPendingWrites());

    Prefs::SetInt("coins", 11);
    // False means resuming, which must not commit. The value 11 stays pending until the real pause
    // two lines on.
    engine->ApplicationPause(false);
    EXPECT_EQ(ReadRaw("coins"), "10");
    engine->ApplicationPause(true);
    EXPECT_EQ(ReadRaw("coins"), "11");

    Prefs::SetInt("coins", 12);
    engine->Quit();
    EXPECT_EQ(ReadRaw("coins"), "12");
}

TEST_F(PrefsEngineTest, FailedCommitKeepsValuesAndRetries) {
    Prefs::SetInt("coins", 1);
    // Commits a first value, so that the failure below concerns changes to a working store and not
    // its creation.
    Prefs::Save();
    // Another connection holds the write lock: the commit fails as on a read-only disk.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // Takes the write lock straight away without writing anything. Prefs can then still read, but
    // its commit is refused until the rollback.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    LogCapture log;
    Prefs::SetInt("coins", 2);
    Prefs::SetString("name", "x");
    engine->Frame(1.0f / 60);
    EXPECT_TRUE(Prefs::LastSaveFailed());
    EXPECT_TRUE(Prefs::HasPendingWrites());
    EXPECT_EQ(Prefs::GetInt("coins"), 2);
    // The count covers both writes above, the integer and the text.
    EXPECT_TRUE(log.Contains(LogLevel::Error, path + ": cannot commit 2 change(s)", true));
    // Further frames within the retry interval neither retry nor log again.
    engine->RunFrames(3);
    size_t errors = 0;
    for (auto& l : log.Lines()) errors += l.level == LogLevel::Error;
    EXPECT_EQ(errors, 1u);

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    engine->ApplicationPause(true);  // pause always tries
    EXPECT_FALSE(Prefs::LastSaveFailed());
    EXPECT_FALSE(Prefs::HasPendingWrites());
    // Both values must now come from the file, which shows that the failed commit lost neither.
    Reopen();
    EXPECT_EQ(Prefs::GetInt("coins"), 2);
    EXPECT_EQ(Prefs::GetString("name"), "x");
}

// ---------------------------------------------------------------- crash safety

TEST_F(PrefsFileTest, KilledWriterLeavesOnlyCommittedValues) {
    constexpr int Keys = 100;  // a commit spans several pages
    std::mt19937 rng(std::random_device{}());
    int last = 0;
    for (int round = 0; round < 4; ++round) {
        // The child sends one byte through this pipe after its first commit, so the parent never
        // kills it before there is something to find.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            Log::SetConsoleEnabled(false);
            // _exit ends the child without running the exit handlers and buffered output it
            // inherited from the test process.
            if (!Prefs::Open(path)) _exit(2);
            int i = Prefs::GetInt("a");
            // Ends the child by itself if the parent has failed an assertion and never sends the
            // kill.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            bool told = false;
            while (std::chrono::steady_clock::now() < deadline) {
                ++i;
                // Each commit writes the same number everywhere: "a" first, then the hundred texts
                // and "f", and "b" last. If a commit were ever half applied, some of them would
                // disagree.
                Prefs::SetInt("a", i);
                for (int k = 0; k < Keys; ++k) Prefs::SetString("k" + std::to_string(k), "value " + std::to_string(i));
                Prefs::SetFloat("f", static_cast<float>(i));
                Prefs::SetInt("b", i);
                Prefs::Save();
                if (!told) told = write(ready[1], "x", 1) == 1;
            }
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that dies early makes the read
        // return 0 instead of blocking forever.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);  // at least one commit happened
        close(ready[0]);
        // A wait of 0 to 40 ms, different each time, lets the kill land at varying points of the
        // writer's loop, in the middle of a commit or between two.
        usleep(std::uniform_int_distribution<int>(0, 40000)(rng));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that could not open the store or reached its deadline has exited normally, and
        // the round would have proved nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;

        LogCapture log;
        // Opening after the kill must bring the file back to its last complete commit, without
        // treating it as damaged.
        ASSERT_TRUE(Prefs::Open(path));
        EXPECT_TRUE(MovedAside().empty());
        int a = Prefs::GetInt("a");
        // The child continues from the stored number and commits at least once, so the number must
        // grow in each round. One that stayed the same would mean a finished commit was lost.
        EXPECT_GT(a, last);
        EXPECT_EQ(Prefs::GetInt("b"), a);
        EXPECT_EQ(Prefs::GetFloat("f"), static_cast<float>(a));
        for (int k = 0; k < Keys; ++k)
            ASSERT_EQ(Prefs::GetString("k" + std::to_string(k)), "value " + std::to_string(a)) << "key k" << k;
        for (auto& l : log.Lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
        last = a;
        // The connection must be closed before the next fork, because SQLite connections may not
        // be carried into a child process.
        Prefs::Close();
    }
}

// ---------------------------------------------------------------- damaged files

TEST_F(PrefsFileTest, DamagedOrForeignFileIsMovedAsideAndPlayStartsEmpty) {
    // make puts a file at the given path, and reason is the text that the log line must give for
    // moving it aside.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"garbage", [](const std::string& p) { WriteFile(p, std::string(5000, 'Z') + "not a database"); },
         "the file is not a SQLite database"},
        {"short garbage", [](const std::string& p) { WriteFile(p, "hello"); }, "the file is not a SQLite database"},
        {"foreign schema",
         [](const std::string& p) { ExecSql(p, "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO users VALUES(1,'a');"); },
         "the schema is not ours"},
        {"look-alike table without our id",
         [](const std::string& p) { ExecSql(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind INTEGER, value)"); },
         "the schema is not ours"},
        {"our id, extra table",
         [](const std::string& p) {
             // Opening and closing creates a valid store with the right id, so the added table
             // alone makes it foreign.
             Prefs::Open(p);
             Prefs::Close();
             ExecSql(p, "CREATE TABLE extra(x)");
         },
         "the schema is not ours"},
        {"damaged page",
         [](const std::string& p) {
             Prefs::Open(p);
             for (int i = 0; i < 500; ++i) Prefs::SetString("key" + std::to_string(i), std::string(100, 'v'));
             Prefs::Close();
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             // The junk covers bytes 4296 to 7295, within the second page of 4096 bytes. The file
             // header in the first page stays whole, so the file still opens as a database and
             // only the integrity check finds the damage.
             f.seekp(4096 + 200);  // inside the table's first b-tree page
             std::string junk(3000, '\xA5');
             f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         },
         "the integrity check failed"},
    };
    const std::regex movedName(R"(save\.db\.corrupt-\d{8}-\d{6})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the folder, with the store closed at the end of the previous round, so the count
        // of moved files concerns this case alone.
        for (auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        c.make(path);
        std::string before = ReadFile(path);

        LogCapture log;
        // Succeeds even so, because a new and empty store takes the place of the file that was
        // moved.
        EXPECT_TRUE(Prefs::Open(path));
        ASSERT_EQ(MovedAside().size(), 1u);
        std::string moved = MovedAside()[0];
        EXPECT_TRUE(std::regex_match(moved, movedName)) << moved;
        // The moved file keeps every byte it had before opening, so nothing in it is lost for a
        // later rescue.
        EXPECT_EQ(ReadFile(dir + "/" + moved), before);
        bool logged = false;
        // One single error line has to name the store, the reason and the new file name; spread
        // over several lines they would not count.
        for (auto& l : log.Lines())
            logged |= l.level == LogLevel::Error && l.text.find(path) != std::string::npos &&
                      l.text.find(c.reason) != std::string::npos && l.text.find(moved) != std::string::npos;
        EXPECT_TRUE(logged) << (log.Lines().empty() ? "no log line" : log.Lines().back().text);

        // "key0" was in the damaged page case, so this shows that no values are salvaged from a
        // file that was moved.
        EXPECT_FALSE(Prefs::HasKey("key0"));
        EXPECT_EQ(Prefs::GetInt("key0", 3), 3);
        Prefs::SetInt("fresh", 1);  // the fresh file works
        Reopen();
        EXPECT_EQ(Prefs::GetInt("fresh"), 1);
        // The replacement is a valid store: opening it a second time moves nothing more.
        EXPECT_EQ(MovedAside().size(), 1u);
        Prefs::Close();
    }
}

TEST_F(PrefsFileTest, UnopenableFileKeepsTheStoreInMemory) {
    LogCapture log;
    std::string bad = dir + "/missing/folder/save.db";
    EXPECT_FALSE(Prefs::Open(bad));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot open save store " + bad, true));
    EXPECT_FALSE(Prefs::IsOpen());
    // Without a file the store goes on in memory for the session. Save then leaves nothing
    // pending, as there is no file for the writes to wait for.
    Prefs::SetInt("x", 4);
    Prefs::Save();
    EXPECT_EQ(Prefs::GetInt("x"), 4);
    EXPECT_FALSE(Prefs::HasPendingWrites());
    // The failed open must not create the missing folders.
    EXPECT_FALSE(fs::exists(dir + "/missing"));
}

TEST_F(PrefsFileTest, RowsWithoutAValueOfTheirKindAreSkipped) {
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("good", 1);
    Prefs::Close();
    // Four rows that the table accepts but the store must not: text under the integer kind 0, a
    // number above INT_MAX (2147483647), a kind that does not exist, and a text of kind 2 with no
    // value.
    ExecSql(path, "INSERT INTO prefs VALUES('text-as-int', 0, 'x'), ('too-big', 0, 5000000000), "
                  "('unknown-kind', 7, 1), ('null-string', 2, NULL)");
    LogCapture log;
    ASSERT_TRUE(Prefs::Open(path));
    // Bad rows cost only themselves. The file stays in use and its valid row is still read.
    EXPECT_TRUE(MovedAside().empty());
    EXPECT_EQ(Prefs::GetInt("good"), 1);
    for (const char* key : {"text-as-int", "too-big", "unknown-kind", "null-string"}) {
        EXPECT_FALSE(Prefs::HasKey(key)) << key;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, std::string("key \"") + key + "\" holds no valid value", true)) << key;
    }
}

namespace {

// Files may not grow past `bytes` while it lives (a full disk); SIGXFSZ is ignored so that
// writes fail instead.
struct FileSizeLimit {
    // The limit holds for the whole process, so keep its lifetime short. The signal stays ignored
    // afterwards; only the size limit is put back.
    explicit FileSizeLimit(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &original);
        rlimit l = original;
        // Lowers the soft limit alone. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        l.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &l) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    // Restores the limits saved by the constructor. Calling it early is fine: the destructor then
    // sets the same values once more.
    void Lift() { setrlimit(RLIMIT_FSIZE, &original); }
    rlimit original{};
    bool ok = false;
};

}  // namespace

// A full disk at start: the store cannot be opened for writing (its write-ahead index needs
// room). The progress is read all the same, one line says saving fails, the writes wait in
// memory and reach the file once there is room (found by the save-store crash tests).
TEST_F(PrefsFileTest, AStoreThatCannotBeOpenedForWritingIsReadAndSavedOnceThereIsRoom) {
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("coins", 1000);
    Prefs::SetString("name", "kept");
    Prefs::Close();
    {
        // 1024 bytes is less than one 4096 byte page, so SQLite cannot complete even the smallest
        // write to its files.
        FileSizeLimit full(1024);
        ASSERT_TRUE(full.ok);
        LogCapture log;
        Prefs::Open(path);
        EXPECT_EQ(Prefs::GetInt("coins"), 1000) << "the progress is read";
        Prefs::SetInt("coins", 1001);
        // Each of the three attempts fails, but only the first may log an error.
        for (int i = 0; i < 3; ++i) Prefs::Save();
        EXPECT_TRUE(Prefs::LastSaveFailed());
        EXPECT_TRUE(Prefs::HasPendingWrites()) << "the write waits";
        size_t errors = 0;
        for (const auto& l : log.Lines()) errors += l.level == LogLevel::Error;
        EXPECT_EQ(errors, 1u) << "said once";
        full.Lift();
        // This call has to get the store writable again by itself, as the test does not reopen it
        // first.
        Prefs::Save();
        EXPECT_FALSE(Prefs::LastSaveFailed());
        EXPECT_FALSE(Prefs::HasPendingWrites());
        EXPECT_TRUE(log.Contains(LogLevel::Info, "values committed again", true));
    }
    Reopen();
    EXPECT_EQ(Prefs::GetInt("coins"), 1001);
    EXPECT_EQ(Prefs::GetString("name"), "kept");
}
