#pragma once
// BlobShadow: a dark, soft disc laid on the surface below an object: the top of the
// highest drawn object (its bounds) under the object's position, within maxDistance. It
// fades as the object rises. Off at quality level 0.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace engine {

class BlobShadow final : public Behaviour {
    ENGINE_COMPONENT(BlobShadow)
public:
    BlobShadow();
    void VisitFields(FieldVisitor& v) override;
    void InternalEnable() override;
    void InternalDisable() override;

    float size = 1.0f;         // diameter on the ground, m
    float opacity = 0.55f;     // darkness right under the object
    float maxDistance = 10.0f;  // no shadow when the ground is farther below
    Vector3 offset{0.0f};      // from the object's position to the point that casts
    int receiverMask = ~0;     // layers that can receive it
    // The object that casts; this object when empty (a shadow kept apart from its body).
    Ref<Transform> target;

    // Where the shadow lies now: false when there is no surface below within range.
    // `height` is how far above the surface the casting point is.
    struct Placement {
        Vector3 center{0.0f};
        float height = 0.0f;
        float alpha = 0.0f;
    };
    bool FindPlacement(Placement& out) const;
};

}  // namespace engine
