/*
 * Hands out a time that follows the boot clock between readings, so that moving the device clock
 * changes a stored offset and not the result. NowUtcMs does the work: it loads the saved state
 * when needed, reads wall clock, boot clock and boot id together, picks one of three cases (no
 * anchor, same boot, new boot) and saves when something worth keeping has changed. NowLocal and
 * Offset both go through it. Reset drops the loaded state, so the next reading loads from the new
 * path.
 */
#include "sdk/clock/SecureClock.h"
#include "engine/application/Paths.h"
#include "engine/core/Log.h"
#include <nlohmann/json.hpp>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <time.h>

namespace sdk::clock {

namespace {

// A wall clock that differs from the boot clock by more than this has been moved.
constexpr int64_t kToleranceMs = 2000;
// Handed-out time is written back at least this often.
constexpr int64_t kSaveEveryMs = 60000;

class Device final : public TimeSources {
public:
    explicit Device(int64_t shift) : shift_(shift) {}
    int64_t WallMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + shift_;
    }
    int64_t BootMs() override {
        timespec ts{};
        // The fallback stands still during suspend on Linux, so time asleep would then look like a
        // jump of the wall clock.
        if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    std::string BootId() override {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string id;
        // An unreadable file leaves the id empty, which NowUtcMs takes as unknown, not as a new
        // boot.
        std::getline(in, id);
        return id;
    }
    int64_t ZoneOffsetSeconds(int64_t utcMs) override {
        std::time_t t = static_cast<std::time_t>(utcMs / 1000);
        std::tm tm{};
        if (!localtime_r(&t, &tm)) return 0;
        return tm.tm_gmtoff;
    }

private:
    int64_t shift_;
};

int64_t ShiftFromDataFolder() {
    const std::string file = engine::Paths::DataFile("device_clock.json");
    if (file.empty()) return 0;
    std::ifstream in(file);
    // Without exceptions, a missing or damaged file parses to a discarded value, which is not an
    // object, so the shift is 0.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("shiftSeconds") || !j["shiftSeconds"].is_number()) return 0;
    const double s = j["shiftSeconds"].get<double>();
    // The bound keeps the conversion below within int64_t: 1e10 s is 1e13 ms.
    if (!(s > -1e10 && s < 1e10)) return 0;
    engine::Log::Info(fmt::format("KX >> Device clock set {} s off (device_clock.json)", s));
    return static_cast<int64_t>(s * 1000);
}

}  // namespace

std::unique_ptr<TimeSources> DeviceSources(int64_t wallShiftMs) { return std::make_unique<Device>(wallShiftMs); }

struct SecureClock::State {
    bool loaded = false;
    bool hasAnchor = false;
    int64_t anchorUtcMs = 0, anchorBootMs = 0;
    std::string bootId;
    int64_t offsetMs = 0;
    int64_t latestUtcMs = 0, savedLatestUtcMs = 0;
};

SecureClock& SecureClock::Get() {
    static SecureClock clock(nullptr, "");
    static bool made = false;
    if (!made) {
        made = true;
        const std::string dir = engine::Paths::DataDir();
        clock.Reset(DeviceSources(ShiftFromDataFolder()), dir.empty() ? "" : dir + "/clock.json");
    }
    return clock;
}

SecureClock::SecureClock(std::unique_ptr<TimeSources> sources, std::string statePath)
    : sources_(std::move(sources)), path_(std::move(statePath)), s_(std::make_unique<State>()) {}

SecureClock::~SecureClock() = default;

void SecureClock::Reset(std::unique_ptr<TimeSources> sources, std::string statePath) {
    sources_ = std::move(sources);
    path_ = std::move(statePath);
    *s_ = State{};
}

void SecureClock::Load() {
    s_->loaded = true;
    if (path_.empty()) return;
    std::ifstream in(path_);
    if (!in) return;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    auto num = [&](const char* k, int64_t& out) {
        if (!j.contains(k) || !j[k].is_number_integer()) return false;
        out = j[k].get<int64_t>();
        return true;
    };
    // Filled aside and copied once every field has been read, so a damaged file leaves the current
    // state untouched.
    State s;
    s.loaded = true;
    if (!j.is_object() || !num("anchorUtcMs", s.anchorUtcMs) || !num("anchorBootMs", s.anchorBootMs) ||
        !num("offsetMs", s.offsetMs) || !num("latestUtcMs", s.latestUtcMs) || !j.contains("bootId") ||
        !j["bootId"].is_string()) {
        engine::Log::Warning("KX >> clock.json unreadable: the clock starts a new anchor");
        return;
    }
    s.bootId = j["bootId"].get<std::string>();
    s.hasAnchor = true;
    s.savedLatestUtcMs = s.latestUtcMs;
    *s_ = s;
}

void SecureClock::Save() {
    if (path_.empty() || !s_->hasAnchor) return;
    nlohmann::json j{{"anchorUtcMs", s_->anchorUtcMs}, {"anchorBootMs", s_->anchorBootMs}, {"bootId", s_->bootId},
                     {"offsetMs", s_->offsetMs}, {"latestUtcMs", s_->latestUtcMs}};
    const std::string tmp = path_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return;
        out << j.dump();
        if (!out) return;
    }
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) return;
    // Reached after a successful rename only, so a failed write leaves the gap that makes NowUtcMs
    // try again.
    s_->savedLatestUtcMs = s_->latestUtcMs;
}

