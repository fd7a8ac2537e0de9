#pragma once
// SecureClock: "now" that a change of the device clock does not move. The wall clock is
// anchored to the boot-time clock (monotonic, counting suspend); while the device runs,
// time since the anchor is measured on the boot clock, and any jump of the wall clock
// against it (forwards or backwards, between runs or during one) goes into `Offset()`.
// Across a reboot the boot clock starts again: the wall clock minus the known offset is
// trusted then, but never earlier than the latest time already handed out.
//
// The anchor, the offset and that latest time are kept in a small JSON file (clock.json
// in the data folder by default). A missing or damaged file starts a new anchor.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace sdk::clock {

// Where the clock reads time; replaced in tests.
class TimeSources {
public:
    virtual ~TimeSources() = default;
    virtual int64_t WallMs() = 0;     // device clock, ms since 1970-01-01 UTC
    virtual int64_t BootMs() = 0;     // ms since boot, counting suspend
    virtual std::string BootId() = 0; // differs for every boot; empty when unknown
    // Seconds east of UTC of the device's time zone at a UTC moment.
    virtual int64_t ZoneOffsetSeconds(int64_t utcMs) = 0;
};

// The device's own clocks. `wallShiftMs` moves the wall clock (a device clock set wrong;
// read from device_clock.json {"shiftSeconds": N} in the data folder by the default clock).
std::unique_ptr<TimeSources> DeviceSources(int64_t wallShiftMs = 0);

class SecureClock {
public:
    using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

    // The process's clock: device sources and clock.json in the data folder.
    static SecureClock& Get();

    SecureClock(std::unique_ptr<TimeSources> sources, std::string statePath);
    ~SecureClock();

    // Replaces the sources and the state file and forgets the anchor (tests, set-up).
    void Reset(std::unique_ptr<TimeSources> sources, std::string statePath);

    // Corrected time: ms since 1970 UTC, and the local time of the device's zone.
    int64_t NowUtcMs();
    LocalTime NowLocal();
    // Device clock minus corrected time, in ms (0 while the device clock was never moved).
    int64_t Offset();
    // Writes the state file now (also done whenever the offset or anchor changes and at
    // least once a minute of handed-out time).
    void Save();

private:
    struct State;
    void Load();
    std::unique_ptr<TimeSources> sources_;
    std::string path_;
    std::unique_ptr<State> s_;
};

}  // namespace sdk::clock
