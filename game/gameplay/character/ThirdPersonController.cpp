/*
 * Drives the player's body: it measures the ground under the capsule, decides whether the
 * character is grounded, and rewrites the rigidbody's velocity for walking, slopes, steps, jumps,
 * falls and ledges. UpdateMoveDirection turns `input` into moveDirection, ControlLocomotionType
 * eases moveSpeed, and the motor step combines the two. UpdateMotor sets the order: the ground
 * readings come first, because nearly everything after them relies on groundDistance, groundNormal
 * and isGrounded_, and each later stage edits the velocity left by the one before.
 * UpdateAnimatorParameters passes the result to the animator, while the stop, jump, sprint and
 * crouch calls change the state that the next motor step acts on.
 */
#include "game/gameplay/character/ThirdPersonController.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/CharacterAnimatorController.h"
#include "game/gameplay/character/CharacterRagdoll.h"
#include "game/gameplay/character/FootStep.h"
#include "game/gameplay/character/GenericAction.h"
#include "game/gameplay/character/LadderAction.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/gameplay/character/ZiplineAction.h"
#include "game/ui/NotificationCanvas.h"
#include <algorithm>
#include <cmath>

namespace game {

using namespace engine;

namespace {
constexpr float kInputThreshold = 0.1f;  // below this the stick counts as released
constexpr float kRunThreshold = 0.7f;    // above this the character runs
constexpr const char* kFirstTimeLerpKey = "IsFirstTimeLerp";

Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0.0f, v.z); }
// `n` must have unit length, otherwise the wrong amount is taken out and the result no longer lies
// in the plane.
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& n) { return v - n * glm::dot(v, n); }
}  // namespace

ThirdPersonController::ThirdPersonController() = default;

// Base fields are visited first. The strings, not the C++ names, are what the visitor gets for
// each field.
void ThirdPersonController::VisitFields(FieldVisitor& v) {
    HealthController::VisitFields(v);
    v("player", player);
    v("animator", animator);
    v("_rigidbody", _rigidbody);
    v("_capsuleCollider", _capsuleCollider);
    v("freeSpeed", freeSpeed);
    v("alwaysWalkByDefault", alwaysWalkByDefault);
    v("useContinuousSprint", useContinuousSprint);
    v("acceleration", acceleration);
    v("braking", braking);
    v("airSpeed", airSpeed);
    v("airSmooth", airSmooth);
    v("extraGravity", extraGravity);
    v("limitFallVelocity", limitFallVelocity);
    v("slopeLimit", slopeLimit);
    v("stepOffsetMaxHeight", stepOffsetMaxHeight);
    v("stepOffsetDistance", stepOffsetDistance);
    v("stepSmooth", stepSmooth);
    v("groundLayer", groundLayer);
    v("groundMinDistance", groundMinDistance);
    v("groundMaxDistance", groundMaxDistance);
    v("groundCheckDistance", groundCheckDistance);
    v("colliderRadius", colliderRadius);
    v("colliderHeight", colliderHeight);
    v("capsuleOffset", capsuleOffset);
    v("crouchHeightFactor", crouchHeightFactor);
    v("jumpTimer", jumpTimer);
    v("jumpHeight", jumpHeight);
    v("jumpMultiplier", jumpMultiplier);
    v("jumpStandingDelay", jumpStandingDelay);
    v("jumpStamina", jumpStamina);
    v("jumpAirControl", jumpAirControl);
    v("coyoteTime", coyoteTime);
    v("jumpBufferTime", jumpBufferTime);
    v("ledgeAssistHeight", ledgeAssistHeight);
    v("maxStamina", maxStamina);
    v("currentStamina", currentStamina);
    v("StaminaEnd", StaminaEnd);
    v("fallMinHeight", fallMinHeight);
    v("fallDamage", fallDamage);
    v("blockApplyFallDamage", blockApplyFallDamage);
    v("removeComponentsAfterDie", removeComponentsAfterDie);
    v("CanCheckGround", CanCheckGround);
    v("liftSpeed", liftSpeed);
    v("speed", speed);
    v("onJump", onJump);
    v("OnStaminaEnd", OnStaminaEnd);
    v("onStartSprinting", onStartSprinting);
    v("onFinishSprinting", onFinishSprinting);
}

void ThirdPersonController::OnStart() {
    if (!player) player = GetComponent<PlayerHandler>();
}

// ---------------------------------------------------------------- set-up

void ThirdPersonController::Init() {
    // References that are already set are kept and the others are looked up on the object. A
    // missing body or capsule is added, whereas the animator may stay empty, so code that uses it
    // tests for that.
    if (!player) player = GetComponent<PlayerHandler>();
    if (!animator) animator = GetComponentInChildren<Animator>(true);
    if (Animator* an = animator.Get(); an && !an->HasController()) an->SetController(CharacterAnimatorController::Build());

    if (!_rigidbody) _rigidbody = GetComponent<Rigidbody>();
    if (!_rigidbody) _rigidbody = gameObject->AddComponent<Rigidbody>();
    if (Rigidbody* rb = _rigidbody.Get()) {
        // Contacts must not tip or spin the capsule; turning is done by ControlRotationType, which
        // sets the rotation directly.
        rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        rb->SetUseGravity(true);
    }
    if (!_capsuleCollider) _capsuleCollider = GetComponent<CapsuleCollider>();
    if (!_capsuleCollider) _capsuleCollider = gameObject->AddComponent<CapsuleCollider>();
    ControlCapsuleHeight();
    // Clearing the flag makes UpdateMaterial write the friction even when the idle state equals
    // the value already stored.
    materialSet_ = false;
    UpdateMaterial();

    // Taking the present yaw as the last one keeps the first motor step from reading the start
    // orientation as a turn.
    lastYaw_ = transform->EulerAngles().y;
    MeasureGround();
    // There is no earlier state to keep here, so a gap between the near and far thresholds counts
    // as airborne.
    isGrounded_ = groundDistance <= groundMinDistance;
    // Put down in the air, the character has left no edge to jump from.
    timeSinceFooting = isGrounded_ ? 0.0f : coyoteTime + 1.0f;
    // The fall height starts at the feet, so a character placed in the air is charged only for the
    // drop from there.
    heightReached = LowestPointY();
    initialized_ = true;
}

// Prefers the handler on this character, then the game controller's player. The result can be
// null, and callers treat that as having no handler rules to apply.
PlayerHandler* ThirdPersonController::Handler() const {
    if (PlayerHandler* p = player.Get()) return p;
    if (GameController* gc = GameController::Instance()) return gc->player.Get();
    return nullptr;
}

ThirdPersonInput* ThirdPersonController::InputComponent() const { return GetComponent<ThirdPersonInput>(); }

// ---------------------------------------------------------------- motor

