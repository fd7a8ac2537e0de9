// The input system: at the start of every frame it rolls the per-frame edges and applies
// the input queued since the previous frame (SDL events and injection).
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/InputQueue.h"
#include "engine/input/Recorder.h"

namespace engine {
namespace {

class InputSystem final : public EngineSystem {
public:
    InputSystem() {
        Input::ResetAll();
        input::detail::RolledByHost() = false;
    }
    void FrameBegin() override {
        bool& rolled = input::detail::RolledByHost();
        input::detail::UpdateFrame(rolled ? 0.0f : Engine::Current().clock.unscaledDeltaTime, !rolled);
        rolled = false;
    }
    void ApplicationPause(bool paused) override {
        if (input::InputTap* tap = input::GetInputTap()) tap->ApplicationPaused(paused);
        if (paused) Input::ReleaseAll();
    }
};

[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<InputSystem>()); });
    return true;
}();

}  // namespace
}  // namespace engine
