/*
 * Projects a world point to the screen and moves this object's rectangle there, on enabling and
 * again late in each frame.
 */
#include "game/mechanics/PowerUpRing.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

using namespace engine;

namespace game {

void PowerUpRing::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("target", target);
    v("offset", offset);
}

void PowerUpRing::Place() {
    auto* rect = GetComponent<ui::RectTransform>();
    Camera* cam = Camera::Main();
    if (!rect || !cam || !target) return;
    const Vector3 s = cam->WorldToScreenPoint(target->Position() + offset);
    // Canvas units from the screen's bottom-left corner, the rectangle anchored there.
    float scale = 1.0f;
    // The nearest canvas up the hierarchy gives the scale; with none found it stays 1.
    for (Transform* t = transform->Parent(); t; t = t->Parent())
        if (auto* canvas = t->gameObject->GetComponent<ui::Canvas>()) {
            scale = canvas->CurrentScale();
            break;
        }
    if (scale <= 0) scale = 1.0f;
    rect->anchorMin = rect->anchorMax = Vector2(0.0f, 0.0f);
    const bool front = s.z > 0;
    // Screen pixels become canvas units: at scale 2, pixel 800 lands at 400. Behind the camera the
    // element is parked far off screen, not deactivated, so its late update keeps running.
    rect->SetAnchoredPosition(front ? Vector2(s.x / scale, s.y / scale) : Vector2(-10000.0f, -10000.0f));
}

ENGINE_REGISTER_TYPE(PowerUpRing);

}  // namespace game