int64_t SecureClock::NowUtcMs() {
    if (!sources_) sources_ = DeviceSources();
    if (!s_->loaded) Load();
    State& s = *s_;
    const int64_t wall = sources_->WallMs();
    const int64_t boot = sources_->BootMs();
    const std::string id = sources_->BootId();
    bool changed = false;
    int64_t trusted = wall;
    auto anchor = [&](int64_t t) {
        s.hasAnchor = true;
        s.anchorUtcMs = t;
        s.anchorBootMs = boot;
        s.bootId = id;
        changed = true;
    };
    // A boot clock below its anchored value means a restart. When either id is unknown, that
    // comparison alone decides.
    const bool sameBoot = s.hasAnchor && boot >= s.anchorBootMs && (id.empty() || s.bootId.empty() || id == s.bootId);
    if (!s.hasAnchor) {
        s.offsetMs = 0;
        anchor(wall);
    } else if (sameBoot) {
        // With an anchor of 1000000 taken at boot 5000, boot 8000 gives 1003000, whatever the wall
        // clock says.
        trusted = s.anchorUtcMs + (boot - s.anchorBootMs);
        const int64_t seen = wall - trusted;
        // Measured against the known offset, so one jump is logged once. A wall clock of 4603000
        // makes seen 3600000 against an offset of 0; that becomes the offset and the result stays
        // 1003000. Drift up to 2000 ms is left alone.
        if (seen - s.offsetMs > kToleranceMs || s.offsetMs - seen > kToleranceMs) {
            engine::Log::Warning(fmt::format("KX >> Device clock moved by {} s; corrected", std::llround((seen - s.offsetMs) / 1000.0)));
            s.offsetMs = seen;
            changed = true;
        }
    } else {
        // A new boot: the time in between is unknown. Keep the known correction, and
        // never go back before what was already handed out.
        trusted = wall - s.offsetMs;
        // Wall 10000000 with offset 3600000 gives 6400000. If 7000000 was already handed out, that
        // is used and the offset becomes 3000000.
        if (trusted < s.latestUtcMs) {
            engine::Log::Warning("KX >> Device clock is behind the last known time; corrected");
            trusted = s.latestUtcMs;
            s.offsetMs = wall - trusted;
        }
        anchor(trusted);
    }
    if (trusted < s.latestUtcMs) trusted = s.latestUtcMs;
    s.latestUtcMs = trusted;
    if (changed || s.latestUtcMs - s.savedLatestUtcMs >= kSaveEveryMs) Save();
    return trusted;
}

SecureClock::LocalTime SecureClock::NowLocal() {
    const int64_t utc = NowUtcMs();
    const int64_t local = utc + sources_->ZoneOffsetSeconds(utc) * 1000;
    return LocalTime(std::chrono::milliseconds(local));
}

int64_t SecureClock::Offset() {
    // Takes a fresh reading so that a jump since the last call is counted; this may write the
    // state file.
    NowUtcMs();
    return s_->offsetMs;
}

}  // namespace sdk::clock
