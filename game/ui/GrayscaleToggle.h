#pragma once
// GrayscaleToggle: the G key (or the "Grayscale" button) flips the grayscale effect.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace game {

class GrayscaleEffect;

class GrayscaleToggle : public engine::Behaviour {
    ENGINE_COMPONENT(GrayscaleToggle)

public:
    static inline const char* const ButtonName = "Grayscale";

    engine::Ref<GrayscaleEffect> grayscaleEffect;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;
};

}  // namespace game
