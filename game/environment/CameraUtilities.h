#pragma once
// Small camera helpers of the gameplay scene: a follower at a fixed offset from the
// player, a billboard facing a camera, a volume that returns the player camera to its
// "Default" state, a marker volume, and the switch that blocks the menu camera's drag.
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class Camera;
}

namespace game {

class CameraTouchRotate;

class FollowCam : public engine::Behaviour {
    ENGINE_COMPONENT(FollowCam)

public:
    engine::Vector3 offset{0.0f};

    void VisitFields(engine::FieldVisitor& v) override;
    void OnFrame() override;
};

class LookAtCamera : public engine::Behaviour {
    ENGINE_COMPONENT(LookAtCamera)

public:
    engine::Ref<engine::Camera> lookAtCamera;
    bool lookOnlyOnAwake = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;

private:
    void Face();
};

class ChangeCam : public engine::Behaviour {
    ENGINE_COMPONENT(ChangeCam)

public:
    void OnTriggerEnter(engine::Collider* other) override;
};

enum class StateAnime { Crouch = 0, Climb = 1, CrouchEnd = 2 };

class AnimeState : public engine::Behaviour {
    ENGINE_COMPONENT(AnimeState)

public:
    StateAnime anime = StateAnime::Crouch;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnTriggerEnter(engine::Collider* other) override;
};

class EnableDisableActions : public engine::Behaviour {
    ENGINE_COMPONENT(EnableDisableActions)

public:
    engine::Ref<CameraTouchRotate> cameraRotation;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace game

template <>
struct engine::EnumNames<game::StateAnime> {
    static const EnumInfo* Get() {
        static const EnumInfo i{{{"Crouch", 0}, {"Climb", 1}, {"CrouchEnd", 2}}};
        return &i;
    }
};
