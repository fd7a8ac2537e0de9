/*
 * Describes animator data to field visitors, offers helpers that build it in code, and checks that
 * it hangs together. States, transitions, conditions and parameters refer to one another by name,
 * and those names are resolved by linear search through the vectors. The Add helpers append
 * without checking anything, so pieces can be added in any order. Validate is the step that finds
 * broken links, and it should run once building or loading is done.
 */
#include "engine/animation/AnimatorController.h"
#include "engine/core/TypeRegistry.h"
#include <fmt/format.h>
#include <cmath>
#include <set>

namespace engine {

ENGINE_REGISTER_TYPE(AnimatorControllerAsset);

// The numbers must match the order of the enumerators in the header: Float is 0 and Trigger is 3.
// The static table is built on the first call and the returned pointer stays valid afterwards.
const EnumInfo* EnumNames<AnimatorParameterType>::Get() {
    static const EnumInfo info{{{"Float", 0}, {"Int", 1}, {"Bool", 2}, {"Trigger", 3}}};
    return &info;
}
const EnumInfo* EnumNames<AnimatorConditionMode>::Get() {
    // Same pairing with the enum order. Inserting a mode in the middle of the enum shifts the
    // later values, so this table has to change with it.
    static const EnumInfo info{
        {{"If", 0}, {"IfNot", 1}, {"Greater", 2}, {"Less", 3}, {"Equals", 4}, {"NotEqual", 5}}};
    return &info;
}
const EnumInfo* EnumNames<AnimatorLayerMask>::Get() {
    static const EnumInfo info{{{"FullBody", 0}, {"UpperBody", 1}}};
    return &info;
}

// The three defaults are visited whatever the type is, so the set of fields does not depend on it.
void AnimatorParameter::VisitFields(FieldVisitor& v) {
    v("name", name);
    v("type", type);
    v("defaultFloat", defaultFloat);
    v("defaultInt", defaultInt);
    v("defaultBool", defaultBool);
}

void AnimationEventDef::VisitFields(FieldVisitor& v) {
    v("time", time);
    v("functionName", functionName);
    v("floatParameter", floatParameter);
    v("intParameter", intParameter);
    v("stringParameter", stringParameter);
}

void AnimatorStateDef::VisitFields(FieldVisitor& v) {
    v("name", name);
    v("tag", tag);
    v("length", length);
    v("loop", loop);
    v("speed", speed);
    v("speedParameter", speedParameter);
    v("motion", motion);
    v("motionParameter", motionParameter);
    v("events", events);
}

void AnimatorCondition::VisitFields(FieldVisitor& v) {
    v("parameter", parameter);
    v("mode", mode);
    v("threshold", threshold);
}

void AnimatorTransition::VisitFields(FieldVisitor& v) {
    v("from", from);
    v("to", to);
    v("hasExitTime", hasExitTime);
    v("exitTime", exitTime);
    v("duration", duration);
    v("fixedDuration", fixedDuration);
    v("offset", offset);
    v("canTransitionToSelf", canTransitionToSelf);
    v("conditions", conditions);
}

void AnimatorLayerDef::VisitFields(FieldVisitor& v) {
    v("name", name);
    v("defaultWeight", defaultWeight);
    v("mask", mask);
    v("defaultState", defaultState);
    v("states", states);
    v("transitions", transitions);
}

// Returns the first match, or null when no state has the name. The pointer refers into states, so
// adding a state can leave it dangling.
const AnimatorStateDef* AnimatorLayerDef::FindState(const std::string& stateName) const {
    for (auto& s : states)
        if (s.name == stateName) return &s;
    return nullptr;
}

void AnimatorController::VisitFields(FieldVisitor& v) {
    v("name", name);
    v("parameters", parameters);
    v("layers", layers);
}

// Duplicate and empty names are accepted here and reported by Validate. Returning the controller
// lets calls be chained.
AnimatorController& AnimatorController::AddParameter(const std::string& paramName, AnimatorParameterType type) {
    AnimatorParameter p;
    p.name = paramName;
    p.type = type;
    parameters.push_back(p);
    return *this;
}
AnimatorController& AnimatorController::AddFloat(const std::string& n, float def) {
    AddParameter(n, AnimatorParameterType::Float);
    // Relies on AddParameter having just appended, so back() is the new parameter.
    parameters.back().defaultFloat = def;
    return *this;
}
AnimatorController& AnimatorController::AddInt(const std::string& n, int def) {
    AddParameter(n, AnimatorParameterType::Int);
    parameters.back().defaultInt = def;
    return *this;
}
AnimatorController& AnimatorController::AddBool(const std::string& n, bool def) {
    AddParameter(n, AnimatorParameterType::Bool);
    parameters.back().defaultBool = def;
    return *this;
}
AnimatorController& AnimatorController::AddTrigger(const std::string& n) {
    return AddParameter(n, AnimatorParameterType::Trigger);
}

// The returned reference lives in the layers vector. Finish using it before adding another layer,
// which may move the elements.
AnimatorLayerDef& AnimatorController::AddLayer(const std::string& layerName, float weight, AnimatorLayerMask mask) {
    AnimatorLayerDef l;
    l.name = layerName;
    l.defaultWeight = weight;
    l.mask = mask;
    layers.push_back(std::move(l));
    return layers.back();
}

// Missing layers are created up to the requested index. On an empty controller, layer 2 creates
// "Base Layer", "Layer 1" and "Layer 2" before the state is added to the last. The returned
// reference can be invalidated by the next state added to that layer, or by a new layer.
AnimatorStateDef& AnimatorController::AddState(const std::string& stateName, float length, bool loop,
                                               const std::string& tag, int layer) {
    while (static_cast<int>(layers.size()) <= layer) AddLayer(layers.empty() ? "Base Layer" : fmt::format("Layer {}", layers.size()));
    AnimatorStateDef s;
    s.name = stateName;
    s.length = length;
    s.loop = loop;
    s.tag = tag;
    layers[layer].states.push_back(std::move(s));
    return layers[layer].states.back();
}

// Fills in missing layers as AddState does. The state names are stored unchecked, so a transition
// may be added before the states it joins.
AnimatorTransition& AnimatorController::AddTransition(const std::string& from, const std::string& to, int layer) {
    while (static_cast<int>(layers.size()) <= layer) AddLayer(layers.empty() ? "Base Layer" : fmt::format("Layer {}", layers.size()));
    AnimatorTransition t;
    t.from = from;
    t.to = to;
    layers[layer].transitions.push_back(std::move(t));
    return layers[layer].transitions.back();
}

const AnimatorParameter* AnimatorController::FindParameter(const std::string& paramName) const {
    for (auto& p : parameters)
        if (p.name == paramName) return &p;
    return nullptr;
}

// Collects problems instead of stopping at the first, so one call can report several. The
// controller itself is left unchanged.
std::vector<std::string> AnimatorController::Validate() const {
    std::vector<std::string> errors;
    std::set<std::string> paramNames;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const auto& p = parameters[i];
        // Unnamed parameters never enter the set, so two of them give two "empty name" errors and
        // no duplicate error. insert().second is false when the name is already there.
        if (p.name.empty()) errors.push_back(fmt::format("parameter {}: empty name", i));
        else if (!paramNames.insert(p.name).second)
            errors.push_back(fmt::format("parameter {}: duplicate name '{}'", i, p.name));
    }
    for (size_t li = 0; li < layers.size(); ++li) {
        const auto& l = layers[li];
        const std::string where = fmt::format("layer '{}'", l.name);
        // Created afresh for each layer, so two layers may use the same state name.
        std::set<std::string> stateNames;
        for (size_t si = 0; si < l.states.size(); ++si) {
            const auto& s = l.states[si];
            if (s.name.empty()) errors.push_back(fmt::format("{} state {}: empty name", where, si));
            else if (!stateNames.insert(s.name).second)
                errors.push_back(fmt::format("{} state {}: duplicate name '{}'", where, si, s.name));
            // Written as a negated comparison so that NaN fails as well. Infinity passes the
            // comparison and is caught by isfinite.
            if (!(s.length > 0.0f) || !std::isfinite(s.length))
                errors.push_back(fmt::format("{} state '{}': length must be above 0 (is {})", where, s.name, s.length));
            // Zero and negative speeds pass; NaN and infinities are reported.
            if (!std::isfinite(s.speed))
                errors.push_back(fmt::format("{} state '{}': speed is not a number", where, s.name));
            // An empty name means the optional parameter is not used, which is no error.
            auto checkFloatParam = [&](const std::string& pn, const char* what) {
                if (pn.empty()) return;
                const AnimatorParameter* p = FindParameter(pn);
                if (!p) errors.push_back(fmt::format("{} state '{}': unknown {} '{}'", where, s.name, what, pn));
                else if (p->type != AnimatorParameterType::Float)
                    errors.push_back(fmt::format("{} state '{}': {} '{}' is not a float", where, s.name, what, pn));
            };
            checkFloatParam(s.speedParameter, "speed parameter");
            checkFloatParam(s.motionParameter, "motion parameter");
        }
        if (l.states.empty() && !l.transitions.empty())
            errors.push_back(fmt::format("{}: transitions but no states", where));
        // An empty default is accepted, as it stands for the first state.
        if (!l.defaultState.empty() && !l.FindState(l.defaultState))
            errors.push_back(fmt::format("{}: unknown default state '{}'", where, l.defaultState));
        for (size_t ti = 0; ti < l.transitions.size(); ++ti) {
            const auto& t = l.transitions[ti];
            const std::string tw = fmt::format("{} transition {}", where, ti);
            // Transitions from any state have no source to look up. The target below is looked up
            // in either case, within the same layer.
            if (!t.FromAnyState() && !l.FindState(t.from))
                errors.push_back(fmt::format("{}: unknown source state '{}'", tw, t.from));
            if (!l.FindState(t.to)) errors.push_back(fmt::format("{}: unknown target state '{}'", tw, t.to));
            // The negated test also reports a NaN duration, while zero passes.
            if (!(t.duration >= 0.0f)) errors.push_back(fmt::format("{}: negative duration", tw));
            if (!t.hasExitTime && t.conditions.empty())
                errors.push_back(fmt::format("{}: neither an exit time nor a condition", tw));
            for (size_t ci = 0; ci < t.conditions.size(); ++ci) {
                const auto& c = t.conditions[ci];
                const AnimatorParameter* p = FindParameter(c.parameter);
                if (!p) {
                    errors.push_back(fmt::format("{} condition {}: unknown parameter '{}'", tw, ci, c.parameter));
                    // The checks below read the parameter's type, so an unknown one has to end
                    // here.
                    continue;
                }
                // If and IfNot belong with Bool and Trigger, the other modes with Float and Int.
                // Greater on a Bool gives false against true and is reported.
                bool flagMode = c.mode == AnimatorConditionMode::If || c.mode == AnimatorConditionMode::IfNot;
                bool isFlag = p->type == AnimatorParameterType::Bool || p->type == AnimatorParameterType::Trigger;
                if (flagMode != isFlag)
                    errors.push_back(fmt::format("{} condition {}: mode does not suit parameter '{}'", tw, ci, c.parameter));
                // Equals on a Float passes the check above, since both flags are false, so it
                // needs its own test. Int parameters may use equality.
                if (p->type == AnimatorParameterType::Float &&
                    (c.mode == AnimatorConditionMode::Equals || c.mode == AnimatorConditionMode::NotEqual))
                    errors.push_back(fmt::format("{} condition {}: float '{}' cannot be compared for equality", tw, ci, c.parameter));
            }
        }
    }
    return errors;
}

}  // namespace engine
