#pragma once
// Animator: plays the states of an AnimatorController on a game object. Holds the
// parameters (bool, int, float, trigger), the current state of each layer and any
// cross-fade in progress, fires animation events and state enter/exit notifications,
// and stores the IK goals a character controller sets. The animation system advances
// every active animator once a frame (systems' late update, on scaled time unless the
// update mode says unscaled).
//
// Timing rules:
// - normalizedTime is the state's time divided by its length. A looping state keeps
//   growing past 1 (the integer part counts the loops); a non-looping state stops at 1.
//   A negative speed plays backwards down to 0.
// - Play, CrossFade and CrossFadeInFixedTime take effect at once: right after the call
//   the state info and IsInTransition already show the new state or fade.
// - A cross-fade lasts its duration in animator time (frame time × speed); when it has
//   run, the target is the current state and IsInTransition is false.
// - A cross-fade to the state already being faded to is ignored (so calling it every
//   step does not restart it); a cross-fade to the current state restarts that state
//   with a fade from its old playback.
// - Unknown parameters and states are reported once per name and animator as warnings.
#include "engine/animation/AnimatorController.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include <array>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };
enum class AnimatorUpdateMode { Normal, UnscaledTime };

template <>
struct EnumNames<AnimatorUpdateMode> {
    static const EnumInfo* Get();
};

struct AnimatorStateInfo {
    std::string name;
    std::string tag;
    int nameHash = 0;      // Animator::StringToHash(name); 0 when there is no state
    int fullPathHash = 0;  // hash of "<layer name>.<state name>"
    int tagHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;  // seconds at speed 1
    float speed = 1.0f;   // the state's speed (times its speed parameter)
    bool loop = false;

    bool IsValid() const { return nameHash != 0; }
    // The state's name, or its full path "<layer name>.<state name>".
    bool IsName(const std::string& n) const;
    bool IsTag(const std::string& t) const { return IsValid() && t == tag; }
    // "Death (tag 'Dead', normalizedTime 0.42, length 1.5 s)", for log lines.
    std::string ToString() const;
};

struct AnimatorTransitionInfo {
    std::string from, to;
    float normalizedTime = 0.0f;  // 0..1 through the fade
    float duration = 0.0f;        // seconds
    bool IsValid() const { return !to.empty(); }
};

// What an animation event listener receives.
struct AnimationEvent {
    std::string functionName;
    float floatParameter = 0.0f;
    int intParameter = 0;
    std::string stringParameter;
    std::string stateName;
    int layer = 0;
    float time = 0.0f;  // normalized time of the event in its state
};

class Animator : public Behaviour {
    ENGINE_COMPONENT(Animator)
public:
    Animator();
    ~Animator() override;

    float speed = 1.0f;
    bool applyRootMotion = false;  // stored for the controller; clips carry no root motion
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    // A controller asset to play; used when the animator has no controller of its own
    // (field "controller", written inline) when it is created.
    Ref<AnimatorControllerAsset> controllerAsset;

    void VisitFields(FieldVisitor& v) override;

    // Replaces the controller; parameters and layers start from their defaults. Later
    // edits of the fields take effect through this call too.
    void SetController(const AnimatorController& controller);
    const AnimatorController& Controller() const { return controller_; }
    bool HasController() const;

    // ---- parameters ----
    bool HasParameter(const std::string& name) const;
    void SetBool(const std::string& name, bool value);   // also sets or clears a trigger
    bool GetBool(const std::string& name) const;         // a trigger reads as set / not set
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    // Moves the float towards `value`, critically damped over `dampTime` seconds, by one
    // step of `deltaTime` (call it every step with that step's time).
    void SetFloat(const std::string& name, float value, float dampTime, float deltaTime);
    float GetFloat(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);