void ThirdPersonController::UpdateMotor() {
    // Set-up happens on the first step if nobody called Init before. The calls below depend on
    // their order: UpdateFooting needs this step's ground check, BufferedJump needs that footing,
    // and ControlJumpBehaviour follows it so that a jump started here can push off in the same
    // step.
    if (!initialized_) Init();
    const float dt = Time::FixedDeltaTime();
    CheckStamina();
    CheckGround();
    UpdateFooting(dt);
    CheckRagdoll();
    ControlCapsuleHeight();
    BufferedJump(dt);
    ControlJumpBehaviour(dt);
    AirControl(dt);
    LedgeAssist(dt);
    MoveCharacter(dt);
    ControlExtraGravity(dt);
    StaminaRecovery(dt);
    HealthRecovery(dt);

    const float yaw = transform->EulerAngles().y;
    // Turn rate as a fraction of one full turn per second, signed by direction. With dt 0.02, a
    // turn of 3.6 degrees gives 3.6 / 7.2 = 0.5. The lower bound on the divisor covers a zero dt.
    rotationMagnitude = std::clamp(math::DeltaAngle(lastYaw_, yaw) / std::max(dt * 360.0f, 1e-4f), -1.0f, 1.0f);
    lastYaw_ = yaw;
    UpdateMaterial();
    CheckRemoveAfterDeath();
}

// Running costs 2 stamina per second. Each running step also restarts the 0.25 s pause, so
// recovery begins only after the character has stopped running for that long.
void ThirdPersonController::CheckStamina() {
    if (!IsRunning) return;
    currentStaminaRecoveryDelay = 0.25f;
    ReduceStamina(2.0f * Time::FixedDeltaTime());
}

// Exhaustion needs a cost larger than what is left. With 5 left, a cost of 5 ends at 0 without
// setting StaminaEnd, while a cost of 6 is clamped to 0, sets it and raises the event.
void ThirdPersonController::ReduceStamina(float value) {
    currentStamina -= value;
    if (currentStamina < 0) {
        currentStamina = 0;
        StaminaEnd = true;
        OnStaminaEnd.Invoke();
    }
}

void ThirdPersonController::StaminaRecovery(float dt) {
    // The step that uses up the delay still returns, so recovery starts on the step after it.
    if (currentStaminaRecoveryDelay > 0) {
        currentStaminaRecoveryDelay -= dt;
        return;
    }
    if (currentStamina < maxStamina) {
        // A fifth of the maximum per second, so an empty bar takes about five seconds to fill.
        currentStamina += maxStamina / 5.0f * dt;
        if (currentStamina < maxStamina) return;
    }
    // StaminaEnd is lifted only at full stamina, so an exhausted character keeps walking through
    // the whole refill and not just until the first points are back.
    currentStamina = maxStamina;
    StaminaEnd = false;
}

void ThirdPersonController::ChangeStamina(int value) {
    // The value may be negative. StaminaEnd is not touched here; if this fills the bar,
    // StaminaRecovery clears the flag once its delay has run out.
    currentStamina = std::clamp(currentStamina + static_cast<float>(value), 0.0f, maxStamina);
}

float ThirdPersonController::LowestPointY() const {
    // The same height rule as in MeasureGround and ControlCapsuleHeight; the three must agree, or
    // the measured gap would not belong to the real capsule. capsuleOffset is a fraction of the
    // height, so the centre sinks along with a crouch.
    const float h = isCrouching ? colliderHeight * crouchHeightFactor : colliderHeight;
    const Vector3 centre = transform->TransformPoint(capsuleOffset * h);
    const float axisY = std::fabs(transform->Up().y);
    // Half the straight part of the capsule, scaled by how upright it is, plus the round end.
    // Upright with height 1.8 and radius 0.3 this is 0.6 + 0.3 = 0.9 below the centre; lying on
    // its side only the radius 0.3 remains. A height under two radii is treated as a sphere.
    return centre.y - (axisY * std::max(0.0f, h * 0.5f - colliderRadius) + colliderRadius);
}

void ThirdPersonController::MeasureGround() {
    // Both casts start at the capsule centre: inside our own capsule, which they skip,
    // and clear of everything else the capsule does not already touch. The ray gives the
    // gap under the axis, the thinner sphere the gap at the edges (standing on a ledge).
    const float h = isCrouching ? colliderHeight * crouchHeightFactor : colliderHeight;
    const Vector3 centre = transform->TransformPoint(capsuleOffset * h);
    const float extent = centre.y - LowestPointY();
    const Vector3 down(0, -1, 0);
    // The casts start at the centre, so the distance to the capsule's bottom is added to make
    // groundCheckDistance count from the feet.
    const float reach = extent + groundCheckDistance;
    const float sphereRadius = colliderRadius * 0.9f;

    // This value stays when nothing is hit, so groundDistance then reads as the full search length
    // and not as zero.
    float dist = groundCheckDistance;
    groundFound_ = false;
    RaycastHit ray, sphere;
    const bool rayHit = Physics::Raycast(centre, down, ray, reach, groundLayer);
    // A sphere that only grazes the lip of a block beside the capsule (a hit on its flank,
    // normal pointing sideways) is not ground: counting it held a character pressed against
    // a platform's face "grounded" there, walking in place instead of falling or being
    // lifted onto the top.
    const bool sphereHit = Physics::SphereCast(centre, sphereRadius, down, sphere, reach, groundLayer) &&
                           sphere.normal.y >= std::cos(slopeLimit * math::Deg2Rad);
    if (rayHit) {
        // Hit distances count from the centre and the gap from the feet: with an extent of 0.9, a
        // hit at 1.0 means a gap of 0.1.
        dist = ray.distance - extent;
        groundNormal = ray.normal;
        groundFound_ = true;
    }
    if (sphereHit) {
        // The sphere's bottom is one radius below its travelling centre. With extent 0.9 and
        // sphere radius 0.27, a hit at 0.65 gives 0.65 + 0.27 - 0.9 = 0.02.
        const float d = sphere.distance + sphereRadius - extent;
        // The ray's normal wins because it describes the surface under the axis. For the distance
        // the nearer of the two hits counts, so the feet are held by whichever part touches first.
        if (!rayHit) groundNormal = sphere.normal;
        dist = groundFound_ ? std::min(dist, d) : d;
        groundFound_ = true;
    }
    if (!groundFound_) groundNormal = Vector3(0, 1, 0);
    // A capsule pressed slightly into the floor would give a negative gap; it counts as touching.
    groundDistance = std::max(0.0f, dist);
    // Rounding can push the dot product just past 1, where acos yields NaN, hence the clamp.
    groundAngle = std::acos(std::clamp(glm::dot(math::Normalized(groundNormal), Vector3(0, 1, 0)), -1.0f, 1.0f)) *
                  math::Rad2Deg;
    // World height of the surface below. Without a hit it is only the lower end of the search
    // range.
    groundPointY_ = centre.y - extent - groundDistance;
}

float ThirdPersonController::GroundHeight() const { return groundPointY_; }

void ThirdPersonController::CheckGround() {
    PlayerHandler* ph = Handler();
    // During a flip, or with checks switched off, the last ground readings and isGrounded_ stay as
    // they were.
    if ((ph && ph->isFlipping) || !CanCheckGround) return;
    MeasureGround();
    const bool g = isGrounded_;
    // Two thresholds keep the state from flickering on bumps: at or below the near one the
    // character is grounded, at or beyond the far one airborne, and in between it keeps its state.
    // A custom action counts as grounded at whatever distance, which also keeps heightReached at
    // the feet.
    if (customAction || groundDistance <= groundMinDistance) {
        if (!g) {
            // Must run before heightReached is updated further down, because the damage is worked
            // out from the peak of the fall that has just ended.
            if (!isDead()) CheckFallDamage();
            isGrounded_ = true;
        }
    } else if (groundDistance >= groundMaxDistance) {
        isGrounded_ = false;
    }
    const float lowest = LowestPointY();
    // Follows the feet on the ground and holds the highest point reached in the air, so a jump off
    // a roof is measured from the top of the jump.
    heightReached = isGrounded_ ? lowest : std::max(heightReached, lowest);
}

