#pragma once
// ObjectDamage: contact damage of a hazard. Whatever passes its layer and tag filters and
// touches it — by entering its trigger, colliding with it, or being hit by its particles —
// takes the damage record, once per contact or every `damageFrequency` seconds while it
// stays. A disabled component deals no damage.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "game/gameplay/character/Damage.h"
#include <string>
#include <vector>

namespace engine {
class Collider;
}

namespace game {

enum class DamageCollisionMethod { OnTriggerEnter = 0, OnColliderEnter = 1, OnParticleCollision = 2 };

class ObjectDamage : public engine::Behaviour {
    ENGINE_COMPONENT(ObjectDamage)

public:
    Damage damage;
    std::vector<std::string> tags;
    int layerToCollide = 0;  // layer mask; empty means "filter by tag"
    bool continuousDamage = false;
    float damageFrequency = 0.5f;
    DamageCollisionMethod collisionMethod = DamageCollisionMethod::OnTriggerEnter;
    engine::Ref<engine::Transform> overrideDamageSender;
    float particleCollisionTime = 0;  // next time particles may hit again
    // Objects inside the trigger taking continuous damage, and the countdown to the next hit.
    std::vector<engine::Ref<engine::Collider>> targets;
    float currentFrequency = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnParticleCollision(engine::GameObject* other) override;

    // In `layerToCollide`, or, with an empty mask, tagged with one of `tags` (or `tags` empty).
    bool PassesFilters(const engine::GameObject* other) const;
    // Hits `target` at `hitPoint` with a copy of the damage record.
    void ApplyDamage(engine::GameObject* target, const engine::Vector3& hitPoint);
};

}  // namespace game

template <>
struct engine::EnumNames<game::DamageCollisionMethod> {
    static const EnumInfo* Get() {
        static const EnumInfo i{{{"OnTriggerEnter", 0}, {"OnColliderEnter", 1}, {"OnParticleCollision", 2}}};
        return &i;
    }
};
