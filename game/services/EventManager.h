#pragma once
// EventManager: the analytics facade every part of the game sends its events through.
// Events go to the log and to a short history that automation can check.
#include "game/core/GenericSingleton.h"
#include <deque>
#include <string>

namespace game {

enum class ProgressionStatus { Start, Complete, Fail };

class EventManager : public GenericSingleton<EventManager> {
    ENGINE_COMPONENT(EventManager)

public:
    void SendDesignEvent(const std::string& eventPrefix, const std::string& eventName);
    void SendProgressionEvent(ProgressionStatus status, const std::string& progression01);

    // The most recent events, oldest first, as "design:<id>" or "progression:<status>:<name>".
    const std::deque<std::string>& History() const { return history_; }
    bool WasSent(const std::string& entry) const;

private:
    void Record(std::string entry);
    std::deque<std::string> history_;
};

}  // namespace game
