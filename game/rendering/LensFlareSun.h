#pragma once
// Keeps a flare source where the sun is seen: far along the reverse of the sun light's
// direction from the flare camera, and dims the source with the light. The weather turns
// the sun off or down for overcast skies; the flare follows the light's enabled state and
// intensity (relative to fullIntensity) through the source's intensityMultiple.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class Light;
}

namespace game {

class LensFlareCollectorBase;

class LensFlareSunAnchor : public engine::Behaviour {
    ENGINE_COMPONENT(LensFlareSunAnchor)
public:
    engine::Ref<engine::Light> sun;
    float distance = 300.0f;      // from the camera, inside its far plane
    float fullIntensity = 1.0f;   // the light's intensity at which the flare is at full strength

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnLateFrame() override;
    // Places the source and sets its strength now.
    void Follow();
    // The factor the light gives the flare: 0 with the light off, its intensity over
    // fullIntensity (at most 1) otherwise.
    float SunFactor() const;

private:
    engine::Ref<LensFlareCollectorBase> mSource;
    float mBaseMultiple = 1.0f;
};

}  // namespace game
