#pragma once
// AnimatorController: the description an Animator plays — parameters, layers, states
// (name, tag, length, loop, speed, events), the default state and transitions with
// conditions. Plain data: built in code with the Add* helpers or read from a file through
// VisitFields (the names below are the names a file uses). AnimatorControllerAsset is
// the same as a data asset file ("<Name>.asset.json", type "AnimatorControllerAsset").
#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/serialize/Asset.h"
#include <string>
#include <vector>

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

// Which parts of the figure a layer drives (the base layer always drives all of them).
enum class AnimatorLayerMask { FullBody, UpperBody };

template <>
struct EnumNames<AnimatorParameterType> {
    static const EnumInfo* Get();
};
template <>
struct EnumNames<AnimatorConditionMode> {
    static const EnumInfo* Get();
};
template <>
struct EnumNames<AnimatorLayerMask> {
    static const EnumInfo* Get();
};

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
    void VisitFields(FieldVisitor& v);
};

// A named event fired when a state's normalized time passes `time` (every loop of a
// looping state). Delivered to the animator's listeners and, by name, to methods
// registered on the behaviours of the animator's object.
struct AnimationEventDef {
    float time = 0.0f;  // normalized, 0..1
    std::string functionName;
    float floatParameter = 0.0f;
    int intParameter = 0;
    std::string stringParameter;
    void VisitFields(FieldVisitor& v);
};

struct AnimatorStateDef {
    std::string name;
    std::string tag;
    float length = 1.0f;  // seconds at speed 1
    bool loop = false;
    float speed = 1.0f;
    std::string speedParameter;  // optional float parameter multiplying the speed
    // Procedural motion the figure shows in this state ("Idle", "Locomotion", "Jump",
    // "Fall", "Hang", "Climb", "Crouch", "Dead", "Action", "Flip"); empty: taken from
    // the state's name when it names one, else the rest pose.
    std::string motion;
    std::string motionParameter;  // optional float parameter scaling the motion (e.g. "InputMagnitude")
    std::vector<AnimationEventDef> events;
    void VisitFields(FieldVisitor& v);
};

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0.0f;
    void VisitFields(FieldVisitor& v);
};

struct AnimatorTransition {
    std::string from;  // empty or "Any": from any state
    std::string to;
    bool hasExitTime = false;
    float exitTime = 1.0f;      // normalized time of the source state
    float duration = 0.1f;      // seconds when fixedDuration, else a fraction of the source length
    bool fixedDuration = true;
    float offset = 0.0f;        // normalized start time of the target
    bool canTransitionToSelf = false;  // for transitions from any state
    std::vector<AnimatorCondition> conditions;
    void VisitFields(FieldVisitor& v);

    bool FromAnyState() const { return from.empty() || from == "Any"; }
};

struct AnimatorLayerDef {
    std::string name = "Base Layer";
    float defaultWeight = 1.0f;
    AnimatorLayerMask mask = AnimatorLayerMask::FullBody;
    std::string defaultState;  // empty: the first state
    std::vector<AnimatorStateDef> states;
    std::vector<AnimatorTransition> transitions;
    void VisitFields(FieldVisitor& v);

    const AnimatorStateDef* FindState(const std::string& stateName) const;
};

class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayerDef> layers;

    void VisitFields(FieldVisitor& v);

    // ---- building in code ----
    AnimatorController& AddParameter(const std::string& paramName, AnimatorParameterType type);
    AnimatorController& AddFloat(const std::string& n, float def = 0.0f);
    AnimatorController& AddInt(const std::string& n, int def = 0);
    AnimatorController& AddBool(const std::string& n, bool def = false);
    AnimatorController& AddTrigger(const std::string& n);
    // Adds a layer; the first one added is the base layer.
    AnimatorLayerDef& AddLayer(const std::string& layerName, float weight = 1.0f,
                               AnimatorLayerMask mask = AnimatorLayerMask::FullBody);
    // Adds a state to a layer (the base layer, created if missing, by default).
    AnimatorStateDef& AddState(const std::string& stateName, float length, bool loop = false,
                               const std::string& tag = {}, int layer = 0);
    AnimatorTransition& AddTransition(const std::string& from, const std::string& to, int layer = 0);

    const AnimatorParameter* FindParameter(const std::string& paramName) const;

    // Problems that make parts of the controller unusable, each with where it is and why
    // ("layer 'Base Layer' transition 2: unknown target state 'Jmp'"). Empty when sound.
    std::vector<std::string> Validate() const;
};

class AnimatorControllerAsset : public Asset {
    ENGINE_COMPONENT(AnimatorControllerAsset)
public:
    AnimatorController controller;
    void VisitFields(FieldVisitor& v) override { controller.VisitFields(v); }
};

}  // namespace engine
