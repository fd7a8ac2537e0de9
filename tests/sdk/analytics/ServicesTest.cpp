// The analytics services on a data folder of their own: the remote configuration file,
// the app-analytics dependencies and records, the attribution client's start codes, and
// crash reports left by a process that died of a signal.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "sdk/analytics/AnalyticsClient.h"
#include "sdk/analytics/AppAnalytics.h"
#include "sdk/analytics/AttributionClient.h"
#include "sdk/analytics/CrashReporter.h"
#include "sdk/analytics/Services.h"
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace engine;
using namespace sdk::analytics;
namespace fs = std::filesystem;

namespace {

// Runs the analytics services on a fresh temporary folder and judges them by the files they read
// and write there. A test puts a file in the folder with Write, starts or refreshes a service, and
// lets Until alternate the services' thread with engine frames until a callback has come. Records
// then flushes the services and reads their JSON lines back. The services are reached through
// process-wide instances, so they are reset before and after a test, and the data folder is set
// after the reset.
class AnalyticsServicesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::random_device rd;
        dir = (fs::temp_directory_path() / ("skyclimb-analytics-" + std::to_string(rd()))).string();
        fs::create_directories(dir);
        ResetForTesting();
        SetDataDir(dir);
    }
    void TearDown() override {
        // The engine goes down first, then the services are reset, and the folder is deleted last.
        // The error_code overload of remove_all does not throw, so a failed delete does not fail
        // the test.
        EngineTest::TearDown();
        ResetForTesting();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk when Write
    // returns. Opening truncates, so a second Write replaces the whole file.
    void Write(const std::string& name, const std::string& text) { std::ofstream(fs::path(dir) / name) << text; }
    // Frames until `done`, with the services' thread finished before each.
    bool Until(const std::function<bool()>& done) {
        // `done` is asked before each frame and once more for the result, so it must be free of
        // side effects. A condition that never holds costs exactly 100 frames.
        for (int i = 0; i < 100 && !done(); ++i) {
            WaitForIdle();
            Frame();
        }
        return done();
    }
    std::vector<nlohmann::json> Records(const std::string& file) {
        // Flushing first matters: records still held in memory would not be in the file yet. A
        // file that does not exist gives an empty list, and a line that is not JSON throws and
        // fails the test.
        FlushAll();
        std::vector<nlohmann::json> out;
        std::ifstream in(fs::path(dir) / file);
        std::string line;
        while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    std::string dir;
};

TEST(RemoteConfigParse, ValuesAndFaults) {
    struct Case {
        const char* text;
        bool ok;
        std::map<std::string, std::string> values;
        size_t warnings;
        const char* where;  // part of the error or first warning
    };
    // Numbers are kept as their text, while a bool, null or array costs one warning each and is
    // left out. In the fourth row the first warning points at column 7, where the value `true`
    // begins, not at its key. A wrong root, a missing comma or a repeated key fails the whole
    // parse, and then no values come back, not even the ones read before the fault.
    const Case cases[] = {
        {R"({"ShowIntroScene": "0", "bAdActive": "1"})", true, {{"ShowIntroScene", "0"}, {"bAdActive", "1"}}, 0, ""},
        {R"({"autoAdTime": 30, "x": 1.5})", true, {{"autoAdTime", "30"}, {"x", "1.5"}}, 0, ""},
        {"// comments are allowed\n{\"a\": \"1\",}", true, {{"a", "1"}}, 0, ""},
        {R"({"a": true, "b": null, "c": ["1"], "d": "2"})", true, {{"d", "2"}}, 3, "rc.json:1:7:"},
        {R"(["1"])", false, {}, 0, "rc.json:1:1:"},
        {"{\"a\": \"1\"\n \"b\": \"2\"}", false, {}, 0, "rc.json:2:"},
        {"", false, {}, 0, "rc.json"},
        {R"({"a": "1", "a": "2"})", false, {}, 0, "rc.json:1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::map<std::string, std::string> values;
        std::string error;
        std::vector<std::string> warnings;
        EXPECT_EQ(AnalyticsClient::ParseRemoteConfig(c.text, "rc.json", values, error, &warnings), c.ok) << error;
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(warnings.size(), c.warnings);
        // A failed parse is judged by its error, a successful one by its first warning if it has
        // any.
        const std::string& where = c.ok ? (warnings.empty() ? std::string() : warnings[0]) : error;
        EXPECT_NE(where.find(c.where), std::string::npos) << where;
    }
}

TEST_F(AnalyticsServicesTest, RemoteConfigurationIsReadAtStartAndOnlyAChangeIsAnUpdate) {
    AnalyticsClient& client = AnalyticsClient::Instance();
    int updates = 0;
    client.OnRemoteConfigsUpdated.AddListener([&] { ++updates; });
    EXPECT_EQ(client.GetRemoteConfigsValueAsString("bAdActive", "0"), "0") << "defaults before the first read";
    // Written before Initialize, so the first read finds the file and counts as the first update.
    Write("remote-config.json", R"({"bAdActive": "1"})");
    client.Initialize();
    ASSERT_TRUE(Until([&] { return updates == 1; }));
    EXPECT_EQ(client.GetRemoteConfigsValueAsString("bAdActive", "0"), "1");
    EXPECT_EQ(client.GetRemoteConfigsValueAsString("showAOA", "0"), "0");

    client.RefreshRemoteConfig();  // the same text: no update
    // Runs the full 100 frames on purpose, so that a wrong update would have time to arrive; the
    // result is of no interest.
    Until([] { return false; });
    EXPECT_EQ(updates, 1);
    Write("remote-config.json", R"({"bAdActive": "0", "showAOA": "1"})");
    client.RefreshRemoteConfig();
    ASSERT_TRUE(Until([&] { return updates == 2; }));
    EXPECT_EQ(client.GetRemoteConfigsValueAsString("showAOA", "0"), "1");
    // The value was "1" just before, so reading "0" afterwards shows that the old values were
    // dropped and not kept from the last good read.
    fs::remove(fs::path(dir) / "remote-config.json");
    client.RefreshRemoteConfig();
    ASSERT_TRUE(Until([&] { return updates == 3; }));
    EXPECT_EQ(client.GetRemoteConfigsValueAsString("showAOA", "0"), "0") << "a removed file gives the defaults";
}

TEST_F(AnalyticsServicesTest, AppAnalyticsDependenciesAndRecords) {
    struct Case {
        const char* name;
        std::string folder;
        DependencyStatus status;
    };
    // A plain file where a folder is expected: nothing can be created below it, which makes the
    // third case fail whatever rights the test runs with.
    Write("file", "x");
    const Case cases[] = {
        {"the data folder", dir, DependencyStatus::Available},
        {"a folder made for it", dir + "/new/deeper", DependencyStatus::Available},
        {"a folder that cannot be", dir + "/file/data", DependencyStatus::UnavailableMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDataDir(c.folder);
        std::optional<DependencyStatus> got;
        std::thread::id on;
        // The callback writes to locals of this loop turn, so the turn has to wait for it before
        // it ends.
        AppAnalytics::Instance().CheckAndFixDependenciesAsync([&](DependencyStatus s) {
            got = s;
            on = std::this_thread::get_id();
        });
        ASSERT_TRUE(Until([&] { return got.has_value(); }));
        EXPECT_EQ(*got, c.status);
        EXPECT_EQ(on, std::this_thread::get_id()) << "continued on the main thread";
    }
    // The last case left the services on the unusable folder; the records below need the real one.
    SetDataDir(dir);

    // Records wait for collection; the start-up record is written once.
    AppAnalytics& app = AppAnalytics::Instance().DefaultInstance();
    app.SetConsent({{ConsentType::AdStorage, ConsentStatus::Denied}, {ConsentType::AnalyticsStorage, ConsentStatus::Granted}});
    EXPECT_TRUE(Records("analytics.jsonl").empty());
    app.SetAnalyticsCollectionEnabled(true);
    // The repeat is deliberate: a second start-up record would make three records instead of two.
    app.SetAnalyticsCollectionEnabled(true);
    const auto records = Records("analytics.jsonl");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["kind"], "consent");
    EXPECT_EQ(records[0]["fields"]["ad_storage"], "denied");
    EXPECT_EQ(records[0]["fields"]["analytics_storage"], "granted");
    // A consent type that was not passed to SetConsent is still written, as "unset".
    EXPECT_EQ(records[0]["fields"]["ad_personalization"], "unset");
    EXPECT_EQ(records[1]["name"], "session_start");
    EXPECT_EQ(records[1]["source"], "app");
    EXPECT_EQ(records[1]["session"].get<std::string>().size(), 32u);
}

TEST_F(AnalyticsServicesTest, AttributionStartCodes) {
    std::ofstream(fs::path(dir) / "file") << "x";
    struct Case {
        const char* name;
        std::string preInit, key, folder;
        int code;
    };
    // Codes 1 to 3 separate the faults: a key of bad form, a well-formed key that differs from the
    // one given to PreInit, and a folder that cannot be written. The fourth row uses two
    // well-formed keys so that only the mismatch can fail it.
    const Case cases[] = {
        {"a good key", "skyclimb-key-01", "skyclimb-key-01", dir, 0},
        {"a key too short", "short", "short", dir, 1},
        {"a key with spaces", "a key with spaces", "a key with spaces", dir, 1},
        {"not the pre-initialised key", "skyclimb-key-01", "skyclimb-key-02", dir, 2},
        {"a folder that cannot take the file", "skyclimb-key-01", "skyclimb-key-01", dir + "/file/x", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client is shared between the cases; without the reset the key and start of one case
        // would carry over to the next.
        AttributionClient::Instance().ResetForTesting();
        SetDataDir(c.folder);
        AttributionClient& client = AttributionClient::Instance();
        AdImpressionRecord early;
        early.adId = "dropped";
        client.TrackAdImpression(early);  // before the start: ignored
        client.PreInit(c.preInit);
        std::optional<int> code;
        AttributionConfig config;
        config.onInitCompletion = [&](int v) { code = v; };
        client.Initialize(c.key, config);
        ASSERT_TRUE(Until([&] { return code.has_value(); }));
        EXPECT_EQ(*code, c.code);
        EXPECT_EQ(client.IsInitialized(), c.code == 0);
    }
    SetDataDir(dir);
    const auto records = Records("attribution.jsonl");
    // Four cases share this folder, but only the good key leaves a record; the refused starts and
    // the early impressions write nothing.
    ASSERT_EQ(records.size(), 1u) << "one start record, no impression before it";
    // The key is shortened to its first four and last four characters: "skyclimb-key-01" becomes
    // "skyc", three dots and "y-01".
    EXPECT_EQ(records[0]["fields"]["app_key"], "skyc...y-01");
}

// A crash in a child process: the report is in the folder, the process still died of
// its signal, and the next start finds, mentions and marks it.
TEST_F(AnalyticsServicesTest, AFatalSignalLeavesACrashReportForTheNextStart) {
    const std::string logFile = (fs::path(dir) / "skyclimb.log").string();
    std::ofstream(logFile) << "[info] first line\n[info] KX >> the line before the crash\n";
    // fork copies only the calling thread. The services' thread must be idle by then, or a lock it
    // held would stay locked in the child for good.
    WaitForIdle();
    for (int sig : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(CrashReporter::SignalName(sig));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Log::SetConsoleEnabled(false);
            // Installed in the child only, so the test process keeps its own signal handling.
            CrashReporter::Install(dir, "9.9.9-test", logFile);
            CrashReporter::Breadcrumb("design", "Gameplay:Milestone2:Started");
            ::raise(sig);
            _exit(0);  // not reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // True only for a process ended by a signal. A handler that wrote its report and then
        // exited normally would fail here.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
    }

    const auto reports = CrashReporter::PendingReports(dir);
    ASSERT_EQ(reports.size(), 2u);
    // A set, because the order of the reports is not part of the check.
    std::set<std::string> names;
    for (const auto& r : reports) names.insert(r.signalName);
    EXPECT_EQ(names, (std::set<std::string>{"SIGSEGV", "SIGABRT"}));
    // Either report will do: both children had the same version, breadcrumb and log file.
    std::ifstream in(reports[0].path);
    std::stringstream text;
    text << in.rdbuf();
    for (const char* part : {"version: 9.9.9-test", "backtrace:\n", "last events:\n", "design Gameplay:Milestone2:Started\n",
                             "last log lines:\n", "KX >> the line before the crash"})
        EXPECT_NE(text.str().find(part), std::string::npos) << part;
    EXPECT_EQ(reports[0].version, "9.9.9-test");

    // The capture must exist before DefaultInstance is called, since that call logs the warning
    // and marks the reports.
    LogCapture log;
    AppAnalytics& app = AppAnalytics::Instance().DefaultInstance();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Crash reporter: a crash report from an earlier run is in", true));
    EXPECT_TRUE(CrashReporter::PendingReports(dir).empty()) << "mentioned once";
    app.SetAnalyticsCollectionEnabled(true);
    size_t crashRecords = 0;
    // Each comparison adds 0 or 1, so other kinds of record are passed over. Both crashes are
    // still recorded although their reports are no longer pending.
    for (const auto& r : Records("analytics.jsonl")) crashRecords += r["kind"] == "crash";
    EXPECT_EQ(crashRecords, 2u);
}

}  // namespace
