/*
 * Turns animation events into step effects. OnStart subscribes to the animator, and
 * OnAnimationEvent sends each event to the ground or ladder handler by its name. Both handlers
 * check the player's state before acting, because a clip can go on marking steps when the
 * character isn't really walking or climbing.
 */
#include "game/gameplay/character/FootStep.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/ThirdPersonController.h"

namespace game {

using namespace engine;

void FootStep::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("audioSource", audioSource);
    v("footStepClips", footStepClips);
    v("leftFoot", leftFoot);
    v("rightFoot", rightFoot);
    v("ladderStepTag", ladderStepTag);
    v("footRadius", footRadius);
    v("volumeScale", volumeScale);
}

ThirdPersonController* FootStep::Controller() {
    if (!controller_) controller_ = GetComponent<ThirdPersonController>();
    return controller_.Get();
}

void FootStep::OnStart() {
    if (!audioSource) audioSource = GetComponent<AudioSource>();
    Animator* an = GetComponentInChildren<Animator>(true);
    // The controller's own animator wins over one found among the children, so the events come
    // from the figure it drives.
    if (ThirdPersonController* cc = Controller(); cc && cc->GetAnimator()) an = cc->GetAnimator();
    if (an) an->onAnimationEvent.AddListener([this](const AnimationEvent& e) { OnAnimationEvent(e); }, this);
}

void FootStep::OnAnimationEvent(const AnimationEvent& e) {
    // The subscription outlives disabling, so a disabled component has to turn events away here.
    if (!IsActiveAndEnabled()) return;
    if (e.functionName == "FootStep") StepOnGround(e.intParameter);
    else if (e.functionName == "LadderStep") StepOnLadder(e.intParameter);
}

// Foot 0 is left, and other values count as right. Without a foot transform the point is estimated
// from the body: with Right along +X at the origin, foot 1 gives (0.1, 0.05, 0).
Vector3 FootStep::FootPosition(int foot) const {
    if (foot == 0 && leftFoot) return leftFoot->Position();
    if (foot != 0 && rightFoot) return rightFoot->Position();
    // The figure's feet sit a hand's width either side of its origin.
    return transform->Position() + transform->Right() * (foot == 0 ? -0.1f : 0.1f) + Vector3(0, 0.05f, 0);
}

void FootStep::StepOnGround(int) {
    ThirdPersonController* cc = Controller();
    PlayerHandler* ph = cc ? cc->Handler() : nullptr;
    // The player handler's word comes first; without one, input of at least 0.1 counts as moving
    // and control is assumed.
    const bool moving = ph ? ph->IsMoving : (cc && cc->inputMagnitude >= 0.1f);
    const bool control = ph ? ph->CanControl : true;
    const bool climbing = ph && ph->IsClimbing;
    if (!moving || !control || climbing) return;
    // Counted before the audio checks, so steps add up even with no source or clip to play.
    if (GameController* gc = GameController::Instance()) gc->StepCount++;

    AudioSource* src = audioSource.Get();
    if (!src) return;
    AudioClip* clip = nullptr;
    if (!footStepClips.empty()) {
        // Takes the clips in turn: three clips play as 0, 1, 2, 0. An empty slot is silent but
        // still uses up its turn.
        clip = footStepClips[nextClip_++ % footStepClips.size()].Get();
    } else {
        // Made at the first step that needs it, then kept and reused by this component.
        if (!defaultClip_) defaultClip_ = Synth::MakePreset("footstep", 7);
        clip = defaultClip_.get();
    }
    if (!clip) return;
    // Read at each step, so a changed effects volume is heard from the next one.
    src->volume = SaveManager::GetSFXVolume();
    src->PlayOneShot(clip, volumeScale);
}

void FootStep::StepOnLadder(int foot) {
    ThirdPersonController* cc = Controller();
    PlayerHandler* ph = cc ? cc->Handler() : nullptr;
    // Unlike a ground step, a ladder step needs a player handler, as nothing else tells whether
    // the climber is moving.
    if (!ph || !ph->IsLadderMoving) return;
    bool onRung = false;
    // Triggers are included so that rungs may be trigger volumes that don't block the climber.
    for (Collider* c : Physics::OverlapSphere(FootPosition(foot), footRadius, LayerMask::AllLayers,
                                              QueryTriggerInteraction::Collide))
        if (c->gameObject->CompareTag(ladderStepTag)) {
            onRung = true;
            break;
        }
    if (!onRung) return;
    SoundManager* sm = SoundManager::Instance();
    // Skipped while another effect plays, so quick steps don't pile up or cut it off.
    if (sm && sm->Sounds && !sm->IsEffectsPlaying()) sm->PlayEffect(sm->Sounds->LadderSound.Get());
}

ENGINE_REGISTER_TYPE(FootStep);

}  // namespace game
