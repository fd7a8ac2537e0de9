#pragma once
// The checks of a script, evaluated against the running game. The log, event, sound and
// toast checks count occurrences: each looks for a match written since the run started or
// since the last check of its kind that matched, and a match uses up everything up to it.
#include "engine/core/Log.h"
#include "game/automation/Script.h"
#include <cstdint>
#include <string>
#include <vector>

namespace game::automation {

class Trails {
public:
    Trails();  // counts from now
    // Takes in what the analytics facade sent since the last call; call once a frame.
    void Poll();

    // Finds a match after the last one used; on success uses it up.
    bool TakeLog(const std::string& contains);
    bool TakeEvent(const std::string& name);
    bool TakeSound(const std::string& id);
    bool TakeToast(const std::string& text);

    // The latest few entries not yet used up, for failure messages.
    std::string RecentLog() const;
    std::string RecentEvents() const;
    std::string RecentSounds() const;
    std::string RecentToasts() const;

private:
    engine::LogCapture log_;
    size_t logCursor_ = 0;
    std::vector<std::string> events_;
    size_t eventCursor_ = 0;
    std::vector<std::string> seen_;     // the facade's history as of the last Poll
    const void* facade_ = nullptr;
    uint64_t soundCursor_ = 0, toastCursor_ = 0;
};

struct CheckResult {
    bool passed = false;
    std::string actual;  // what was found, for the failure message
};

CheckResult Evaluate(const Check& check, Trails& trails);

}  // namespace game::automation
