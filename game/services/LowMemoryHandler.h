#pragma once
// LowMemoryHandler: classifies the device once at start by its memory (below 3600 MB it
// is low-end: the lowest quality, no banner, no weather effects), answers to the
// operating system's low-memory warnings by lowering the quality and freeing memory, and
// tells the automatic interstitial whether memory is short right now.
//
// Warnings come through the application's low-memory event: from the platform, from
// automation, and from the kernel's memory pressure (/proc/pressure/memory, where it
// exists), which this handler watches itself.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <optional>
#include <string>
#include <string_view>

namespace game {

class LowMemoryHandler : public engine::Behaviour {
    ENGINE_COMPONENT(LowMemoryHandler)

public:
    static constexpr int LowEndMemoryMB = 3600;  // below: a low-end device
    static constexpr int ShortMemoryMB = 1100;   // at or below: memory is always short
    static constexpr float WarningWindow = 10.0f;  // seconds a warning counts as recent

    // Memory pressure: a warning when the share of time some task waited for memory over
    // the last 10 s reaches WarnPressure percent; again only once it has fallen below
    // RearmPressure. Checked every PressureCheckSeconds of real time.
    static constexpr float WarnPressure = 10.0f;
    static constexpr float RearmPressure = 5.0f;
    static constexpr float PressureCheckSeconds = 2.0f;

    static inline engine::Ref<LowMemoryHandler> instance;
    bool recentLowMemory = false;
    bool isLowEndDevice = false;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

    static bool IsLowMemory();
    void OnLowMemory();
    void DisableBackFillMediator();
    // Clears recentLowMemory (a timed call, WarningWindow after the last warning).
    void ResetRecentLowMemory();

    // "some avg10=" of a /proc/pressure/memory text, in percent.
    static std::optional<float> ParseMemoryPressure(std::string_view text);
    // The pressure file watched (tests point it elsewhere); empty: none.
    static void SetPressureFile(const std::string& path);

private:
    engine::Routine ClearMemory();
    void CheckPressure();
    uint64_t lowMemoryToken_ = 0;
    double nextPressureCheck_ = 0;
    bool pressureHigh_ = false;
};

}  // namespace game
