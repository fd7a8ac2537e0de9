// The record files: one JSON object a line that a reader can take as it stands, written
// in batches off the caller's thread, rotated at a size limit, and a full disk or an
// unusable folder costing records and one log line, never the game.
#include "engine/core/Log.h"
#include "sdk/analytics/RecordLog.h"
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

using namespace sdk::analytics;
namespace fs = std::filesystem;

namespace {

class RecordLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = (fs::temp_directory_path() / ("skyclimb-records-" + std::to_string(rd()))).string();
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static Record Design(std::string name) {
        Record r;
        r.source = "product";
        r.kind = "design";
        r.name = std::move(name);
        return r;
    }
    std::vector<nlohmann::ordered_json> Lines(const std::string& file) const {
        std::vector<nlohmann::ordered_json> out;
        std::ifstream in(fs::path(dir) / file);
        std::string line;
        while (std::getline(in, line)) out.push_back(nlohmann::ordered_json::parse(line));  // throws on a bad line
        return out;
    }
    std::string dir;
};

TEST_F(RecordLogTest, EachRecordIsOneJsonObjectWithTheSameKeys) {
    Record r = Design("Gameplay:Milestone1:Started");
    r.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1735732800123));  // 2025-01-01 12:00:00.123
    r.hasValue = true;
    r.value = 2.5;
    r.fields["placement"] = "Default";
    const auto j = nlohmann::ordered_json::parse(RecordLog::Format(r, "abc"));
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"ts", "session", "source", "kind", "name", "value", "fields"}));
    EXPECT_EQ(j["ts"], "2025-01-01T12:00:00.123Z");
    EXPECT_EQ(j["session"], "abc");
    EXPECT_EQ(j["value"], 2.5);
    EXPECT_EQ(j["fields"]["placement"], "Default");

    // What JSON cannot hold becomes null or a replacement, never a broken line.
    Record odd = Design(std::string("bad \xff byte\nand a newline"));
    odd.hasValue = true;
    odd.value = std::nan("");
    odd.anonymous = true;
    const std::string line = RecordLog::Format(odd, "abc");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto k = nlohmann::json::parse(line);
    EXPECT_TRUE(k["value"].is_null());
    EXPECT_TRUE(k["session"].is_null());
    EXPECT_TRUE(k["fields"].is_object());
}

TEST_F(RecordLogTest, RecordsAreKeptUntilStartAndAllWrittenByFlush) {
    RecordLog log({"analytics.jsonl"});
    log.Add(Design("before"));
    log.Flush();  // nothing to wait for before the start
    EXPECT_FALSE(fs::exists(fs::path(dir) / "analytics.jsonl"));
    log.Start(dir, "s1");
    for (int i = 0; i < 1000; ++i) log.Add(Design("e" + std::to_string(i)));
    log.Flush();
    const auto lines = Lines("analytics.jsonl");
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines.front()["name"], "before");
    EXPECT_EQ(lines.back()["name"], "e999");
    EXPECT_EQ(log.Written(), 1001u);
    EXPECT_EQ(log.Dropped(), 0u);
}

TEST_F(RecordLogTest, ADestroyedLogHasWrittenEverything) {
    {
        RecordLog log({"analytics.jsonl"});
        log.Start(dir, "s1");
        for (int i = 0; i < 10; ++i) log.Add(Design("quit"));
    }
    EXPECT_EQ(Lines("analytics.jsonl").size(), 10u);
}

TEST_F(RecordLogTest, TheFileIsRotatedAtItsSizeLimit) {
    RecordLog::Options o{"analytics.jsonl"};
    o.rotateBytes = 4000;
    o.keepRotated = 2;
    o.interval = std::chrono::hours(1);  // only Flush writes: one batch each
    RecordLog log(o);
    log.Start(dir, "s1");
    // Batches of 20 lines of about 150 bytes: each batch is about 3000 bytes.
    for (int batch = 0; batch < 6; ++batch) {
        for (int i = 0; i < 20; ++i) log.Add(Design(fmt::format("b{}-{:02}", batch, i)));
        log.Flush();
    }
    EXPECT_TRUE(fs::exists(fs::path(dir) / "analytics.1.jsonl"));
    EXPECT_TRUE(fs::exists(fs::path(dir) / "analytics.2.jsonl"));
    EXPECT_FALSE(fs::exists(fs::path(dir) / "analytics.3.jsonl"));
    EXPECT_LE(fs::file_size(fs::path(dir) / "analytics.jsonl"), 4000u);
    // The newest batches, whole and in order; the oldest went with the dropped file.
    EXPECT_EQ(Lines("analytics.jsonl").front()["name"], "b5-00");
    EXPECT_EQ(Lines("analytics.1.jsonl").front()["name"], "b4-00");
    EXPECT_EQ(Lines("analytics.2.jsonl").back()["name"], "b3-19");
}

TEST_F(RecordLogTest, AFullDiskDropsRecordsWithOneLogLine) {
    // /dev/full takes every write with "no space left".
    RecordLog::Options o{"full"};
    RecordLog log(o);
    engine::LogCapture capture;
    log.Start("/dev", "s1");
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 50; ++i) log.Add(Design("lost"));
        log.Flush();
    }
    EXPECT_EQ(log.Dropped(), 150u);
    EXPECT_EQ(log.Written(), 0u);
    size_t lines = 0;
    for (const auto& l : capture.Lines()) lines += l.text.find("No space left on device") != std::string::npos;
    EXPECT_EQ(lines, 1u);

    // The next folder that works takes records again.
    log.Start(dir, "s1");
    log.Add(Design("kept"));
    log.Flush();
    EXPECT_EQ(Lines("full").size(), 1u);
}

TEST_F(RecordLogTest, AnUnusableFolderIsReportedOnce) {
    std::ofstream(fs::path(dir) / "file") << "x";
    RecordLog log({"analytics.jsonl"});
    engine::LogCapture capture;
    log.Start(dir + "/file/data", "s1");
    for (int round = 0; round < 3; ++round) {
        log.Add(Design("lost"));
        log.Flush();
    }
    EXPECT_EQ(log.Dropped(), 3u);
    size_t lines = 0;
    for (const auto& l : capture.Lines()) lines += l.text.find("Analytics: cannot open") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

}  // namespace