void ThirdPersonController::UpdateFooting(float dt) {
    // The angle is cut to whole degrees, so with a limit of 45 a slope of 45.9 still gives
    // footing.
    const bool footing = isGrounded_ && std::trunc(groundAngle) <= slopeLimit;
    // In the first steps of a jump the ground check can still report ground. Refreshing the
    // footing then would clear jumpedSinceFooting_ and open the coyote window for a second jump in
    // the air. In that case neither branch runs and the timer stands still.
    if (footing && !isJumping && !isStartingJump) {
        timeSinceFooting = 0;
        jumpedSinceFooting_ = false;
        footingAngle_ = groundAngle;
    } else if (!footing) {
        timeSinceFooting += dt;
    }
}

bool ThirdPersonController::HasFooting() const {
    if (isGrounded_ && std::trunc(groundAngle) <= slopeLimit) return true;
    // Off the ground, a jump is allowed for coyoteTime as long as the feet left the ground without
    // one. The small margin absorbs rounding in the summed steps: with 0.1 s and steps of 0.02,
    // the fifth step still counts.
    return !jumpedSinceFooting_ && timeSinceFooting <= coyoteTime + 1e-4f;
}

void ThirdPersonController::BufferedJump(float dt) {
    if (jumpBuffer <= 0) return;
    // The time is taken off first, but the jump is still tried on the step in which the buffer
    // runs out.
    jumpBuffer -= dt;
    // isGrounded_ is asked for separately because JumpConditions alone would also accept coyote
    // time, and a buffered press is meant for a landing.
    if (isGrounded_ && JumpConditions()) {
        jumpBuffer = 0;
        Jump(true);
    }
}

void ThirdPersonController::CheckFallDamage() {
    if (blockApplyFallDamage || customAction) return;
    // Only the drop beyond fallMinHeight hurts. From a peak of 10 to ground at 0 with a minimum of
    // 4 and fallDamage 5, the excess is 6 and the damage 30; fractions of a point are dropped.
    const float h = heightReached - groundPointY_ - fallMinHeight;
    if (h <= 0) return;
    const int amount = static_cast<int>(h * fallDamage);
    // A handler can refuse the damage; without one it goes through.
    if (PlayerHandler* ph = Handler(); ph && !ph->CanApplyDamage) return;
    Damage d;
    d.damageValue = static_cast<float>(amount);
    d.hitReaction = false;
    d.damageType = "Fall";
    // The character is both sender and receiver, as the fall has no other source.
    d.sender = transform;
    d.receiver = transform;
    d.hitPosition = transform->Position();
    TakeDamage(d);
}

void ThirdPersonController::CheckRagdoll() {
    // Repeated on each motor step while ragdolled, ahead of the movement stages, so input that
    // arrives in the meantime cannot steer the body.
    if (!ragdolled) return;
    input = inputSmooth = Vector3(0.0f);
    inputMagnitude = 0;
    moveDirection = Vector3(0.0f);
    isSprinting = false;
}

void ThirdPersonController::ControlCapsuleHeight() {
    // Runs on each motor step, which is how a change of isCrouching reaches the collider. Each
    // property is written only when it differs, so an unchanged capsule is left alone.
    CapsuleCollider* cap = _capsuleCollider.Get();
    if (!cap) return;
    const float h = isCrouching ? colliderHeight * crouchHeightFactor : colliderHeight;
    const Vector3 centre = capsuleOffset * h;
    if (std::fabs(cap->Radius() - colliderRadius) > 1e-5f) cap->SetRadius(colliderRadius);
    if (std::fabs(cap->Height() - h) > 1e-5f) cap->SetHeight(h);
    if (glm::length(cap->Center() - centre) > 1e-5f) cap->SetCenter(centre);
}

void ThirdPersonController::ControlJumpBehaviour(float dt) {
    // A jump is a steady upward push and not a single impulse: the vertical speed is set anew on
    // each step until jumpCounter runs out, and then gravity takes over. jumpHeight therefore acts
    // as a speed: 5 with multiplier 1 held for 0.3 s lifts the body about 1.5 m before it starts
    // to slow.
    if (!isJumping) return;
    jumpCounter -= dt;
    // isJumping ends with the push, well before landing. The velocity below is still written on
    // this last step.
    if (jumpCounter <= 0) {
        jumpCounter = 0;
        isJumping = false;
        if (PlayerHandler* ph = Handler()) ph->ActivateRagdoll();
    }
    if (Rigidbody* rb = _rigidbody.Get()) {
        Vector3 v = rb->Velocity();
        v.y = jumpHeight * jumpMultiplier;
        rb->SetVelocity(v);
    }
}

void ThirdPersonController::AirControl(float dt) {
    Rigidbody* rb = _rigidbody.Get();
    // Works only off the ground; MoveCharacter handles the grounded case, so the two do not both
    // steer in one step.
    if (!rb || rb->IsKinematic() || isGrounded_ || customAction || ragdolled) return;
    Vector3 v = rb->Velocity();
    if (jumpAirControl && !isDead() && !lockMovement && inputMagnitude > kInputThreshold) {
        // Steer, keeping the speed of a running jump.
        const Vector3 wanted = Flat(moveDirection) * std::max(airSpeed, glm::length(Flat(v)));
        // The share of the speed difference closed in this step. Clamping it to 1 keeps a large
        // airSmooth or a long step from overshooting. Only x and z are steered, leaving the fall
        // to gravity.
        const float k = math::Clamp01(airSmooth * dt);
        v.x += (wanted.x - v.x) * k;
        v.z += (wanted.z - v.z) * k;
    }
    // Land on what is below instead of passing into it within one step.
    if (!isJumping && !ledgeAssisting && v.y < 0 && groundFound_ && -v.y * dt > groundDistance) v.y = -groundDistance / dt;
    rb->SetVelocity(v);
}

