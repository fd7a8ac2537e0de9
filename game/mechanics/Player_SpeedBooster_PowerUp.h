#pragma once
// Player_SpeedBooster_PowerUp: the speed boost on the player. While on, the character runs
// at its sprint speed with sprinting held on and a shorter jump timing, the booster effects
// (speed lines, trail) show, and the follow camera's field of view widens with speed.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/particles/ParticleSystem.h"
#include "game/gameplay/GameState.h"
#include <vector>

namespace game {

class ThirdPersonController;

struct PowerUpItems {
    PowerupType powerupType = PowerupType::SpeedBooster;
    std::vector<engine::Ref<engine::ParticleSystem>> boosterParticle;
    std::vector<engine::Ref<engine::GameObject>> boosterDependencies;
    void VisitFields(engine::FieldVisitor& v) {
        v("powerupType", powerupType);
        v("boosterParticle", boosterParticle);
        v("boosterDependencies", boosterDependencies);
    }
};

class Player_SpeedBooster_PowerUp : public engine::Behaviour {
    ENGINE_COMPONENT(Player_SpeedBooster_PowerUp)

public:
    std::vector<PowerUpItems> powerUpItems;
    engine::Ref<ThirdPersonController> cc;
    float sprintJump = 0;
    float speedThreshold = 5;
    float maxSpeed = 15;
    float fovMin = 60;
    float fovMax = 80;
    float blendSpeed = 5;
    bool canSprint = false;
    float orignalJump = 0;
    float originalSpeed = 0;
    float originalSprintSpeed = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnFrame() override;

    void Sprint(bool val);
    void EnableDisableItems(PowerupType powerType, bool value);
    void SpeedShoesBooster();
    // The field of view the boost aims at for a speed (m/s).
    float TargetFov(float speed) const;
};

}  // namespace game
