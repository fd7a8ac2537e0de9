#pragma once
// ThirdPersonController: the player character's motor and animator driver. A capsule
// rigid body (rotation frozen) is driven by velocity each physics step: smooth speed
// changes, turning towards the camera-relative input, slope limit, step-up over small
// ledges, ground detection by casts, extra gravity in the air, stamina, jumps, fall
// damage and the airborne nudge. The input component (ThirdPersonInput) runs it; the
// health and the death event come from HealthController.
//
// `capsuleOffset` is the capsule centre in units of the capsule height: (0, 0.5, 0)
// stands the capsule on the object's origin (the feet); (0, 0.6, 0) lifts it by a tenth
// of its height. Code that moves the capsule sets this field, never the collider's centre.
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/physics/Physics.h"
#include "game/gameplay/character/HealthController.h"
#include "game/gameplay/character/MovementSpeed.h"
#include <string>

namespace engine {
class Animator;
class CapsuleCollider;
class Rigidbody;
struct AnimatorStateInfo;
}  // namespace engine

namespace game {

class PlayerHandler;
class ThirdPersonInput;

class ThirdPersonController : public HealthController {
    ENGINE_COMPONENT(ThirdPersonController)

public:
    ThirdPersonController();

    // ---- references ----
    engine::Ref<PlayerHandler> player;  // taken from this object at start when not set
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Rigidbody> _rigidbody;
    engine::Ref<engine::CapsuleCollider> _capsuleCollider;

    // ---- locomotion settings ----
    MovementSpeed freeSpeed;
    bool alwaysWalkByDefault = false;
    bool useContinuousSprint = true;
    float acceleration = 10.0f;  // how fast the body's velocity follows the wanted one (1/s)
    float braking = 20.0f;       // the same when nothing is pressed: a let-go key stops short of an edge
    float airSpeed = 3.5f;
    float airSmooth = 6.0f;
    float extraGravity = -10.0f;  // m/s² added while airborne
    float limitFallVelocity = -30.0f;
    float slopeLimit = 50.0f;      // degrees
    float stepOffsetMaxHeight = 0.3f;
    float stepOffsetDistance = 0.12f;  // how far ahead of the capsule ledges are looked for
    float stepSmooth = 0.08f;          // seconds a step-up takes
    int groundLayer = ~((1 << 2) | (1 << 5) | (1 << 9));
    float groundMinDistance = 0.25f;
    float groundMaxDistance = 0.5f;
    float groundCheckDistance = 10.0f;  // how far down the ground is looked for

    // ---- capsule ----
    float colliderRadius = 0.22f;
    float colliderHeight = 1.8f;
    engine::Vector3 capsuleOffset{0.0f, 0.5f, 0.0f};
    float crouchHeightFactor = 0.7f;

    // ---- jump ----
    float jumpTimer = 0.3f;          // seconds the rise lasts
    float jumpHeight = 4.0f;         // rising speed, m/s (times jumpMultiplier)
    float jumpMultiplier = 1.0f;
    float jumpStandingDelay = 0.25f; // crouch before a jump from standing
    float jumpStamina = 2.0f;        // stamina a jump costs
    bool jumpAirControl = true;
    // Forgiveness: a jump pressed this long after the feet left an edge still jumps, and
    // one pressed this long before landing jumps on landing.
    float coyoteTime = 0.12f;
    float jumpBufferTime = 0.12f;
    // Feet that reach a platform's lip up to this far below its top are lifted onto it.
    float ledgeAssistHeight = 0.35f;

    // ---- stamina ----
    float maxStamina = 20.0f;
    float currentStamina = 20.0f;
    bool StaminaEnd = false;

    // ---- fall damage ----
    float fallMinHeight = 8.0f;
    float fallDamage = 10.0f;
    bool blockApplyFallDamage = false;
    // After a death, remove the controller's components once the death animation has
    // played out on the ground.
    bool removeComponentsAfterDie = false;

    // ---- game rules ----
    float speedVal = 0;     // the run-speed target being approached
    bool IsRunning = false;
    bool CanCheckGround = true;
    float liftSpeed = 5.0f;
    float groundOffTime = 0;
    bool startchecking = false;
    engine::Vector3 targetPos{0.0f};
    float speed = 2.0f;     // speed of the airborne nudge, m/s

