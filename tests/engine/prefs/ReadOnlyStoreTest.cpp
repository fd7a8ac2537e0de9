// A store read from a file that must not be written (the data folder is read-only): its
// values are there, writes stay in memory, the file is never touched or moved aside.
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Checks what the save store does when it is opened read-only, on a good file and on one that
// cannot be read. The fixture gives a test its own temporary folder and a path in it where nothing
// exists yet, so the test decides what the file holds. The first test fills the file through a
// normal Open, reopens it read-only and compares the raw bytes from before and after. Prefs is one
// static store, so the tests close it before they open it again.
class ReadOnlyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/skyclimb-readonly-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable array, and dir
        // can be copied from it only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/save.db";
    }
    void TearDown() override {
        // Closes the store before its folder goes, also when a failed ASSERT ended the test early.
        Prefs::Close();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Bytes(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir, path;
};
}  // namespace

TEST_F(ReadOnlyStoreTest, ValuesLoadAndWritesNeverReachTheFile) {
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("availableResourcesValue", 70);
    Prefs::SetFloat("MusicVal", 0.3f);
    Prefs::SetString("Name", "climber");
    Prefs::Close();
    // Read after Close, so these are the bytes of the finished file.
    const std::string before = Bytes(path);

    ASSERT_TRUE(Prefs::OpenReadOnly(path));
    EXPECT_TRUE(Prefs::IsReadOnly());
    EXPECT_EQ(Prefs::GetInt("availableResourcesValue"), 70);
    EXPECT_EQ(Prefs::GetFloat("MusicVal"), 0.3f);
    EXPECT_EQ(Prefs::GetString("Name"), "climber");
    Prefs::Kind kind;
    ASSERT_TRUE(Prefs::KindOf("MusicVal", kind));
    EXPECT_EQ(kind, Prefs::Kind::Float);
    ASSERT_TRUE(Prefs::KindOf("Name", kind));
    EXPECT_EQ(kind, Prefs::Kind::String);
    EXPECT_FALSE(Prefs::KindOf("Missing", kind));

    // Play goes on in memory: the values change for the run, the file does not.
    Prefs::SetInt("availableResourcesValue", 5);
    Prefs::DeleteKey("Name");
    Prefs::Save();
    EXPECT_FALSE(Prefs::LastSaveFailed()) << "saving is off, not failing every frame";
    EXPECT_EQ(Prefs::GetInt("availableResourcesValue"), 5);
    Prefs::Close();
    EXPECT_FALSE(Prefs::IsReadOnly());
    EXPECT_EQ(Bytes(path), before);

    // A normal reopen finds the stored 70 and not the 5 set in memory, and the name deleted in
    // memory is still there.
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetInt("availableResourcesValue"), 70);
    EXPECT_EQ(Prefs::GetString("Name"), "climber");
}

TEST_F(ReadOnlyStoreTest, AFileThatCannotBeReadLeavesAnEmptyMemoryStoreAndTheFileAlone) {
    struct Case {
        const char* what;
        std::string content;  // empty: no file at all
    } cases[] = {{"no file", ""}, {"not a database", "this is not a database, only text"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(path, ec);
        if (!c.content.empty()) std::ofstream(path, std::ios::binary) << c.content;
        LogCapture log;
        EXPECT_FALSE(Prefs::OpenReadOnly(path));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot read save store", true));
        // A failed open does not count as read-only: what is left is an empty store with no file
        // behind it.
        EXPECT_FALSE(Prefs::IsReadOnly());
        EXPECT_FALSE(Prefs::HasKey("availableResourcesValue"));
        Prefs::SetInt("x", 1);  // the memory store takes writes
        EXPECT_EQ(Prefs::GetInt("x"), 1);
        Prefs::Close();
        EXPECT_EQ(fs::exists(path), !c.content.empty()) << "nothing created";
        if (!c.content.empty()) {
            EXPECT_EQ(Bytes(path), c.content) << "nothing moved aside or changed";
        }
        // Walks the whole folder, since a file moved aside would no longer be found under path.
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos);
    }
}
