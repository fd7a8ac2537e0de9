#include "game/services/EventManager.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include <algorithm>

namespace game {

void EventManager::Record(std::string entry) {
    engine::Log::Info("Analytics: {}", entry);
    history_.push_back(std::move(entry));
    if (history_.size() > 256) history_.pop_front();
}

void EventManager::SendDesignEvent(const std::string& eventPrefix, const std::string& eventName) {
    Record("design:" + eventPrefix + eventName);
}

void EventManager::SendProgressionEvent(ProgressionStatus status, const std::string& progression01) {
    static const char* names[] = {"start", "complete", "fail"};
    Record(std::string("progression:") + names[static_cast<int>(status)] + ":" + progression01);
}

bool EventManager::WasSent(const std::string& entry) const {
    return std::find(history_.begin(), history_.end(), entry) != history_.end();
}

ENGINE_REGISTER_TYPE(EventManager);

}  // namespace game
