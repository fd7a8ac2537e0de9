/*
 * Works out a ladder's end points, exit points and facing on each call from optional marker
 * transforms, with the object's own transform and collider bounds as fallback. Nothing is cached,
 * so a ladder that moves needs no refresh.
 */
#include "game/gameplay/character/Ladder.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"

namespace game {

using namespace engine;

void Ladder::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("bottom", bottom);
    v("top", top);
    v("topExit", topExit);
    v("climbSpeed", climbSpeed);
    v("canEnterFromTop", canEnterFromTop);
}

Vector3 Ladder::BottomPoint() const {
    if (bottom) return bottom->Position();
    Vector3 p = transform->Position();
    if (auto* c = gameObject->GetComponent<Collider>()) p.y = c->GetBounds().Min().y;
    return p;
}

Vector3 Ladder::TopPoint() const {
    if (top) return top->Position();
    // Keeps the bottom's x and z, so without a `top` marker the line is vertical. With no collider
    // either, both ends coincide and Length() is 0.
    Vector3 p = BottomPoint();
    if (auto* c = gameObject->GetComponent<Collider>()) p.y = c->GetBounds().Max().y;
    return p;
}

Vector3 Ladder::Facing() const {
    Vector3 f = bottom ? bottom->Forward() : transform->Forward();
    f.y = 0;
    return math::Normalized(f);
}

Vector3 Ladder::TopExitPoint() const {
    if (topExit) return topExit->Position();
    return TopPoint() + Facing() * 0.6f;
}

Vector3 Ladder::BottomExitPoint() const { return BottomPoint() - Facing() * 0.35f; }

Quaternion Ladder::ClimbRotation() const { return math::LookRotation(Facing()); }

ENGINE_REGISTER_TYPE(Ladder);

}  // namespace game
