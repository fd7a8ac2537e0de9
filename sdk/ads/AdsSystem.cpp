// The client's engine system: at the start of every frame it publishes the engine's real
// time to the worker and runs the work posted to the main thread; when the engine goes,
// the client forgets everything of it.
#include "engine/core/Engine.h"
#include "sdk/ads/MobileAds.h"
#include <memory>

namespace sdk::ads {

namespace {

class AdsSystem final : public engine::EngineSystem {
public:
    explicit AdsSystem(engine::Engine& e) : engine_(e) {}
    ~AdsSystem() override { MobileAds::Reset(); }
    void FrameBegin() override { MobileAds::Pump(engine_.clock.unscaledTime); }

private:
    engine::Engine& engine_;
};

[[maybe_unused]] const bool registered = [] {
    engine::Engine::RegisterSystemFactory([](engine::Engine& e) { e.AddSystem(std::make_unique<AdsSystem>(e)); });
    return true;
}();

}  // namespace

}  // namespace sdk::ads