void ThirdPersonController::LedgeAssist(float dt) {
    // Set again below only if a ledge is found. AirControl runs earlier in the step, so it sees
    // the value from the step before.
    ledgeAssisting = false;
    Rigidbody* rb = _rigidbody.Get();
    if (!rb || rb->IsKinematic() || isGrounded_ || isJumping || customAction || ragdolled || isDead() ||
        ledgeAssistHeight <= 0)
        return;
    // Heading for the lip: the stick, else the way the body flies.
    Vector3 v = rb->Velocity();
    Vector3 dir = Flat(moveDirection);
    if (inputMagnitude <= kInputThreshold || lockMovement) dir = Flat(v);
    // With almost no stick or sideways speed there is no clear heading to probe in, and
    // normalizing a zero vector is avoided.
    if (glm::length(dir) < 0.3f) return;
    dir = glm::normalize(dir);

    const Vector3 pos = transform->Position();
    const Vector3 bottom(pos.x, LowestPointY(), pos.z);
    const float minNormalY = std::cos(slopeLimit * math::Deg2Rad);
    RaycastHit face;
    // Looks for a face just above foot level, up to 0.25 m beyond the capsule's surface.
    if (!Physics::Raycast(bottom + Vector3(0, 0.03f, 0), dir, face, colliderRadius + 0.25f, groundLayer)) return;
    if (face.normal.y >= minNormalY) return;  // a ramp, not a face
    const float probeHeight = ledgeAssistHeight + 0.05f;
    // Starts 8 cm behind the face and 5 cm above the highest lip allowed, then looks down to foot
    // level for the top surface.
    const Vector3 probe = bottom + dir * (face.distance + 0.08f) + Vector3(0, probeHeight, 0);
    RaycastHit top;
    if (!Physics::Raycast(probe, Vector3(0, -1, 0), top, probeHeight, groundLayer)) return;
    const float rise = top.point.y - bottom.y;
    // The top must lie above the feet, within ledgeAssistHeight, and be flat enough to stand on.
    if (rise <= 0.0f || rise > ledgeAssistHeight || top.normal.y < minNormalY) return;
    // Tests whether the standing capsule would fit up there. The slightly smaller radius and the 5
    // cm lift keep walls alongside and the top surface itself from counting as obstacles.
    const float r = colliderRadius * 0.9f;
    const Vector3 standAt(probe.x, top.point.y, probe.z);
    if (Physics::CheckCapsule(standAt + Vector3(0, colliderRadius + 0.05f, 0),
                              standAt + Vector3(0, std::max(colliderRadius + 0.05f, colliderHeight - colliderRadius), 0), r,
                              groundLayer))
        return;
    // Up over the lip within a few steps (gravity of this step included), and on over it.
    ledgeAssisting = true;
    // Climbs the rise at a rate that would take 0.08 s: 0.24 m needs 3 m/s. ControlExtraGravity
    // and the physics step will still pull down in this step, so both are added in advance; with
    // -9.81 and -10 at dt 0.02 that makes about 3.4 m/s.
    const float lift = rise / 0.08f - (Physics::Gravity().y + extraGravity) * dt;
    v.y = std::max(v.y, lift);
    // The body needs at least 1.5 m/s towards the ledge, or it would rise beside the face and drop
    // back without getting over it. Faster movement is left as it is.
    const float along = glm::dot(Flat(v), dir);
    if (along < 1.5f) v += dir * (1.5f - along);
    rb->SetVelocity(v);
}

void ThirdPersonController::MoveCharacter(float dt) {
    Rigidbody* rb = _rigidbody.Get();
    // Cleared before the early return, so UpdateMaterial does not see a step from earlier while
    // the character is in the air.
    stepping_ = false;
    if (!rb || rb->IsKinematic() || !isGrounded_ || customAction || ragdolled) {
        isSliding = false;
        return;
    }
    Vector3 wanted(0.0f);
    if (!isDead() && !lockMovement) {
        wanted = Flat(moveDirection);
        // A diagonal must not be faster than straight ahead, while a shorter vector keeps its
        // length so that a half-pressed stick gives half speed.
        if (glm::length(wanted) > 1.0f) wanted = glm::normalize(wanted);
        wanted *= moveSpeed;
    }

    isSliding = groundFound_ && groundAngle > slopeLimit;
    const Vector3 n = math::Normalized(groundNormal);
    if (isSliding) {
        // Too steep to climb: keep what leads along or down the slope.
        const Vector3 intoSlope = -math::Normalized(Flat(n));
        // The horizontal part of the normal points downhill, so its opposite points into the
        // slope. With intoSlope (-1, 0, 0), a wish of (-3, 0, 2) has d = 3 and becomes (0, 0, 2):
        // the climb is gone and the sideways part remains.
        const float d = glm::dot(wanted, intoSlope);
        if (d > 0) wanted -= intoSlope * d;
    }
    // The speed is stored before the direction is tilted onto the slope and then applied again.
    // Otherwise projecting would shorten it: 4 m/s up a 30 degree slope would drop to about 3.5.
    const float wantedSpeed = glm::length(wanted);
    Vector3 along = wanted;
    if (!isSliding && wantedSpeed > 0.01f && groundAngle > 0.5f)
        along = math::Normalized(ProjectOnPlane(wanted, n)) * wantedSpeed;
    targetVelocity = along;

    Vector3 v = rb->Velocity();
    // Speeding up follows the input; with nothing pressed the body stops harder.
    const bool pressing = !isDead() && !lockMovement && glm::length(Flat(moveDirection)) > 0.01f;
    // The share of the gap to the wanted speed closed in this step: an acceleration of 10 at dt
    // 0.02 closes a fifth of it.
    const float k = math::Clamp01((pressing ? acceleration : braking) * dt);
    if (!isJumping && !isSliding && wantedSpeed > 0.01f && groundAngle > 0.5f) {
        // Along the slope, with the pull of gravity down the slope taken out beforehand, so
        // the step's gravity leaves the speed uphill, downhill and across the same.
        Vector3 inPlane = ProjectOnPlane(v, n);
        inPlane += (along - inPlane) * k;
        v = inPlane - ProjectOnPlane(Physics::Gravity(), n) * dt;
    } else {
        // On level ground, when sliding, or with no movement wanted, only the horizontal speed is
        // eased, so v.y keeps what gravity or a jump gave it.
        v.x += (along.x - v.x) * k;
        v.z += (along.z - v.z) * k;
    }

    // Comes before the pull to the ground below, because a step in progress sets stepping_ and
    // that pull would cancel its lift. The pull itself is capped at 4 m/s.
    StepUp(v, wanted, dt);
    // Keep to the ground over small drops and bumps.
    if (!isJumping && !stepping_ && !isSliding && groundDistance > 0.05f && groundDistance < groundMaxDistance)
        v.y = std::min(v.y, -std::min(groundDistance / dt, 4.0f));
    rb->SetVelocity(v);
}

