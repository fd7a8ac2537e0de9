/*
 * Moves its object and rescales the flare source once per late frame, working from the multiple
 * read at creation.
 */
#include "game/rendering/LensFlareSun.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Light.h"
#include "game/rendering/LensFlare.h"
#include <algorithm>

using namespace engine;

namespace game {

void LensFlareSunAnchor::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("sun", sun);
    v("distance", distance);
    v("fullIntensity", fullIntensity);
}

void LensFlareSunAnchor::OnCreate() {
    mSource.Reset(GetComponent<LensFlareCollectorBase>());
    // Kept apart so that each frame scales the starting value, not the last result: 2 at factor
    // 0.5 stays at 1 instead of halving again.
    if (LensFlareCollectorBase* s = mSource.Get()) mBaseMultiple = s->intensityMultiple;
}

float LensFlareSunAnchor::SunFactor() const {
    Light* l = sun.Get();
    if (!l || !l->IsActiveAndEnabled()) return 0.0f;
    // Written as a negation to catch NaN as well as zero and negative values before the division.
    if (!(fullIntensity > 0.0f)) return 1.0f;
    return std::clamp(l->intensity / fullIntensity, 0.0f, 1.0f);
}

void LensFlareSunAnchor::Follow() {
    Light* l = sun.Get();
    Camera* cam = LensFlare_RenderImageCallbackController::TargetCamera();
    if (l && cam) transform->SetPosition(cam->transform->Position() - l->Direction() * distance);
    // Runs even when nothing was moved; a missing light gives factor 0, so the multiple drops to
    // 0.
    if (LensFlareCollectorBase* s = mSource.Get()) s->intensityMultiple = mBaseMultiple * SunFactor();
}

void LensFlareSunAnchor::OnLateFrame() { Follow(); }

ENGINE_REGISTER_TYPE(LensFlareSunAnchor);

}  // namespace game
