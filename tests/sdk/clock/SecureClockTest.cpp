// The tamper-resistant clock against a device clock moved forwards and backwards, during
// a run, between runs and across a reboot; and the culture's date-time text.
#include "sdk/clock/CultureTime.h"
#include "sdk/clock/SecureClock.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

using namespace sdk::clock;

namespace {

constexpr int64_t kDay = 24 * 3600 * 1000LL;
constexpr int64_t kStart = 1798192800000LL;  // 2026-12-25 10:00:00 UTC

struct FakeDevice {
    int64_t wall = kStart, boot = 50000, zone = 3600;
    std::string bootId = "boot-a";
    void Pass(int64_t ms) {
        wall += ms;
        boot += ms;
    }
};

class Sources final : public TimeSources {
public:
    explicit Sources(FakeDevice& d) : d_(d) {}
    int64_t WallMs() override { return d_.wall; }
    int64_t BootMs() override { return d_.boot; }
    std::string BootId() override { return d_.bootId; }
    int64_t ZoneOffsetSeconds(int64_t) override { return d_.zone; }

private:
    FakeDevice& d_;
};

class SecureClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() /
                ("clock-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json"))
                   .string();
        std::remove(path.c_str());
    }
    void TearDown() override { std::remove(path.c_str()); }
    // A clock as a new run of the app makes it: it reads the state file.
    std::unique_ptr<SecureClock> Run() { return std::make_unique<SecureClock>(std::make_unique<Sources>(dev), path); }
    FakeDevice dev;
    std::string path;
};

}  // namespace

TEST_F(SecureClockTest, ADeviceClockMovedDuringARunIsCorrectedBothWays) {
    auto clock = Run();
    EXPECT_EQ(clock->NowUtcMs(), kStart);
    struct Step {
        int64_t passes, moved;  // real time passing, then the device clock moved by hand
        int64_t expectOffset;
    } steps[] = {
        {10000, 2 * kDay, 2 * kDay},  // set two days ahead
        {5000, -2 * kDay - 3600000, -3600000},  // then back, to an hour behind
        {1000, 1500, -3600000},  // a small difference is drift, not a change
    };
    int64_t elapsed = 0;
    for (const Step& s : steps) {
        dev.Pass(s.passes);
        dev.wall += s.moved;
        elapsed += s.passes;
        EXPECT_EQ(clock->NowUtcMs(), kStart + elapsed) << s.moved;
        EXPECT_EQ(clock->Offset(), s.expectOffset) << s.moved;
    }
    // Local time is the corrected time in the device's zone.
    EXPECT_EQ(clock->NowLocal().time_since_epoch().count(), kStart + elapsed + dev.zone * 1000);
}

TEST_F(SecureClockTest, BetweenRunsTheBootClockMeasuresTheTimeAway) {
    Run()->NowUtcMs();
    // The app is closed; a minute passes and the device clock is set a week ahead.
    dev.Pass(60000);
    dev.wall += 7 * kDay;
    EXPECT_EQ(Run()->NowUtcMs(), kStart + 60000);
    // And set back a week before the first run.
    dev.Pass(60000);
    dev.wall -= 14 * kDay;
    auto clock = Run();
    EXPECT_EQ(clock->NowUtcMs(), kStart + 120000);
    EXPECT_EQ(clock->Offset(), -7 * kDay);
}