void ThirdPersonController::StepUp(Vector3& v, const Vector3& wanted, float) {
    // Raises `v` when a low ledge blocks the way. The checks mirror LedgeAssist, but for a
    // grounded character and with the step limits.
    if (isJumping || glm::length(wanted) < kInputThreshold || stepOffsetMaxHeight <= 0) return;
    const Vector3 dir = math::Normalized(wanted);
    const Vector3 pos = transform->Position();
    const Vector3 bottom(pos.x, LowestPointY(), pos.z);
    const float minNormalY = std::cos(slopeLimit * math::Deg2Rad);

    RaycastHit face;
    // The ray starts 4 cm above the feet so that it passes over the floor itself and small
    // unevenness.
    if (!Physics::Raycast(bottom + Vector3(0, 0.04f, 0), dir, face, colliderRadius + stepOffsetDistance, groundLayer))
        return;
    if (face.normal.y >= minNormalY) return;  // a walkable ramp, not a ledge
    const float probeHeight = stepOffsetMaxHeight + 0.05f;
    // The downward probe lands 6 cm behind the face, which puts it on the top of the ledge and not
    // on its edge.
    const Vector3 probe = bottom + dir * (face.distance + 0.06f) + Vector3(0, probeHeight, 0);
    RaycastHit top;
    if (!Physics::Raycast(probe, Vector3(0, -1, 0), top, probeHeight, groundLayer)) return;
    const float rise = top.point.y - bottom.y;
    // Rises of 2 cm or less get no lift here, and higher ledges than stepOffsetMaxHeight stay
    // walls.
    if (rise <= 0.02f || rise > stepOffsetMaxHeight || top.normal.y < minNormalY) return;
    // Room for the capsule on top of the ledge.
    const float r = colliderRadius * 0.9f;
    const Vector3 standAt = Vector3(probe.x, top.point.y, probe.z);
    if (Physics::CheckCapsule(standAt + Vector3(0, colliderRadius + 0.05f, 0),
                              standAt + Vector3(0, std::max(colliderRadius + 0.05f, colliderHeight - colliderRadius), 0), r,
                              groundLayer))
        return;
    stepping_ = true;
    // Aims to cover the rise in stepSmooth seconds: 0.3 m in 0.1 s needs 3 m/s. The lower bound of
    // 0.02 keeps a zero stepSmooth from dividing by zero, and a faster upward speed is kept.
    v.y = std::max(v.y, rise / std::max(stepSmooth, 0.02f));
    const float k = glm::length(Flat(v));
    // The face may have stopped the body. It gets at least half the wanted speed back, so that it
    // moves onto the ledge while being lifted.
    if (k < glm::length(wanted) * 0.5f) {
        v.x = wanted.x * 0.5f;
        v.z = wanted.z * 0.5f;
    }
}

void ThirdPersonController::ControlExtraGravity(float dt) {
    PlayerHandler* ph = Handler();
    if ((ph && ph->isFlipping) || !CanCheckGround) return;
    Rigidbody* rb = _rigidbody.Get();
    // A body with its gravity switched off gets no extra pull either, and a jump's push is left
    // undisturbed.
    if (!rb || rb->IsKinematic() || isGrounded_ || isJumping || customAction || ragdolled || !rb->UseGravity()) return;
    Vector3 v = rb->Velocity();
    // Downward speeds are negative, so the larger value is the slower fall. At -14.9 with
    // extraGravity -10 and dt 0.02 the sum is -15.1, which a limit of -15 holds at -15.
    v.y = std::max(v.y + extraGravity * dt, limitFallVelocity);
    // AirControl has limited the landing speed already, but the pull just added can exceed it
    // again. With a gap of 0.05 and dt 0.02 the fall is held to 2.5 m/s, which just reaches the
    // ground.
    if (groundFound_ && v.y < 0 && -v.y * dt > groundDistance) v.y = -groundDistance / dt;
    rb->SetVelocity(v);
}

void ThirdPersonController::UpdateMaterial() {
    CapsuleCollider* cap = _capsuleCollider.Get();
    if (!cap) return;
    // High friction holds an idle character on a slope; none lets it move and slide freely.
    const bool idle = isGrounded_ && !isJumping && !stepping_ && !isSliding && inputMagnitude < kInputThreshold && !ragdolled;
    // The collider is written only when the idle state changes, or on the first call after Init.
    if (materialSet_ && idle == materialIdle_) return;
    materialSet_ = true;
    materialIdle_ = idle;
    if (ragdolled) {
        cap->SetFriction(0.6f);
        cap->SetFrictionCombine(MaterialCombine::Average);
    } else if (idle) {
        cap->SetFriction(1.0f);
        cap->SetFrictionCombine(MaterialCombine::Maximum);
    } else {
        cap->SetFriction(0.0f);
        cap->SetFrictionCombine(MaterialCombine::Minimum);
    }
}

// ---------------------------------------------------------------- locomotion and rotation

void ThirdPersonController::UpdateMoveDirection(const Transform* reference) {
    const float dt = Time::FixedDeltaTime();
    // Only inputSmooth is eased; the direction and magnitude below use the raw input, so steering
    // reacts at once.
    inputSmooth = math::Lerp(inputSmooth, input, 12.0f * dt);
    Vector3 in(input.x, 0.0f, input.z);
    inputMagnitude = std::min(1.0f, glm::length(in));
    // World axes serve when there is no reference, or when one looks so steeply up or down that
    // its flattened forward axis has no usable length.
    Vector3 fwd(0, 0, 1), right(1, 0, 0);
    if (reference) {
        const Vector3 f = math::Normalized(Flat(reference->Forward()));
        const Vector3 r = math::Normalized(Flat(reference->Right()));
        if (glm::length(f) > 0.5f) fwd = f;
        if (glm::length(r) > 0.5f) right = r;
    }
    // The stick is read relative to the reference: pushing forward moves along its flattened
    // forward axis. The length carries how far the stick is pressed, up to 1.
    moveDirection = right * in.x + fwd * in.z;
    if (glm::length(moveDirection) > 1.0f) moveDirection = glm::normalize(moveDirection);
}

void ThirdPersonController::ControlLocomotionType() {
    const float dt = Time::FixedDeltaTime();
    // A reference, so the changes to walkByDefault below land in freeSpeed itself.
    MovementSpeed& s = freeSpeed;
    // speedVal is the speed aimed at and moveSpeed follows it further down. A custom action or
    // ragdoll leaves speedVal as it was; crouching comes before exhaustion, and exhaustion before
    // the stick.
    if (customAction || ragdolled) {
        IsRunning = false;
    } else if (isCrouching) {
        IsRunning = false;
        speedVal += (s.crouchSpeed - speedVal) * math::Clamp01(s.movementSmooth * dt);
    } else if (StaminaEnd) {
        IsRunning = false;
        s.walkByDefault = true;
        speedVal = s.walkSpeed;
    } else {
        IsRunning = inputMagnitude > kRunThreshold;
        s.walkByDefault = false;
        if (alwaysWalkByDefault || inputMagnitude <= kRunThreshold) {
            speedVal = s.walkSpeed;
        } else {
            // Sprinting too runs at the running speed: upgrades and the speed booster set
            // that speed, and sprinting only changes the animation.
            speedVal += (s.runningSpeed - speedVal) * std::min(1.0f, dt);
        }
    }
    // Releasing the stick ends a sprint, including one switched on by a single press.
    if (isSprinting && inputMagnitude < kInputThreshold) isSprinting = false;
    // This second easing smooths the jumps in speedVal, such as the immediate drop to walking
    // speed when the stick falls to the run threshold.
    moveSpeed += (speedVal - moveSpeed) * std::min(1.0f, s.movementSmooth * dt);
    sprintWeight += ((isSprinting ? 1.0f : 0.0f) - sprintWeight) * math::Clamp01(4.0f * dt);
}

void ThirdPersonController::ControlRotationType() {
    Rigidbody* rb = _rigidbody.Get();
    if (lockRotation || customAction || ragdolled || isDead() || !rb) return;
    const Vector3 dir = Flat(moveDirection);
    // With the stick released the character keeps facing the way it last went.
    if (glm::length(dir) < kInputThreshold) return;
    const float dt = Time::FixedDeltaTime();
    // The share of the remaining turn made in this step: a rotationSpeed of 10 at dt 0.02 gives
    // 0.2 on the ground and 0.1 in the air.
    float rate = freeSpeed.rotationSpeed * dt * (isGrounded_ ? 1.0f : 0.5f);
    const Quaternion wanted = math::LookRotation(dir);
    rb->SetRotation(math::Slerp(transform->Rotation(), wanted, rate));
}

