#pragma once
// PressureStoneHandler: the stone that opens the gate pair. Stepping on it sinks it, then
// a short cut-scene runs: fade to black, the gate camera takes over, the wings swing open
// with a sound and the toast "Gate Opened!", another fade, and the main camera is back.
// The flag `openedKey` in the save store ("IsGateOpened" unless the scene names another)
// keeps the gates open after every later load; each gate pair of a course has its own key.
//
// The cut-scene holds one wait or tween at a time (`_currentTween`); the fades belong to the
// notification canvas and each of their callbacks checks that the handler is still there.
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Collider;
}

namespace game {

class PressureStoneHandler : public engine::Behaviour {
    ENGINE_COMPONENT(PressureStoneHandler)

public:
    static constexpr const char* kDefaultOpenedKey = "IsGateOpened";
    static constexpr float kStoneTime = 1.2f;
    static constexpr float kFadeTime = 0.5f;
    static constexpr float kHoldBlack = 1.0f;
    static constexpr float kSwingTime = 2.0f;
    static constexpr float kShowOpen = 2.0f;

    float y_value = 0;
    engine::Ref<engine::GameObject> pressureStone;
    engine::Ref<engine::GameObject> GateCamera;
    engine::Ref<engine::GameObject> leftGate, rightGate;
    std::vector<engine::Ref<engine::GameObject>> itemToDisableAfterAnimation;
    engine::Ref<engine::GameObject> Effect;
    engine::Ref<engine::GameObject> gateMessageObject;
    // The stored flag of this gate pair (int, 1 = opened).
    std::string openedKey = kDefaultOpenedKey;
    bool Once = false;

    engine::Tween _currentTween;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTriggerEnter(engine::Collider* other) override;

    void PushStoneDown();
    void ActivateGateCamera();
    void DeactivateGateCamera();
    void DisableItems();

    // Whether this gate pair's flag is stored as 1 (an empty key counts as the default).
    bool IsOpened() const;
    const std::string& OpenedKey() const;
    // The open pose of both wings (world Euler angles).
    static engine::Vector3 OpenEuler() { return {0, 90, 0}; }
    // Whether the cut-scene is between the press and its end.
    bool InCutscene() const { return inCutscene_; }

private:
    void KillCurrentTween();
    // Runs `next` after a fade of the canvas (at once when there is no canvas or fade
    // image to show it), unless this handler is gone by then.
    void FadeIn(std::function<void(PressureStoneHandler*)> next);
    void FadeOut(std::function<void(PressureStoneHandler*)> next);
    void After(float seconds, std::function<void(PressureStoneHandler*)> next);
    void SwingGates();
    bool inCutscene_ = false;
    bool cameraSwitched_ = false;
    bool black_ = false;
};

}  // namespace game
