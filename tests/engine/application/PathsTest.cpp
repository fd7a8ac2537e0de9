// The data folder: where it is, that it is created, and the in-memory fallback.
#include "engine/application/Paths.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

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