// ---------------------------------------------------------------- animator

void ThirdPersonController::UpdateAnimator() { UpdateAnimatorParameters(); }

void ThirdPersonController::UpdateAnimatorParameters() {
    // Damping runs on frame time, while the hanging check further down counts in fixed steps.
    const float dt = Time::DeltaTime();
    if (Animator* an = animator.Get(); an && an->IsActiveAndEnabled() && an->HasController()) {
        const float damp = freeSpeed.animationSmooth;
        float mag = inputMagnitude < kInputThreshold ? 0.0f : inputMagnitude;
        if (mag > 0 && !customAction) {
            const float run = std::max(freeSpeed.runningSpeed, 0.01f);
            // Ties the animation to the real speed, so the legs do not run while the body is still
            // speeding up. With a full stick and a running speed of 6, a moveSpeed of 3 gives 0.5
            // and 6 gives 1; only a sprint may go up to 1.5.
            mag = std::clamp(mag * (moveSpeed / run), 0.5f * mag, isSprinting ? 1.5f : 1.0f);
        }
        // Keeps the pose at a walk when the character is exhausted or set to walk, even if
        // moveSpeed is still coming down.
        if (StaminaEnd || alwaysWalkByDefault) mag = std::min(mag, 0.5f);
        horizontalSpeed = 0;  // free movement turns instead of strafing
        verticalSpeed = mag;
        an->SetBool("IsGrounded", isGrounded_);
        an->SetBool("IsCrouching", isCrouching);
        an->SetBool("IsSprinting", isSprinting);
        an->SetBool("IsSliding", isSliding);
        an->SetFloat("GroundDistance", groundDistance);
        if (Rigidbody* rb = _rigidbody.Get()) an->SetFloat("VerticalVelocity", rb->Velocity().y);
        an->SetFloat("InputMagnitude", mag, damp, dt);
        an->SetFloat("InputHorizontal", horizontalSpeed, damp, dt);
        an->SetFloat("InputVertical", verticalSpeed, damp, dt);
        an->SetFloat("RotationMagnitude", rotationMagnitude, damp, dt);
    }

    PlayerHandler* ph = Handler();
    Rigidbody* rb = _rigidbody.Get();
    // Detects a character that stays off the ground for a second in normal play. Landing resets
    // both the timer and the push; other player states and ragdolls do not add time.
    if (isGrounded_) {
        startchecking = false;
        groundOffTime = 0;
    } else if ((!ph || (ph->playerState == PlayerState::Normal && !ph->IsRagdolled))) {
        groundOffTime += Time::FixedDeltaTime();
        if (groundOffTime >= 1.0f && !startchecking) {
            Log::Info("goes there");
            startchecking = true;
            // Fixed once, 2 m below where the character hangs at that moment. Setting
            // startchecking with it keeps the target from sinking further on later updates.
            targetPos = transform->Position() - Vector3(0, 2, 0);
        }
    }
    // A character hanging in the air (caught on an edge) is pushed down to where it was
    // headed; one already below that point has nothing left to do.
    if (startchecking && !(ph && ph->IsRagdolled) && rb && !rb->IsKinematic()) {
        const Vector3 pos = transform->Position();
        if (pos.y > targetPos.y + 1e-4f) {
            const Vector3 to = targetPos - pos;
            const float step = speed * Time::FixedDeltaTime();
            // The height test above keeps this length over zero, so the division below is defined.
            // The last stretch is covered exactly, with no overshoot.
            const float len = glm::length(to);
            rb->SetPosition(len <= step ? targetPos : pos + to / len * step);
        }
    }

    if (ph && ph->playerState == PlayerState::Jetpack)
        if (GameController* gc = GameController::Instance(); gc && gc->jetpackEffect)
            gc->jetpackEffect->SetActive(inputMagnitude >= kInputThreshold);

    if (ph) {
        ph->IsMoving = inputMagnitude >= kInputThreshold;
        // The stored flag makes this camera change happen on the first movement only, until the
        // flag is cleared.
        if (ph->IsMoving && Prefs::GetInt(kFirstTimeLerpKey, 0) == 0) {
            Prefs::SetInt(kFirstTimeLerpKey, 1);
            ChangeCameraState("Default");
        }
    }
}

void ThirdPersonController::ResetInputAnimatorParameters() {
    // Writes the rest pose straight to the animator, without damping. The controller's own flags
    // stay as they are, so the next UpdateAnimatorParameters call replaces these values with the
    // live ones.
    Animator* an = animator.Get();
    if (!an || !an->HasController()) return;
    an->SetBool("IsSprinting", false);
    an->SetBool("IsSliding", false);
    an->SetBool("IsCrouching", false);
    an->SetBool("IsGrounded", true);
    an->SetFloat("GroundDistance", 0);
    an->SetFloat("InputHorizontal", 0);
    an->SetFloat("InputVertical", 0);
    an->SetFloat("InputMagnitude", 0);
}

bool ThirdPersonController::FindPlayingTaggedState(const std::string& tag, AnimatorStateInfo& out) const {
    // Within each layer the current state is tried before the one being blended in, so a tag is
    // found as soon as its transition starts. `out` is left untouched when the result is false.
    Animator* an = animator.Get();
    if (!an || !an->HasController()) return false;
    for (int layer = 0; layer < an->LayerCount(); ++layer) {
        AnimatorStateInfo cur = an->GetCurrentAnimatorStateInfo(layer);
        if (cur.IsTag(tag)) {
            out = cur;
            return true;
        }
        AnimatorStateInfo next = an->GetNextAnimatorStateInfo(layer);
        if (next.IsTag(tag)) {
            out = next;
            return true;
        }
    }
    return false;
}

void ThirdPersonController::ChangeCameraState(const std::string& stateName) {
    // The input component has first say in the camera; the scene's camera is addressed directly
    // only without one.
    if (ThirdPersonInput* in = InputComponent()) in->ChangeCameraStateWithLerp(stateName);
    else if (ThirdPersonCamera::instance) ThirdPersonCamera::instance->ChangeState(stateName, true);
}

// ---------------------------------------------------------------- stops

namespace {
void DampInputFloats(Animator* an) {
    // One call moves the floats only part of the way to zero, so it takes repeated calls to bring
    // them to rest.
    if (!an || !an->HasController()) return;
    const float dt = Time::DeltaTime();
    for (const char* p : {"InputMagnitude", "InputVertical", "InputHorizontal", "RotationMagnitude"})
        an->SetFloat(p, 0.0f, 0.2f, dt);
}
}  // namespace

void ThirdPersonController::StopCharacterQuick() {
    isSprinting = false;
    sprintWeight = 0;
    horizontalSpeed = verticalSpeed = 0;
    moveDirection = targetVelocity = Vector3(0.0f);
    input = inputSmooth = Vector3(0.0f);
    inputMagnitude = 0;
    moveSpeed = 0;
    // This drops the vertical speed as well, so a falling body halts and starts its fall anew. A
    // kinematic body has no velocity to clear and is skipped.
    if (Rigidbody* rb = _rigidbody.Get(); rb && !rb->IsKinematic()) rb->SetVelocity(Vector3(0.0f));
}

