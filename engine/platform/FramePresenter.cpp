#include "engine/platform/FramePresenter.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UiDrawList.h"

namespace engine {

namespace {
// Registered after the render and UI modules' systems (this module links both, so their
// factories are registered first), so Render here runs after theirs.
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<FramePresenter>(e)); });
    return true;
}();
}  // namespace

FramePresenter::FramePresenter(Engine& engine) {
    if (auto* rs = engine.GetSystem<RenderSystem>()) {
        rs->SetDeferredFinish(true);
        rs->SetOverlayProvider([] { return &ui::CurrentDrawList(); });
    }
}

void FramePresenter::Render() {
    if (RenderSystem* rs = RenderSystem::Current()) rs->FinishFrame();
}

}  // namespace engine
