#pragma once
// PrefsSystem: commits the persisted store at the end of every frame that changed it,
// and when the application is paused or quits. Every engine gets one.
#include "engine/core/Engine.h"
#include <chrono>

namespace engine {

class PrefsSystem : public EngineSystem {
public:
    // After a failed commit, frame-end retries wait this long (pause and quit always try).
    static constexpr std::chrono::milliseconds RetryInterval{2000};

    void FrameEnd() override;
    void ApplicationPause(bool paused) override;
    void Quit() override;

private:
    std::chrono::steady_clock::time_point retryAt_{};
};

}  // namespace engine
