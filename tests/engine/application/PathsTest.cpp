// The data folder: where it is, that it is created, and the in-memory fallback.
#include "engine/application/Paths.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        char tmpl[] = "/tmp/skyclimb-paths-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        Paths::SetDataDir("");
    }
    void TearDown() override {
        Prefs::Close();
        Paths::SetDataDir("");
        const char* names[] = {"HOME", "XDG_DATA_HOME"};
        for (size_t i = 0; i < saved.size(); ++i) {
            if (saved[i])
                setenv(names[i], saved[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::vector<std::optional<std::string>> saved;
    std::string root;
};
}  // namespace

TEST_F(PathsTest, DataDirPrecedence) {
    setenv("HOME", (root + "/home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Paths::DataDir(), root + "/home/.local/share/skyclimb");

    setenv("XDG_DATA_HOME", "relative/data", 1);  // ignored: the XDG rules want an absolute path
    EXPECT_EQ(Paths::DataDir(), root + "/home/.local/share/skyclimb");

    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    EXPECT_EQ(Paths::DataDir(), root + "/xdg/skyclimb");

    Paths::SetDataDir(root + "/override/");
    EXPECT_EQ(Paths::DataDir(), root + "/override");
    EXPECT_EQ(Paths::SaveFilePath(), root + "/override/save.db");
    EXPECT_EQ(Paths::LogFilePath(), root + "/override/skyclimb.log");
}

TEST_F(PathsTest, DataDirIsCreatedPrivateWithItsParents) {
    setenv("XDG_DATA_HOME", (root + "/a/b").c_str(), 1);
    std::string dir = Paths::DataDir();
    struct stat st{};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_TRUE(Paths::OpenSaveStore());
    EXPECT_EQ(Prefs::Path(), root + "/a/b/skyclimb/save.db");
    Prefs::SetInt("x", 1);
    Prefs::Close();
    EXPECT_TRUE(fs::exists(root + "/a/b/skyclimb/save.db"));
}

TEST_F(PathsTest, UncreatableDataDirFallsBackToMemory) {
    std::ofstream(root + "/file") << "x";
    Paths::SetDataDir(root + "/file/skyclimb");
    LogCapture log;
    std::string reason;
    EXPECT_FALSE(Paths::EnsureDataDir(&reason));
    EXPECT_EQ(reason, root + "/file exists and is not a folder");

    EXPECT_FALSE(Paths::OpenSaveStore());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Paths: data folder " + root + "/file/skyclimb: " + reason));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Paths: the save store is kept in memory", true));
    EXPECT_TRUE(Prefs::IsOpen());
    EXPECT_EQ(Prefs::Path(), "");
    Prefs::SetInt("x", 3);
    Prefs::Save();
    EXPECT_EQ(Prefs::GetInt("x"), 3);
}

namespace {
// Runs `check` in a child process as an unprivileged user when this one is root (root
// passes every permission check); its exit status is the result, NoUser when a root
// without the right to change user cannot make it.
constexpr int NoUser = 77;
int AsUnprivileged(const std::function<int()>& check) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(NoUser);
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}
}  // namespace

// A data folder that cannot be examined is reported and the store stays in memory; nothing
// throws (std::filesystem's throwing calls used to abort the game here).
TEST_F(PathsTest, FoldersThatCannotBeExaminedNeverThrow) {
    fs::create_directory_symlink("loop", root + "/loop");
    const std::string longName = root + "/" + std::string(300, 'd');
    for (const std::string& dir : {root + "/loop", root + "/loop/skyclimb", longName}) {
        SCOPED_TRACE(dir.substr(0, 80));
        Paths::SetDataDir(dir);
        LogCapture log;
        std::string reason;
        EXPECT_NO_THROW(EXPECT_FALSE(Paths::EnsureDataDir(&reason)));
        EXPECT_FALSE(reason.empty());
        EXPECT_NO_THROW(EXPECT_EQ(Paths::DataFile("bindings.json"), ""));
        EXPECT_NO_THROW(EXPECT_FALSE(Paths::OpenSaveStore()));
        EXPECT_TRUE(Prefs::IsOpen());
        EXPECT_EQ(Prefs::Path(), "");
        EXPECT_TRUE(log.Contains(LogLevel::Error, "kept in memory", true));
        Prefs::Close();
    }

    // Mode 000: nothing inside can be looked at.
    const std::string closed = root + "/closed";
    fs::create_directory(closed);
    std::ofstream(closed + "/bindings.json") << "{}";
    chmod(root.c_str(), 0755);
    chmod(closed.c_str(), 0);
    const int closedResult = AsUnprivileged([&] {
        Paths::SetDataDir(closed);
        if (Paths::EnsureDataDir()) return 1;
        if (!Paths::DataFile("bindings.json").empty()) return 2;
        if (Paths::OpenSaveStore()) return 3;
        return 0;
    });
    chmod(closed.c_str(), 0700);
    if (closedResult == NoUser) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(closedResult, 0);
}

// A folder that can be read but not written keeps the progress it holds: its save.db is
// opened read-only, and the log says that saving is off.
TEST_F(PathsTest, AReadOnlyFolderStillReadsItsStore) {
    const std::string dir = root + "/data";
    Paths::SetDataDir(dir);
    ASSERT_TRUE(Paths::OpenSaveStore());
    Prefs::SetInt("availableResourcesValue", 70);
    Prefs::Close();
    chmod(root.c_str(), 0755);
    chmod(dir.c_str(), 0555);
    chmod((dir + "/save.db").c_str(), 0444);
    const int result = AsUnprivileged([&] {
        LogCapture log;
        Paths::SetDataDir(dir);
        if (!Paths::OpenSaveStore()) return 1;
        if (!Prefs::IsReadOnly()) return 2;
        if (Prefs::GetInt("availableResourcesValue") != 70) return 3;
        if (!log.Contains(LogLevel::Warning, "saving is off", true)) return 4;
        Prefs::SetInt("availableResourcesValue", 1);
        Prefs::Close();
        return 0;
    });
    chmod(dir.c_str(), 0700);
    if (result == NoUser) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(Prefs::Open(dir + "/save.db"));
    EXPECT_EQ(Prefs::GetInt("availableResourcesValue"), 70) << "nothing was written";
}
