#pragma once
// ZiplineAction: the character's zipline ride. Inside a volume tagged "Zipline" the HUD's
// zipline button is shown; the button or the enter input starts the ride at the volume's
// start point (its ZiplineAnchorPoints); the character then travels along the volume's
// forward direction, easing up to `maxSpeed`, with the handle above its head and its own
// input and gravity off. Leaving the volume or the exit input ends the ride: the character
// falls with its old constraints.
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/physics/Rigidbody.h"
#include <string>

namespace engine {
class Collider;
class Transform;
namespace ui {
class Button;
}
}  // namespace engine

namespace game {

class ThirdPersonInput;
class ZiplineHandler;

// On each zipline volume: where its ride starts.
class ZiplineAnchorPoints : public engine::Behaviour {
    ENGINE_COMPONENT(ZiplineAnchorPoints)

public:
    engine::Ref<engine::Transform> ziplineDirectionRef;

    void VisitFields(engine::FieldVisitor& v) override;
};

class ZiplineAction : public engine::Behaviour {
    ENGINE_COMPONENT(ZiplineAction)

public:
    static constexpr float kLoopDelay = 2.4f;  // the enter sound gives way to the ride's loop

    float maxSpeed = 10;
    float heightOffSet = 0.2f;
    std::string animationClip = "Zipline";
    std::string ziplineTag = "Zipline";
    engine::Ref<ZiplineHandler> ziplineHandler;
    bool debugMode = false;
    std::string enterZipline = "ZiplineEnter";  // held to start a ride
    std::string exitZipline = "ZiplineExit";    // pressed to leave one
    float currentSpeed = 0;
    engine::RigidbodyConstraints originalConstrains = engine::RigidbodyConstraints::None;
    bool isUsingZipline = false;
    engine::Ref<engine::Transform> nearestPoint;
    engine::Ref<ThirdPersonInput> tpInput;
    bool inExitZipline = false;
    // A ride ended and the character has not respawned since.
    bool IsZiplineExited = false;
    engine::Event<> onZiplineEnter, onZiplineUsing, onZiplineExit;
    engine::Ref<engine::Collider> col;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerStay(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

    void StartZipline();
    void InitiateZipline(engine::Collider* volume);
    void UsingZipline(engine::Collider* volume);
    void ExitZipline();
    void PlayZiplineLoop();
    bool IsRiding() const { return isUsingZipline; }

private:
    bool IsZipline(const engine::Collider* c) const;
    void ShowButton(bool show) const;
    void ShowHandle(bool riding) const;
    void OnCharacterDead(engine::GameObject* dead);
    // Ends a ride the character cannot finish (death, switched off): the sounds stop and
    // the handles go back; the body is left alone.
    void AbandonRide();
    float CapsuleHeight() const;
    engine::Ref<engine::ui::Button> boundButton_;
    uint64_t clickToken_ = 0;
    bool deadHooked_ = false;
};

}  // namespace game
