// Application facilities: the URL filter and opener, memory size, quality levels, quit.
#include "support/EngineFixture.h"
#include "engine/application/Application.h"
#include "engine/core/Log.h"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Checks the process-wide Application settings: which addresses may be opened and how they reach
// the opener, how memory size is read, how quality levels are clamped and how a quit spreads.
// Those settings are static, so the fixture resets them before and after each test, and a value
// set in one test can't leak into the next. The opener tests start real programs, and the one that
// expects output polls for a file written by the child process.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { Application::ResetSettings(); }
    void TearDown() override {
        Application::ResetSettings();
        // Listeners outlive the test body unless they are removed here; the quality test registers
        // a lambda that refers to a local vector, which is gone by now.
        Application::OnQualityChanged.Clear();
        Application::OnLowMemory.Clear();
    }
};

// Waits for a file the opener writes (it runs as its own process).
std::string WaitForFile(const std::string& path) {
    // Gives up after 400 waits of 5 ms, about two seconds. On a timeout the stream fails to open
    // and the result is an empty string, so the caller's comparison fails instead of hanging.
    for (int i = 0; i < 400 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST_F(ApplicationTest, UrlFilter) {
    struct Case {
        std::string url;
        bool ok;
    };
    const std::string host = "https://example.com/";
    // The two padded addresses probe the length limit: exactly MaxURLLength characters pass, one
    // more is refused. The NUL case passes an explicit length of 21, the 20 visible characters
    // plus the NUL; without it the string would end before the NUL and be a valid address.
    const std::vector<Case> cases{
        {"https://example.com", true},
        {"https://www.example.com/privacy-policy.html", true},
        {"https://example.com:8443/a_b-c~d/e.f?x=1&y=%2F;z=(2)*+,!#top", true},
        {"HTTPS://Example.COM/Path", true},
        {host + std::string(Application::MaxURLLength - host.size(), 'a'), true},
        {host + std::string(Application::MaxURLLength - host.size() + 1, 'a'), false},
        {"", false},
        {"http://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"example.com", false},
        {"https:example.com", false},
        {" https://example.com", false},
        {"-https://example.com", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://exa mple.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\tx", false},
        {"https://example.com/\n--help", false},
        {std::string("https://example.com/\0x", 21), false},
        {"https://example.com/\x7f", false},
        {"https://example.com/caf\xC3\xA9", false},
        {"https://user:pw@example.com/", false},
        {"https://example.com@evil.test/", false},
        {"https://exa_mple.com", false},
        {"https://.example.com", false},
        {"https://example..com", false},
        {"https://example.com:", false},
        {"https://example.com:0", false},
        {"https://example.com:65536", false},
        {"https://example.com:80a", false},
        {"https://example.com/$(reboot)", false},
        {"https://example.com/`id`", false},
        {"https://example.com/'quoted'", false},
        {"https://example.com/\"q\"", false},
        {"https://example.com/a\\b", false},
        {"https://example.com/<script>", false},
        {"https://example.com/a|b", false},
        {"https://example.com/%zz", false},
        {"https://example.com/%4", false},
        {"https://example.com/%", false},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a non-empty reason must come from this very call.
        std::string reason;
        EXPECT_EQ(Application::IsOpenableURL(c.url, &reason), c.ok) << "\"" << c.url << "\" " << reason;
        if (!c.ok) {
            EXPECT_FALSE(reason.empty()) << c.url;
        }
    }
}

TEST_F(ApplicationTest, OpenUrlPassesTheAddressAsOneArgument) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/skyclimb-opener-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string out = std::string(tmpl) + "/url";
    // $1 is the URL; a shell would have split it at ';' and '&' and run "(2)".
    Application::SetURLOpener({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out});
    // The argument after the script becomes $0, here the output path, and the address appended by
    // OpenURL becomes $1. The script writes to a .tmp name and then renames it, so WaitForFile,
    // which looks only for existence, can't read a half-written address.
    const std::string url = "https://example.com/a;b&c=(2)#frag";
    LogCapture log;
    EXPECT_TRUE(Application::OpenURL(url));
    EXPECT_EQ(WaitForFile(out), url);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Application: opening " + url + " with /bin/sh"));
    fs::remove_all(tmpl);
}

TEST_F(ApplicationTest, RefusedOrUnstartableOpenerLogsAWarning) {
    Application::SetURLOpener({"/bin/true"});
    LogCapture log;
    EXPECT_FALSE(Application::OpenURL("http://example.com/\x01"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Application: refused to open \"http://example.com/\\x01\": space or control character at position 19"));

    log.Clear();
    Application::SetURLOpener({"/nonexistent/opener"});
    EXPECT_FALSE(Application::OpenURL("https://example.com"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Application: cannot open https://example.com: starting /nonexistent/opener failed", true));
}

TEST_F(ApplicationTest, MemTotalParsing) {
    struct Case {
        const char* text;
        std::optional<int> mb;
    };
    // Kilobytes are divided by 1024 and rounded down: 16318708 / 1024 is 15936.2, giving 15936. A
    // result too large for int is held at INT_MAX. Note that 1023 kB yields a real 0, while 0 kB
    // yields no value.
    const std::vector<Case> cases{
        {"MemTotal:       16318708 kB\nMemFree: 1 kB\n", 15936},
        {"MemFree:  1 kB\nMemTotal:\t3686400 kB", 3600},  // not the first line, tab, no newline
        {"MemTotal: 1023 kB\n", 0},                        // under 1 MB rounds down
        {"MemTotal: 99999999999999 kB\n", INT_MAX},
        {"MemTotal: 0 kB\n", std::nullopt},
        {"MemTotal: 1000\n", std::nullopt},      // no unit
        {"MemTotal: 1000 MB\n", std::nullopt},   // not the kernel's unit
        {"MemTotal: lots kB\n", std::nullopt},
        {"MemTotal: -5 kB\n", std::nullopt},
        {"SwapTotal: 1000 kB\n", std::nullopt},  // no MemTotal line
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Application::ParseMemTotalMB(c.text), c.mb) << c.text;
}

TEST_F(ApplicationTest, SystemMemoryFromTheFileOrTheOverride) {
    EXPECT_EQ(Application::ReadMemTotalMB(SKYCLIMB_TEST_DATA "/application/meminfo"), 3600);
    EXPECT_EQ(Application::ReadMemTotalMB(SKYCLIMB_TEST_DATA "/application/no-such-file"), std::nullopt);

    // The real size depends on the machine, so it is only required to be positive and is kept to
    // compare with later.
    int real = Application::SystemMemorySizeMB();
    EXPECT_GT(real, 0);
    Application::SetSystemMemorySizeMB(1100);
    EXPECT_EQ(Application::SystemMemorySizeMB(), 1100);
    // A negative size removes the override, and the machine's own figure comes back.
    Application::SetSystemMemorySizeMB(-1);
    EXPECT_EQ(Application::SystemMemorySizeMB(), real);
}

TEST_F(ApplicationTest, QualityLevelIsClampedAndChangesAreAnnounced) {
    ASSERT_EQ(Application::QualityNames().size(), 6u);
    EXPECT_EQ(Application::QualityName(0), "Very Low");
    EXPECT_EQ(Application::QualityName(2), "Medium");
    EXPECT_EQ(Application::QualityName(6), "");
    EXPECT_EQ(Application::QualityName(-1), "");
    EXPECT_EQ(Application::QualityLevel(), Application::DefaultQualityLevel);

    std::vector<int> heard;
    Application::OnQualityChanged.AddListener([&](int level) { heard.push_back(level); });
    struct Case {
        int set, level;
    };
    // Valid levels run from 0 to 5. Clamping comes before the comparison with the current level:
    // -3 becomes 0 while 0 is already set, so nothing is announced, and 99 becomes 5, which makes
    // the following 5 silent too.
    for (Case c : {Case{0, 0}, Case{-3, 0}, Case{99, 5}, Case{5, 5}, Case{4, 4}, Case{INT_MIN, 0}}) {
        Application::SetQualityLevel(c.set);
        EXPECT_EQ(Application::QualityLevel(), c.level) << c.set;
    }
    EXPECT_EQ(heard, (std::vector<int>{0, 5, 4, 0}));  // only real changes
}

namespace {
class QuitCounter : public EngineSystem {
public:
    // Points to a counter held by the test, since the engine takes ownership of the system itself.
    int* count;
    explicit QuitCounter(int* c) : count(c) {}
    void Quit() override { ++*count; }
};
}  // namespace

TEST_F(ApplicationTest, QuitTellsTheEngineOnce) {
    Application::Quit();  // no engine: only the flag
    EXPECT_TRUE(Application::IsQuitRequested());
    // Clears the flag left by the first call, so that the calls below start from an unrequested
    // quit.
    Application::ResetSettings();

    Engine e;
    int quits = 0;
    e.AddSystem(std::make_unique<QuitCounter>(&quits));
    EXPECT_FALSE(Application::IsQuitRequested());
    Application::Quit();
    // A repeated request must not reach the systems again; the count below stays at 1.
    Application::Quit();
    EXPECT_TRUE(Application::IsQuitRequested());
    EXPECT_EQ(quits, 1);
}
