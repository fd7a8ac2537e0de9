#include "engine/prefs/PrefsSystem.h"
#include "engine/prefs/Prefs.h"

namespace engine {

namespace {
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<PrefsSystem>()); });
    return true;
}();
}  // namespace

void PrefsSystem::FrameEnd() {
    if (!Prefs::HasPendingWrites()) return;
    auto now = std::chrono::steady_clock::now();
    // A store that cannot be written (read-only, disk full, locked) is not hammered every frame.
    if (Prefs::LastSaveFailed() && now < retryAt_) return;
    Prefs::Save();
    if (Prefs::LastSaveFailed()) retryAt_ = now + RetryInterval;
}

void PrefsSystem::ApplicationPause(bool paused) {
    if (paused) Prefs::Save();
}

void PrefsSystem::Quit() { Prefs::Save(); }

}  // namespace engine
