/*
 * Passes a damage record to the HealthController of whatever touches this object. The callback
 * matching collisionMethod filters the contact, picks the object to hit and calls ApplyDamage.
 * With continuous damage the trigger callbacks only maintain `targets`, and OnFrame hits
 * everything listed each time one shared countdown runs out. Particle hits use a separate time
 * stamp instead.
 */
#include "game/gameplay/character/ObjectDamage.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "game/gameplay/character/HealthController.h"
#include <algorithm>

namespace game {

using namespace engine;

void ObjectDamage::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("damage", damage);
    v("tags", tags);
    v("layerToCollide", layerToCollide);
    v("continuousDamage", continuousDamage);
    v("damageFrequency", damageFrequency);
    v("collisionMethod", collisionMethod);
    v("overrideDamageSender", overrideDamageSender);
    v("particleCollisionTime", particleCollisionTime);
}

bool ObjectDamage::PassesFilters(const GameObject* other) const {
    if (!other) return false;
    const int layer = other->Layer();
    // The range test keeps the shift defined. A mask of 4 accepts layer 2.
    if (layer >= 0 && layer < 32 && ((static_cast<unsigned>(layerToCollide) >> layer) & 1u)) return true;
    // A non-empty mask decides alone: an object on another layer is refused even if its tag is
    // listed.
    if (layerToCollide != 0) return false;
    return tags.empty() || std::find(tags.begin(), tags.end(), other->tag) != tags.end();
}

namespace {
// The health of what was touched: on its object or above it, else on its body's object.
HealthController* HealthOf(GameObject* target, Collider* via) {
    if (!target) return nullptr;
    if (auto* h = target->GetComponentInParent<HealthController>()) return h;
    // Covers a collider whose own parents carry no health while the body it is attached to does.
    if (via)
        if (Rigidbody* rb = via->AttachedRigidbody()) return rb->gameObject->GetComponent<HealthController>();
    return nullptr;
}
}  // namespace

void ObjectDamage::ApplyDamage(GameObject* target, const Vector3& hitPoint) {
    if (!target || !enabled()) return;
    damage.hitReaction = true;
    damage.sender = overrideDamageSender ? overrideDamageSender.Get() : transform;
    damage.receiver = target->transform;
    damage.hitPosition = hitPoint;
    // The record has been filled in by now, so sender, receiver and hit position are current even
    // when no damage is dealt.
    if (damage.damageValue <= 0) return;
    if (HealthController* h = HealthOf(target, nullptr)) {
        // The receiver works on a snapshot, so changes to `damage` during the hit do not reach it.
        const Damage copy = damage;
        h->TakeDamage(copy);
    }
}

void ObjectDamage::OnTriggerEnter(Collider* other) {
    if (!enabled() || !other || collisionMethod != DamageCollisionMethod::OnTriggerEnter) return;
    if (!PassesFilters(other->gameObject)) return;
    if (!continuousDamage) {
        GameObject* target = other->gameObject;
        // ApplyDamage searches without a collider and so cannot find the body by itself; the
        // target is switched to the body's object here when nothing at or above the collider has
        // health.
        if (!HealthOf(target, other))
            if (Rigidbody* rb = other->AttachedRigidbody()) target = rb->gameObject;
        ApplyDamage(target, transform->Position());
        return;
    }
    // A collider is listed once, so a repeated enter does not double its damage.
    for (const auto& t : targets)
        if (t.Get() == other) return;
    targets.emplace_back(other);
}

void ObjectDamage::OnTriggerExit(Collider* other) {
    if (!continuousDamage) return;
    // Also drops references whose collider is gone. Neither this nor the check above looks at
    // enabled(), so the list stays correct while the component is off.
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [other](const Ref<Collider>& t) { return !t || t.Get() == other; }),
                  targets.end());
}

void ObjectDamage::OnFrame() {
    if (!continuousDamage || targets.empty()) return;
    // The countdown is shared by all targets and stands still while the list is empty. It starts
    // at 0, so the first target is hit on the next frame, and after that about every
    // damageFrequency seconds.
    currentFrequency -= Time::DeltaTime();
    if (currentFrequency > 0) return;
    currentFrequency = damageFrequency;
    // Copy: a hit may kill and strip the target, which can change the list.
    std::vector<Ref<Collider>> now = targets;
    for (const Ref<Collider>& t : now) {
        Collider* c = t.Get();
        // A collider that was destroyed, disabled or deactivated is removed here without waiting
        // for an exit callback. The loop runs over the copy, so erasing from `targets` does not
        // disturb it.
        if (!c || !c->enabled() || !c->gameObject->ActiveInHierarchy()) {
            targets.erase(std::remove(targets.begin(), targets.end(), t), targets.end());
            continue;
        }
        GameObject* target = c->gameObject;
        if (!HealthOf(target, c))
            if (Rigidbody* rb = c->AttachedRigidbody()) target = rb->gameObject;
        ApplyDamage(target, transform->Position());
    }
}

void ObjectDamage::OnCollisionEnter(const Collision& collision) {
    if (!enabled() || continuousDamage || collisionMethod != DamageCollisionMethod::OnColliderEnter) return;
    GameObject* other = collision.gameObject.Get();
    if (!PassesFilters(other)) return;
    GameObject* target = other;
    if (!HealthOf(target, collision.collider.Get()) && collision.rigidbody) target = collision.rigidbody->gameObject;
    // Without contact points the other object's position stands in for the hit point.
    const Vector3 point = collision.contacts.empty() ? other->transform->Position() : collision.contacts.front().point;
    ApplyDamage(target, point);
}

void ObjectDamage::OnParticleCollision(GameObject* other) {
    if (!enabled() || collisionMethod != DamageCollisionMethod::OnParticleCollision || !PassesFilters(other)) return;
    // One time stamp serves all objects, so a continuous hit on one also delays particle hits on
    // the others.
    if (Time::Elapsed() < particleCollisionTime) return;
    std::vector<ParticleCollisionEvent> events;
    if (auto* ps = GetComponent<ParticleSystem>()) ps->GetCollisionEvents(other, events);
    const Vector3 first = events.empty() ? other->transform->Position() : events.front().intersection;
    if (!continuousDamage) {
        ApplyDamage(other, first);
        return;
    }
    particleCollisionTime = Time::Elapsed() + damageFrequency;
    if (events.empty()) {
        ApplyDamage(other, first);
        return;
    }
    // Each reported particle contact deals the full damage here, while the non-continuous branch
    // hits once, at the first contact.
    for (const ParticleCollisionEvent& e : events) ApplyDamage(other, e.intersection);
}

ENGINE_REGISTER_TYPE(ObjectDamage);

}  // namespace game
