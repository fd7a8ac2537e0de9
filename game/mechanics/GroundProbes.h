#pragma once
// Probes of the ground around the player and small course volumes:
//   FootGroundDetector      a short ray down from a foot each frame: isFootGrounded
//   GroundDirectionDetector on request, whether there is ground 1 m ahead, behind, left, right
//   OffsetAdjuster          a volume that sets the character's capsule offset on entry
//   DetectAhead             a volume that logs "Enemy entered trigger!" for "Default" objects
//   ZiplineHandler          the zipline's handle and the dummy shown while nobody rides
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/physics/Physics.h"

namespace engine {
class Collider;
}

namespace game {

class FootGroundDetector : public engine::Behaviour {
    ENGINE_COMPONENT(FootGroundDetector)

public:
    int groundLayer = 0;  // layer mask
    float rayLength = 0.2f;
    engine::Vector3 rayOffset{0.0f, 0.05f, 0.0f};
    engine::RaycastHit groundHit;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;
    bool isFootGrounded() const { return grounded_; }

private:
    bool grounded_ = false;
};

class GroundDirectionDetector : public engine::Behaviour {
    ENGINE_COMPONENT(GroundDirectionDetector)

public:
    float checkDistance = 2;
    float rayOffsetY = 0.5f;
    int groundLayer = 0;  // layer mask
    bool noGroundForward = false, noGroundBackward = false, noGroundLeft = false, noGroundRight = false;
    engine::Ref<engine::Transform> player;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void DetectGroundDirections();
};

class OffsetAdjuster : public engine::Behaviour {
    ENGINE_COMPONENT(OffsetAdjuster)

public:
    bool AdjustEnabled = false, AdjustDisabled = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnTriggerEnter(engine::Collider* other) override;
};

class DetectAhead : public engine::Behaviour {
    ENGINE_COMPONENT(DetectAhead)

public:
    void OnTriggerEnter(engine::Collider* other) override;
};

class ZiplineHandler : public engine::Behaviour {
    ENGINE_COMPONENT(ZiplineHandler)

public:
    engine::Ref<engine::GameObject> ziplineHandler;       // the handle the rider holds
    engine::Ref<engine::GameObject> dummyZiplineHandler;  // the handle resting at the start

    void VisitFields(engine::FieldVisitor& v) override;
};

}  // namespace game
