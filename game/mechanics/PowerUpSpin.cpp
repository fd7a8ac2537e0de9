/*
 * Advances a rotation and a sine-wave height each frame from the elapsed time.
 */
#include "game/mechanics/PowerUpSpin.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include <cmath>

using namespace engine;

namespace game {

void PowerUpSpin::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("degreesPerSecond", degreesPerSecond);
    v("bobHeight", bobHeight);
    v("bobPeriod", bobPeriod);
}

// The bob is measured from this height, so moving the model vertically later is overwritten.
void PowerUpSpin::OnStart() { baseY_ = transform->LocalPosition().y; }

void PowerUpSpin::OnFrame() {
    const float dt = Time::DeltaTime();
    time_ += dt;
    transform->SetLocalRotation(transform->LocalRotation() * math::Euler(0, degreesPerSecond * dt, 0));
    Vector3 p = transform->LocalPosition();
    // With period 2 and height 0.12, the peak comes at 0.5 s, 0.12 above baseY_.
    if (bobPeriod > 0) p.y = baseY_ + bobHeight * std::sin(time_ * (2.0f * math::Pi) / bobPeriod);
    transform->SetLocalPosition(p);
}

ENGINE_REGISTER_TYPE(PowerUpSpin);

}  // namespace game
