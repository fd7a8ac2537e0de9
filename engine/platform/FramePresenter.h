#pragma once
// FramePresenter: the engine system that ends each drawn frame after every other system
// has rendered: it hands the renderer this frame's UI draw list (the UI system builds it
// in its own render step, which runs before this one) and lets it draw the overlay and
// present.
#include "engine/core/Engine.h"

namespace engine {

class FramePresenter final : public EngineSystem {
public:
    explicit FramePresenter(Engine& engine);
    void Render() override;
};

}  // namespace engine