TEST_F(SecureClockTest, AcrossARebootTimeNeverGoesBackAndTheKnownCorrectionStays) {
    {
        auto clock = Run();
        clock->NowUtcMs();
        dev.Pass(1000);
        dev.wall += kDay;  // moved a day ahead: offset one day
        EXPECT_EQ(clock->NowUtcMs(), kStart + 1000);
    }
    // Reboot: the boot clock starts again; three hours went by on the (still moved) wall.
    dev.bootId = "boot-b";
    dev.boot = 20000;
    dev.wall += 3 * 3600000;
    EXPECT_EQ(Run()->NowUtcMs(), kStart + 1000 + 3 * 3600000);
    // Reboot with the device clock put a month back: the latest time handed out holds.
    dev.bootId = "boot-c";
    dev.boot = 15000;
    dev.wall -= 30 * kDay;
    auto clock = Run();
    EXPECT_EQ(clock->NowUtcMs(), kStart + 1000 + 3 * 3600000);
    dev.Pass(5000);
    EXPECT_EQ(clock->NowUtcMs(), kStart + 1000 + 3 * 3600000 + 5000);
}

TEST_F(SecureClockTest, ADamagedStateFileStartsANewAnchor) {
    for (const char* content : {"", "{", "[1,2]", "{\"anchorUtcMs\": \"x\"}", "\x01\x02\xff"}) {
        std::ofstream(path, std::ios::trunc) << content;
        dev.wall += 10 * kDay;
        auto clock = Run();
        EXPECT_EQ(clock->NowUtcMs(), dev.wall) << content;
        EXPECT_EQ(clock->Offset(), 0) << content;
    }
}

// ---------------------------------------------------------------- culture text

namespace {

// A culture whose general date is day.month.year (a stand-in for a European device
// language; the machine running the tests may have no locales installed).
class DmyPut : public std::time_put<char> {
protected:
    iter_type do_put(iter_type out, std::ios_base& io, char fill, const std::tm* t, char format, char modifier) const override {
        if (format != 'x') return std::time_put<char>::do_put(out, io, fill, t, format, modifier);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t->tm_mday, t->tm_mon + 1, t->tm_year + 1900);
        for (const char* p = buf; *p; ++p) *out++ = *p;
        return out;
    }
};
class DmyGet : public std::time_get<char> {
protected:
    iter_type do_get(iter_type s, iter_type end, std::ios_base& io, std::ios_base::iostate& err, std::tm* t, char format,
                     char modifier) const override {
        if (format != 'x') return std::time_get<char>::do_get(s, end, io, err, t, format, modifier);
        int d = 0, m = 0, y = 0;
        std::string text;
        while (s != end && *s != ' ') text += *s++;
        if (std::sscanf(text.c_str(), "%2d.%2d.%4d", &d, &m, &y) != 3) {
            err |= std::ios_base::failbit;
            return s;
        }
        t->tm_mday = d;
        t->tm_mon = m - 1;
        t->tm_year = y - 1900;
        return s;
    }
};
std::locale Dmy() { return std::locale(std::locale(std::locale::classic(), new DmyPut), new DmyGet); }

LocalSeconds At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

}  // namespace

TEST(CultureTimeTest, GeneralTextRoundTripsInItsCultureAndOnlyThere) {
    const LocalSeconds t = At(2026, 12, 25, 10, 0, 0);
    const std::locale cultures[] = {std::locale::classic(), Dmy()};
    for (const std::locale& c : cultures) {
        const std::string text = FormatGeneral(t, c);
        ASSERT_TRUE(ParseGeneral(text, c)) << text;
        EXPECT_EQ(*ParseGeneral(text, c), t) << text;
    }
    EXPECT_EQ(FormatGeneral(t, std::locale::classic()), "12/25/26 10:00:00");
    EXPECT_EQ(FormatGeneral(t, Dmy()), "25.12.2026 10:00:00");
    // Text of one culture read under the other does not parse: it counts as no date.
    EXPECT_FALSE(ParseGeneral(FormatGeneral(t, Dmy()), std::locale::classic()));
    EXPECT_FALSE(ParseGeneral(FormatGeneral(t, std::locale::classic()), Dmy()));
    for (const char* bad : {"", "tomorrow", "13/45/26 10:00:00", "12/25/26", "12/25/26 25:61:00"})
        EXPECT_FALSE(ParseGeneral(bad, std::locale::classic())) << bad;
}
