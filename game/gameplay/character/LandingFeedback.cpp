/*
 * Detects landings by comparing the controller's grounded state between physics steps. Air time
 * and the fastest fall speed build up in the air; touch-down after enough air time plays the sound
 * and emits dust scaled by that speed.
 */
#include "game/gameplay/character/LandingFeedback.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Rigidbody.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include <algorithm>

using namespace engine;

namespace game {

void LandingFeedback::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("controller", controller);
    v("dust", dust);
    v("landSound", landSound);
    v("minAirTime", minAirTime);
    v("dustPerSpeed", dustPerSpeed);
}

void LandingFeedback::OnStart() {
    if (!controller) controller = GetComponent<ThirdPersonController>();
    if (ThirdPersonController* cc = controller.Get()) wasGrounded_ = cc->isGrounded();
}

void LandingFeedback::OnPhysicsStep() {
    ThirdPersonController* cc = controller.Get();
    if (!cc || cc->customAction || cc->isDead()) {
        // Time spent dead or in a custom action must not count towards a landing.
        airTime_ = 0;
        return;
    }
    const bool grounded = cc->isGrounded();
    if (!grounded) {
        airTime_ += Time::FixedDeltaTime();
        // Keeps the peak, because contact may already have slowed the body by the step that
        // reports it grounded.
        if (Rigidbody* rb = cc->GetRigidbody()) fallSpeed_ = std::max(fallSpeed_, -rb->Velocity().y);
    } else if (!wasGrounded_ && airTime_ >= minAirTime) {
        ++lands;
        if (SoundManager* sm = SoundManager::Instance(); sm && landSound) sm->PlayEffect(landSound.Get());
        if (ParticleSystem* ps = dust.Get()) {
            ps->transform->SetPosition(Vector3(transform->Position().x, cc->GroundHeight() + 0.05f, transform->Position().z));
            // At 3 particles per m/s, a 5 m/s fall emits 15; 1 m/s is raised to 6 and 20 m/s cut
            // to 40.
            ps->Emit(std::clamp(static_cast<int>(fallSpeed_ * dustPerSpeed), 6, 40));
        }
    }
    // Cleared only after the landing above has used both values.
    if (grounded) {
        airTime_ = 0;
        fallSpeed_ = 0;
    }
    wasGrounded_ = grounded;
}

ENGINE_REGISTER_TYPE(LandingFeedback);

}  // namespace game
