#pragma once
// ZiplineAction: the character's zipline riding. For now it carries the ride's state and
// settings that the rest of the game reads (riding, and whether a ride has ended since
// the last respawn); the ride itself is not built yet, so `isUsingZipline` stays false.
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include <string>

namespace game {

class ZiplineAction : public engine::Behaviour {
    ENGINE_COMPONENT(ZiplineAction)

public:
    float maxSpeed = 10;
    float heightOffSet = 0.2f;
    std::string animationClip = "Zipline";
    std::string ziplineTag = "Zipline";
    bool debugMode = false;
    float currentSpeed = 0;
    bool isUsingZipline = false;
    bool inExitZipline = false;
    // A ride ended and the character has not respawned since.
    bool IsZiplineExited = false;
    engine::Ref<engine::GameObject> ziplineHandler;
    engine::Event<> onZiplineEnter, onZiplineUsing, onZiplineExit;

    void VisitFields(engine::FieldVisitor& v) override;
    bool IsRiding() const { return isUsingZipline; }
};

}  // namespace game