void ThirdPersonController::StopCharacter() {
    // The motor halts at once, while the animator's floats ease out so that the pose does not
    // snap.
    StopCharacterQuick();
    DampInputFloats(animator.Get());
}

void ThirdPersonController::StopCharacterWithLerp() {
    // Meant to be called step after step: at dt 0.02 each call takes 4% off the input and
    // moveSpeed and 8% off the velocity. moveDirection is cleared at once, so no new push works
    // against the slowdown.
    const float dt = Time::FixedDeltaTime();
    isSprinting = false;
    sprintWeight = 0;
    horizontalSpeed = verticalSpeed = 0;
    moveDirection = targetVelocity = Vector3(0.0f);
    const float f = std::min(1.0f, 2.0f * dt);
    input -= input * f;
    inputSmooth -= inputSmooth * f;
    inputMagnitude -= inputMagnitude * f;
    moveSpeed -= moveSpeed * f;
    if (Rigidbody* rb = _rigidbody.Get(); rb && !rb->IsKinematic()) {
        const Vector3 v = rb->Velocity();
        rb->SetVelocity(v - v * std::min(1.0f, 4.0f * dt));
    }
    DampInputFloats(animator.Get());
}

// ---------------------------------------------------------------- jump, sprint, crouch

bool ThirdPersonController::JumpConditions() const {
    // Grounded on walkable ground, or just off it (coyote time).
    return !isStartingJump && !customAction && !isCrouching && HasFooting() && currentStamina >= jumpStamina &&
           !isJumping && !isRolling && !isDead() && !ragdolled;
}

void ThirdPersonController::JumpInput() {
    if (currentStamina < jumpStamina)
        if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->ShowToast("No Stamina!");
    if (JumpConditions()) {
        // An older buffered press is dropped, or it would start a second jump on landing.
        jumpBuffer = 0;
        Jump(true);
    } else if (!isGrounded_ && !customAction && !isDead() && !ragdolled) {
        // Pressed just before landing: jump as the feet touch down.
        jumpBuffer = jumpBufferTime;
    }
}

void ThirdPersonController::Jump(bool consumeStamina) {
    // Jump tests no conditions itself; JumpInput and BufferedJump do so before calling it. The
    // counter runs only while isJumping is set, so a standing jump loses none of its push during
    // the delay.
    jumpCounter = jumpTimer;
    // Closes the coyote window until the feet have footing again.
    jumpedSinceFooting_ = true;
    onJump.Invoke();
    PlayerHandler* ph = Handler();
    // This compares the squared length, so an input shorter than about 0.32 counts as standing.
    const bool standing = glm::dot(input, input) < 0.1f;

    // The pogo jump has its own fixed strength and leaves before the level, animation and stamina
    // parts below, so it costs no stamina.
    if (ph && ph->playerState == PlayerState::PogoStick) {
        ChangeCameraState("PowerUp");
        if (ph->jumpTrail) ph->jumpTrail->SetActive(true);
        if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->JumpSound.Get());
        jumpHeight = 20;
        if (standing) StartRoutine(StandingJump());
        else isJumping = true;
        return;
    }

    const int level = SaveManager::GetManeuverabilityLevel();
    if (ph) {
        const float levelHeight = ph->GetJumpHeight(static_cast<float>(level + 1));
        // Off an edge the ground that counts is the one the feet left.
        const float angle = isGrounded_ ? groundAngle : footingAngle_;
        // On gentle ground the level alone decides. On steeper ground the present value is kept
        // unless it is under 6: with a value of 5 and a level height of 7 it becomes 8.
        if (angle < 15.0f) jumpHeight = levelHeight;
        else if (jumpHeight < 6.0f) jumpHeight = levelHeight + 1.0f;
    }
    Invoke(&ThirdPersonController::PlayJumpPlayerSound, 0.3f);
    Animator* an = animator.Get();
    // A standing jump starts its clip now and lifts off after jumpStandingDelay, while a running
    // jump pushes off with the next motor step that handles jumps.
    if (standing) {
        StartRoutine(StandingJump());
        if (an && an->HasController()) an->CrossFadeInFixedTime("Jump", 0.1f);
    } else {
        isJumping = true;
        if (an && an->HasController()) an->CrossFadeInFixedTime("JumpMove", 0.2f);
    }
    // The callers above have checked that enough stamina is left, so this cost cannot itself cause
    // exhaustion. Recovery then waits a full second.
    if (consumeStamina) {
        ReduceStamina(jumpStamina);
        currentStaminaRecoveryDelay = 1.0f;
    }
}

Routine ThirdPersonController::StandingJump() {
    // During the wait this flag makes JumpConditions refuse another jump and keeps UpdateFooting
    // from treating the ground as fresh footing.
    isStartingJump = true;
    co_await Seconds(jumpStandingDelay);
    isStartingJump = false;
    isJumping = true;
    PlayerHandler* ph = Handler();
    if (ph && ph->playerState == PlayerState::PogoStick) {
        // Held as a Ref and tested after the wait, because the handler may be gone by then.
        Ref<PlayerHandler> handler(ph);
        co_await Seconds(0.1f);
        if (handler) handler->DoBackflip();
    }
}

void ThirdPersonController::PlayJumpPlayerSound() {
    if (SoundManager* sm = SoundManager::Instance(); sm && sm->Sounds) sm->PlayEffect(sm->Sounds->JumpPlayer.Get());
}

void ThirdPersonController::JumpJetpack(bool) {
    // Only the animation changes here; the lift comes from MaintainJetpackHeight.
    if (Animator* an = animator.Get(); an && an->HasController()) an->CrossFadeInFixedTime("JumpUp", 0.1f);
}

void ThirdPersonController::Sprint(bool value) {
    const bool was = isSprinting;
    // These conditions guard only the start of a sprint. Asking for it to stop works in the air
    // too.
    const bool conditions = inputMagnitude > kInputThreshold && isGrounded_ && !isCrouching && !customAction && !isDead();
    if (value && conditions) {
        // With continuous sprint each press toggles and the release is ignored; otherwise the
        // sprint lasts as long as the button is held. The events below fire only on a real change.
        if (currentStamina > 0 && !StaminaEnd) isSprinting = useContinuousSprint ? !isSprinting : true;
    } else if (!value && !useContinuousSprint) {
        isSprinting = false;
    }
    if (!was && isSprinting) onStartSprinting.Invoke();
    if (was && !isSprinting) onFinishSprinting.Invoke();
}

void ThirdPersonController::SprintForcefully(bool value) {
    if (value) {
        const bool was = isSprinting;
        // Skips the input and stamina tests that Sprint makes. On the ground with continuous
        // sprint it still toggles, so a second call with true ends the sprint.
        isSprinting = (isGrounded_ && useContinuousSprint) ? !isSprinting : true;
        alwaysWalkByDefault = false;
        if (!was && isSprinting) onStartSprinting.Invoke();
    } else {
        isSprinting = false;
        onFinishSprinting.Invoke();
    }
}