    // ---- states ----
    // layer -1: the first layer that has the state. normalizedTime -infinity: keep the
    // state's time if it is already playing, else start at 0.
    void Play(const std::string& state, int layer = -1,
              float normalizedTime = -std::numeric_limits<float>::infinity());
    void PlayInFixedTime(const std::string& state, int layer = -1, float fixedTime = 0.0f);
    // Fades over normalizedDuration × the target state's length.
    void CrossFade(const std::string& state, float normalizedDuration, int layer = -1,
                   float normalizedTimeOffset = 0.0f, float normalizedTransitionTime = 0.0f);
    void CrossFadeInFixedTime(const std::string& state, float seconds, int layer = -1,
                              float fixedTimeOffset = 0.0f, float normalizedTransitionTime = 0.0f);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    // The target of the fade in progress; invalid (IsValid false) when there is none.
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer = 0) const;
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    bool HasState(int layer, const std::string& state) const;

    int LayerCount() const;
    std::string GetLayerName(int layer) const;
    int GetLayerIndex(const std::string& layerName) const;  // -1 when unknown
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);

    // Advances by deltaTime seconds (before the animator's own speed is applied).
    void Update(float deltaTime);
    // Parameters back to their defaults and every layer to its default state.
    void Rebind();

    // ---- notifications ----
    Event<const AnimatorStateInfo&, int> onStateEnter;  // (state, layer)
    Event<const AnimatorStateInfo&, int> onStateExit;
    Event<const AnimationEvent&> onAnimationEvent;
    Event<int> onAnimatorIK;  // after every update, once per layer: set IK goals here
    using ListenerToken = uint64_t;
    // Calls fn whenever `state` of `layer` passes normalizedTime (each loop). Returns 0
    // (and warns) when the state does not exist.
    ListenerToken AddStateEventListener(const std::string& state, float normalizedTime,
                                        std::function<void()> fn, int layer = 0);
    bool RemoveStateEventListener(ListenerToken token);

    // ---- IK goals (stored for the figure and the controller) ----
    void SetIKPosition(AvatarIKGoal goal, const Vector3& position);
    Vector3 GetIKPosition(AvatarIKGoal goal) const;
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    float GetIKPositionWeight(AvatarIKGoal goal) const;
    void SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation);
    Quaternion GetIKRotation(AvatarIKGoal goal) const;
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    float GetIKRotationWeight(AvatarIKGoal goal) const;
    void SetLookAtPosition(const Vector3& position);
    Vector3 GetLookAtPosition() const { return lookAtPosition_; }
    void SetLookAtWeight(float weight);
    float GetLookAtWeight() const { return lookAtWeight_; }

    // ---- read access for the figure pose ----
    const AnimatorStateDef* CurrentStateDef(int layer) const;
    const AnimatorStateDef* NextStateDef(int layer) const;
    // 0..1 through the fade in progress; 0 when there is none.
    float TransitionWeight(int layer) const;
    // Normalized time of the current state and of the fade's target (0 when none).
    float CurrentNormalizedTime(int layer) const;
    float NextNormalizedTime(int layer) const;

    static int StringToHash(const std::string& s);

    // Engine internals.
    void InternalCreate() override;
    void InternalEnable() override;
    void InternalDisable() override;

private:
    struct Param {
        std::string name;
        AnimatorParameterType type;
        float f = 0;
        int i = 0;
        bool b = false;
        float dampVelocity = 0;
    };
    struct Condition {
        int param;
        AnimatorConditionMode mode;
        float threshold;
    };
    struct TransitionRt {
        int from;  // -1: any state
        int to;
        AnimatorTransition def;  // copies: the runtime does not point into controller_
        std::vector<Condition> conditions;
    };
    struct StateRt {
        AnimatorStateDef def;
        float length;
        int nameHash, fullPathHash, tagHash;
        int speedParam = -1;
    };
    struct Layer {
        std::string name;
        float weight = 1;
        std::vector<StateRt> states;
        std::unordered_map<std::string, int> stateIndex;
        std::vector<TransitionRt> transitions;
        int defaultState = -1;
        int current = -1;
        float currentNorm = 0;
        int next = -1;
        float nextNorm = 0;
        float transElapsed = 0, transDuration = 0;
        bool selfFade = false;  // fading from a state to a fresh start of itself
    };
    struct CodeListener {
        ListenerToken token;
        int layer, state;
        float time;
        std::function<void()> fn;
    };

    void EnsureBuilt() const;
    void Build();
    void ResetLayers();
    Param* FindParam(const std::string& name, AnimatorParameterType wanted, const char* op);
    const Param* FindParam(const std::string& name, AnimatorParameterType wanted, const char* op) const;
    int ResolveLayer(const std::string& state, int layer, const char* op) const;
    float StateSpeed(const Layer& l, int state) const;
    AnimatorStateInfo MakeInfo(int layer, int state, float norm) const;
    void EnterState(int layer, int state);
    void ExitState(int layer, int state, float norm);
    void CancelFade(int layer);
    void SwitchTo(int layer, int state, float norm);
    void StartFade(int layer, int target, float seconds, float targetNorm, float startFraction);
    void FinishFade(int layer);
    float Advance(int layer, int state, float norm, float dt);
    void CollectEvents(int layer, int state, float from, float to);
    bool ConditionsHold(const TransitionRt& t) const;
    bool ExitTimeReached(const Layer& l, const TransitionRt& t, float prevNorm) const;
    void EvaluateTransitions(int layer, float prevNorm);
    void DispatchPending();
    void WarnOnce(const std::string& key, const std::string& message) const;
    std::string OwnerName() const;

    AnimatorController controller_;
    bool built_ = false;
    std::vector<Param> params_;
    std::unordered_map<std::string, int> paramIndex_;
    std::vector<Layer> layers_;
    std::vector<CodeListener> listeners_;
    ListenerToken nextToken_ = 0;
    // Notifications raised inside Update are delivered after the step, when the state is consistent.
    std::vector<std::function<void()>> pending_;
    bool updating_ = false;
    mutable std::set<std::string> warned_;

    std::array<Vector3, 4> ikPosition_{};
    std::array<Quaternion, 4> ikRotation_{};
    std::array<float, 4> ikPositionWeight_{};
    std::array<float, 4> ikRotationWeight_{};
    Vector3 lookAtPosition_{0.0f};
    float lookAtWeight_ = 0.0f;
};

}  // namespace engine
