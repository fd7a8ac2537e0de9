#include "game/mechanics/PlayerPipeRaycast.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/gameplay/character/ObjectDamage.h"
#include "game/mechanics/FireTrigger.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/character/ThirdPersonController.h"

using namespace engine;

namespace game {

void PlayerPipeRaycast::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("rayDistance", rayDistance);
    v("pipeLayer", pipeLayer);
}

// The ray starts a little above the feet: from exactly the height of the surface stood on,
// it would start inside that surface and miss it.
bool PlayerPipeRaycast::Probe(RaycastHit& hit) {
    constexpr float kLift = 0.1f;
    return Physics::Raycast(transform->Position() + Vector3(0, kLift, 0), Vector3(0, -1, 0), hit, rayDistance + kLift,
                            pipeLayer);
}

bool PlayerPipeRaycast::CheckForFirstTime() {
    RaycastHit hit;
    return Probe(hit);
}

void PlayerPipeRaycast::OnEnable() { Subscribe(); }

void PlayerPipeRaycast::OnStart() {
    if (!spawnChecked_) {
        spawnChecked_ = true;
        GameController* gc = GameController::Instance();
        if (!CheckForFirstTime() && gc) gc->SpawnFromCurrentMilestone();
    }
    Subscribe();
}

// Unsubscribed whenever disabled, so a stripped body's probe is never called again.
void PlayerPipeRaycast::OnDisable() { Unsubscribe(); }

void PlayerPipeRaycast::Subscribe() {
    if (subscribedTo_) return;
    GameController* gc = GameController::Instance();
    if (!gc) return;
    gc->CanStopDetection.Add(this, &PlayerPipeRaycast::CanUpdateWork);
    subscribedTo_ = gc;
}

void PlayerPipeRaycast::Unsubscribe() {
    if (GameController* gc = subscribedTo_.Get()) gc->CanStopDetection.Remove(this, &PlayerPipeRaycast::CanUpdateWork);
    subscribedTo_.Reset();
}

void PlayerPipeRaycast::OnFrame() {
    if (!isUpdateStops) CheckPipe();
}

void PlayerPipeRaycast::CheckPipe() {
    RaycastHit hit;
    if (Probe(hit)) {
        isOnPipe = true;
        // Only where the character stands, alive, somewhere safe: a revive bought after a fall
        // would otherwise put the player back at the bottom of the climb, where the fall ended
        // (the ray meets a lower piece just before the landing), in the air where a platform
        // was, or in the steam or under the hammer that killed it, to die again at once.
        if (Standing() && !AtGroundLevel(hit.point) && SafeToComeBackTo(hit.collider.Get()))
            lastPipePosition = transform->Position();
    } else {
        isOnPipe = false;
    }
}

bool PlayerPipeRaycast::Standing() {
    // Looked up once: this runs every frame.
    if (!controllerLooked_) {
        controller_ = GetComponent<ThirdPersonController>();
        controllerLooked_ = true;
    }
    const ThirdPersonController* cc = controller_.Get();
    return !cc || (cc->isGrounded() && !cc->isDead());
}

bool PlayerPipeRaycast::AtGroundLevel(const Vector3& point) {
    GameController* gc = GameController::Instance();
    Transform* ground = gc ? gc->GroundHeight.Get() : nullptr;
    return ground && point.y <= ground->Position().y + kGroundBand;
}

bool PlayerPipeRaycast::SafeToComeBackTo(Collider* piece) {
    if (!piece) return false;
    if (piece == judged_.Get()) return judgedSafe_;
    judged_ = piece;
    judgedSafe_ = !piece->AttachedRigidbody() && !HazardOn(piece->GetBounds());
    return judgedSafe_;
}

// A hazard's own object: the one right below the scene root that groups the hazards (or the
// root itself), whatever part of it does the damage.
Transform* PlayerPipeRaycast::HazardRoot(Transform* t) {
    while (t->Parent() && t->Parent()->Parent()) t = t->Parent();
    return t;
}

// A hazard stands on a piece when its own object is over the piece's footprint, from the
// piece's bottom to kHazardRise above its top: the course sets each trap on the top of its
// walk (and a falling block on the top of its wall), whatever swings or hangs above.
bool PlayerPipeRaycast::HazardOn(const Bounds& piece) {
    constexpr float kMargin = 0.1f, kHazardRise = 1.0f;
    if (!hazardsFound_) {
        // The hazards are the scene's own and stay for its lifetime; they are looked up once,
        // at the first piece judged.
        hazardsFound_ = true;
        Engine& e = Engine::Current();
        for (ObjectDamage* d : e.FindObjectsOfType<ObjectDamage>(true)) hazards_.emplace_back(HazardRoot(d->transform));
        for (FireTrigger* f : e.FindObjectsOfType<FireTrigger>(true)) hazards_.emplace_back(HazardRoot(f->transform));
    }
    Bounds reach;
    reach.SetMinMax(piece.Min() - Vector3(kMargin, 0, kMargin), piece.Max() + Vector3(kMargin, kHazardRise, kMargin));
    for (const Ref<Transform>& h : hazards_)
        if (const Transform* t = h.Get(); t && reach.Contains(t->Position())) return true;
    return false;
}

ENGINE_REGISTER_TYPE(PlayerPipeRaycast)
    .Method("CheckPipe", &PlayerPipeRaycast::CheckPipe);

}  // namespace game