void ThirdPersonController::Crouch() {
    if (!isGrounded_ || customAction || isDead()) return;
    if (isCrouching) {
        // Stand up only where there is head room.
        const Vector3 pos = transform->Position();
        // Probes the space between crouched and standing height. With height 1.8, factor 0.5 and
        // radius 0.3 the test runs from 0.9 to 1.5 above the origin. If something is there the
        // character stays crouched.
        const float r = colliderRadius * 0.9f;
        if (Physics::CheckCapsule(pos + Vector3(0, colliderHeight * crouchHeightFactor, 0),
                                  pos + Vector3(0, colliderHeight - colliderRadius, 0), r, groundLayer))
            return;
    }
    // The collider follows on the next motor step, through ControlCapsuleHeight.
    isCrouching = !isCrouching;
}

// ---------------------------------------------------------------- death and game operations

void ThirdPersonController::OnDeath() {
    // Clearing the jump flag also stops the upward push, so a character killed in mid-jump falls.
    isJumping = false;
    isSprinting = false;
    isStartingJump = false;
    if (Animator* an = animator.Get(); an && an->HasController()) an->CrossFadeInFixedTime("Dead", 0.2f);
}

void ThirdPersonController::DeadBySpikes() {
    AnimatorStateInfo dead;
    // Uses the same end test as CheckRemoveAfterDeath, but asks neither for isDead nor for
    // removeComponentsAfterDie, so a death played only by the animator is enough.
    if (!FindPlayingTaggedState("Dead", dead)) return;
    Log::Error(dead.ToString());
    Animator* an = animator.Get();
    if (an && !an->IsInTransition(0) && dead.normalizedTime >= 0.99f && groundDistance <= 0.15f) {
        Log::Error("RemoveComponents");
        RemoveComponents();
    }
}

void ThirdPersonController::CheckRemoveAfterDeath() {
    // Polled on each motor step: the parts go only when the death clip has practically finished,
    // no blend is running on the base layer and the body is within 15 cm of the ground, so that it
    // does not freeze in the air.
    if (!removeComponentsAfterDie || !isDead() || removed_) return;
    AnimatorStateInfo dead;
    Animator* an = animator.Get();
    if (FindPlayingTaggedState("Dead", dead) && an && !an->IsInTransition(0) && dead.normalizedTime >= 0.99f &&
        groundDistance <= 0.15f)
        RemoveComponents();
}

void ThirdPersonController::RemoveComponents() {
    // Both death checks can lead here, and the flag lets only the first one through.
    if (removed_) return;
    removed_ = true;
    // The body stays where it fell, posed by its animator, without physics or control.
    for (auto& c : gameObject->Components()) {
        Component* comp = c.get();
        if (dynamic_cast<ThirdPersonInput*>(comp) || dynamic_cast<LadderAction*>(comp) ||
            dynamic_cast<GenericAction*>(comp) || dynamic_cast<FootStep*>(comp) ||
            dynamic_cast<CharacterRagdoll*>(comp) || dynamic_cast<ZiplineAction*>(comp))
            Object::Destroy(comp);
    }
    if (_capsuleCollider) Object::Destroy(_capsuleCollider.Get());
    if (_rigidbody) Object::Destroy(_rigidbody.Get());
    // Comes last, since the lines above still read this component's fields.
    Object::Destroy(this);
}

void ThirdPersonController::MaintainJetpackHeight() {
    Rigidbody* rb = _rigidbody.Get();
    // The climb stops 20 m above the ground; below that each call adds one step of lift.
    if (!rb || groundDistance >= 20.0f) return;
    const float dt = Time::FixedDeltaTime();
    Vector3 normal(0.0f);
    RaycastHit hit;
    // A wide sphere looks upwards for a ceiling, reaching less far the higher the character
    // already is.
    const bool blocked = Physics::SphereCast(rb->Position(), 10.0f, Vector3(0, 1, 0), hit, 40.0f - groundDistance, groundLayer);
    if (blocked) {
        // Slows the climb near a ceiling: at dt 0.02 the lift is 1.08 m/s here, against 4.92 in
        // the open.
        liftSpeed = 1.0f + 4.0f * std::min(1.0f, dt);
        normal = hit.normal;
    } else {
        liftSpeed = 5.0f - 4.0f * std::min(1.0f, dt);
    }
    Vector3 move(0, liftSpeed * dt, 0);
    // Only the part along the ceiling is kept. Under a level one nothing of the upward move
    // remains, while a slanted one lets the body glide along it.
    if (blocked) move = ProjectOnPlane(move, math::Normalized(normal));
    rb->MovePosition(rb->Position() + move);
}

void ThirdPersonController::MoveRight() {
    // Also ends a temporary collider switch-off early. The push is along the world's x axis, not
    // the character's right, and changes the speed by 1 m/s whatever the mass.
    if (_capsuleCollider) _capsuleCollider->SetEnabled(true);
    if (_rigidbody) _rigidbody->AddForce(Vector3(1, 0, 0), ForceMode::VelocityChange);
}

void ThirdPersonController::MoveLeft() {
    if (_capsuleCollider) _capsuleCollider->SetEnabled(true);
    if (_rigidbody) _rigidbody->AddForce(Vector3(-1, 0, 0), ForceMode::VelocityChange);
}

void ThirdPersonController::DisableColliderTemporarily(float duration) { StartRoutine(DisableColliderFor(duration)); }

Routine ThirdPersonController::DisableColliderFor(float duration) {
    // A copy of the reference, tested again after the wait, because RemoveComponents may destroy
    // the capsule in the meantime.
    Ref<CapsuleCollider> cap = _capsuleCollider;
    if (cap) cap->SetEnabled(false);
    co_await Seconds(duration);
    if (cap) cap->SetEnabled(true);
}

// The strings are the names these methods are registered under, so they have to stay the same for
// calls by name even if a C++ method is renamed.
ENGINE_REGISTER_TYPE(ThirdPersonController)
    .Base("HealthController")
    .Method("StopCharacter", &ThirdPersonController::StopCharacter)
    .Method("StopCharacterQuick", &ThirdPersonController::StopCharacterQuick)
    .Method("StopCharacterWithLerp", &ThirdPersonController::StopCharacterWithLerp)
    .Method("UpdateAnimator", &ThirdPersonController::UpdateAnimator)
    .Method("UpdateAnimatorParameters", &ThirdPersonController::UpdateAnimatorParameters)
    .Method("ResetInputAnimatorParameters", &ThirdPersonController::ResetInputAnimatorParameters)
    .Method("ChangeStamina", &ThirdPersonController::ChangeStamina)
    .Method("Jump", &ThirdPersonController::Jump)
    .Method("JumpJetpack", &ThirdPersonController::JumpJetpack)
    .Method("DeadBySpikes", &ThirdPersonController::DeadBySpikes)
    .Method("MaintainJetpackHeight", &ThirdPersonController::MaintainJetpackHeight)
    .Method("MoveRight", &ThirdPersonController::MoveRight)
    .Method("MoveLeft", &ThirdPersonController::MoveLeft)
    .Method("DisableColliderTemporarily", &ThirdPersonController::DisableColliderTemporarily)
    .Method("SprintForcefully", &ThirdPersonController::SprintForcefully)
    .Method("Crouch", &ThirdPersonController::Crouch);

}  // namespace game
