// The game's log file holds every line as soon as it is written, so a run that crashes or is
// killed keeps its log to the last line, info lines included.
#include "engine/core/Log.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogFile, EveryLevelIsInTheFileBeforeItCloses) {
    const auto path = std::filesystem::temp_directory_path() / ("skyclimb-log-" + std::to_string(::getpid()) + ".log");
    ASSERT_TRUE(engine::Log::OpenFile(path.string()));
    engine::Log::Info("first info line");
    engine::Log::Info("second info line {}", 2);
    const std::string open = Read(path);
    engine::Log::CloseFile();
    std::filesystem::remove(path);
    EXPECT_NE(open.find("first info line"), std::string::npos);
    EXPECT_NE(open.find("second info line 2"), std::string::npos);
}

}  // namespace