    // ---- state ----
    bool isJumping = false;
    bool isSprinting = false;
    bool isCrouching = false;
    bool isRolling = false;
    bool isSliding = false;
    bool customAction = false;  // a ladder, lever or other action owns the body
    bool lockMovement = false;
    bool lockRotation = false;
    bool ragdolled = false;     // the ragdoll owns the body
    engine::Vector3 input{0.0f};        // x horizontal, z vertical
    engine::Vector3 inputSmooth{0.0f};
    float inputMagnitude = 0;
    engine::Vector3 moveDirection{0.0f};
    engine::Vector3 targetVelocity{0.0f};
    float moveSpeed = 0;
    float horizontalSpeed = 0, verticalSpeed = 0;
    float sprintWeight = 0;
    float rotationMagnitude = 0;
    float groundDistance = 0;
    float groundAngle = 0;  // degrees
    engine::Vector3 groundNormal{0.0f, 1.0f, 0.0f};
    float heightReached = 0;
    float jumpCounter = 0;
    bool isStartingJump = false;
    float currentStaminaRecoveryDelay = 0;
    float timeSinceFooting = 0;   // seconds since the feet last stood on walkable ground
    float jumpBuffer = 0;         // seconds a jump pressed in the air is still waiting
    bool ledgeAssisting = false;  // being lifted onto a platform's lip

    // ---- events ----
    engine::Event<> onJump;
    engine::Event<> OnStaminaEnd;  // listeners wired in the scene
    engine::Event<> onStartSprinting, onFinishSprinting;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;

    // Takes the body, capsule and animator of the object and sets them up; the input
    // component calls it when it starts. Safe to call again.
    void Init();
    bool IsInitialized() const { return initialized_; }

    // ---- one physics step, in the order the input component runs them ----
    void UpdateMotor();
    void ControlLocomotionType();
    void ControlRotationType();
    void UpdateAnimator();
    // Camera-relative move direction from the input (world axes when `reference` is null).
    void UpdateMoveDirection(const engine::Transform* reference);

    // ---- operations of the game ----
    void StopCharacter();
    void StopCharacterQuick();
    void StopCharacterWithLerp();
    void UpdateAnimatorParameters();
    void ResetInputAnimatorParameters();
    void ChangeStamina(int value);
    // Spends stamina; below 0 it becomes 0, StaminaEnd is set and OnStaminaEnd raised.
    void ReduceStamina(float value);
    // The jump button: checks the jump conditions and jumps (spending stamina) when they hold.
    void JumpInput();
    bool JumpConditions() const;
    void Jump(bool consumeStamina);
    void JumpJetpack(bool ignored);
    void Sprint(bool value);
    void SprintForcefully(bool value);
    void Crouch();
    void DeadBySpikes();
    void RemoveComponents();
    void MaintainJetpackHeight();
    void MoveRight();
    void MoveLeft();
    void DisableColliderTemporarily(float duration);
    // Measures the ground below now (the ground check does this each step).
    void MeasureGround();

    // Grounded as the ground check last found it; the jetpack landing sets it.
    bool isGrounded() const { return isGrounded_; }
    void SetGrounded(bool grounded) { isGrounded_ = grounded; }
    engine::Animator* GetAnimator() const { return animator.Get(); }
    engine::Rigidbody* GetRigidbody() const { return _rigidbody.Get(); }
    engine::CapsuleCollider* Capsule() const { return _capsuleCollider.Get(); }

    // The player handler of this character: `player`, else the game controller's.
    PlayerHandler* Handler() const;
    ThirdPersonInput* InputComponent() const;
    // A playing animator state with the tag, on any layer (current or faded to).
    bool FindPlayingTaggedState(const std::string& tag, engine::AnimatorStateInfo& out) const;
    // Height of the point the character stands on (or will land on).
    float GroundHeight() const;

protected:
    void OnDeath() override;

private:
    // Motor steps.
    void CheckStamina();
    void CheckGround();
    void CheckFallDamage();
    void CheckRagdoll();
    void ControlCapsuleHeight();
    void ControlJumpBehaviour(float dt);
    void UpdateFooting(float dt);
    void BufferedJump(float dt);
    void LedgeAssist(float dt);
    // Ground under the feet now, or left within the coyote time (and not by a jump).
    bool HasFooting() const;
    void AirControl(float dt);
    void MoveCharacter(float dt);
    void StepUp(engine::Vector3& velocity, const engine::Vector3& wanted, float dt);
    void ControlExtraGravity(float dt);
    float LowestPointY() const;
    void StaminaRecovery(float dt);
    void UpdateMaterial();
    void CheckRemoveAfterDeath();
    void ChangeCameraState(const std::string& stateName);
    void PlayJumpPlayerSound();
    engine::Routine StandingJump();
    engine::Routine DisableColliderFor(float duration);

    bool isGrounded_ = true;
    bool initialized_ = false;
    bool materialIdle_ = false;
    bool materialSet_ = false;
    bool removed_ = false;
    float lastYaw_ = 0;
    bool groundFound_ = false;
    float groundPointY_ = 0;
    bool stepping_ = false;
    bool jumpedSinceFooting_ = false;
    float footingAngle_ = 0;  // ground angle where the feet last stood
};

}  // namespace game
