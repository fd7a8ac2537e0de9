/*
 * Runs layered state machines with cross-fades for an Animator. Build turns the controller
 * description into index-based layers, states, transitions and parameters, and most public calls
 * build on first use through EnsureBuilt. Update moves each layer's playback on, ends a fade that
 * has run its time and then looks for a transition to take. Direct calls such as Play and
 * CrossFade end in the same SwitchTo, StartFade, CancelFade and FinishFade helpers. None of these
 * calls listeners directly: they queue closures in pending_, and DispatchPending runs them once
 * the layer data is consistent. Stored indices and pointers into layers_ and params_ hold only
 * until the next Build.
 */
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include <algorithm>
#include <cmath>

namespace engine {

ENGINE_REGISTER_TYPE(Animator).Base("Behaviour").Method("Rebind", &Animator::Rebind);

// The numbers must match the values of AnimatorUpdateMode, where Normal is 0 and UnscaledTime is
// 1; a new mode needs an entry here as well.
const EnumInfo* EnumNames<AnimatorUpdateMode>::Get() {
    static const EnumInfo info{{{"Normal", 0}, {"UnscaledTime", 1}}};
    return &info;
}

namespace {
const char* TypeNameOf(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float: return "float";
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
}

// Critically damped approach (the usual smooth-damp formulation).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // Keeps the division below finite when smoothTime is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the result landed on the far side of the target from where it started. It then
    // snaps to the target, and the velocity becomes 0 so the next step does not carry on past it.
    if ((target - current > 0.0f) == (out > target)) {  // do not overshoot
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0.0f;
    }
    return out;
}

// Negative infinity is the default time of Play and means "keep the time if already playing", so
// it must be told apart from NaN and positive infinity.
bool IsNegInf(float v) { return std::isinf(v) && v < 0; }
}  // namespace

bool AnimatorStateInfo::IsName(const std::string& n) const {
    // The full path is compared by hash because the info holds no layer name. The IsValid test
    // keeps an empty info from matching an empty name.
    return IsValid() && (n == name || Animator::StringToHash(n) == fullPathHash);
}

std::string AnimatorStateInfo::ToString() const {
    if (!IsValid()) return "(no state)";
    return fmt::format("{} (tag '{}', normalizedTime {:.3g}, length {:.3g} s{})", name, tag, normalizedTime, length,
                       loop ? ", looping" : "");
}

int Animator::StringToHash(const std::string& s) {
    // FNV-1a; 0 is kept for "no state".
    uint32_t h = 2166136261u;
    // Reading bytes as unsigned makes names with non-ASCII characters hash alike whether or not
    // char is signed on the platform.
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    if (h == 0) h = 1;
    // Values above the int range come out negative, so test a hash against 0 with != and not with
    // >.
    return static_cast<int>(h);
}

Animator::Animator() {
    ikRotation_.fill(math::Identity());
    ikPosition_.fill(Vector3(0.0f));
}

Animator::~Animator() = default;

// Only authored settings are visited. Parameters, layers and fades are left out because Build
// derives them from controller_, and writing these fields after the build does not trigger another
// one.
void Animator::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("speed", speed);
    v("applyRootMotion", applyRootMotion);
    v("updateMode", updateMode);
    v("controllerAsset", controllerAsset);
    v("controller", controller_);
}

std::string Animator::OwnerName() const { return gameObject ? gameObject->name : std::string("(detached)"); }

void Animator::WarnOnce(const std::string& key, const std::string& message) const {
    // The key decides what counts as the same problem, so callers put a prefix such as "param:" or
    // "state:" before the name to keep kinds apart. warned_ is mutable because const getters
    // report too.
    if (warned_.insert(key).second) Log::Warning("Animator '{}': {}", OwnerName(), message);
}

// ---------------------------------------------------------------- build

void Animator::SetController(const AnimatorController& controller) {
    // The states playing until now get no exit notification: Build throws the old layers away and
    // only announces the new default states.
    controller_ = controller;
    // Names missing from the old controller say nothing about the new one, so earlier reports must
    // not silence its warnings.
    warned_.clear();
    Build();
}

bool Animator::HasController() const {
    // A controller with parameters but no states counts as none, since there is nothing to play.
    EnsureBuilt();
    for (auto& l : layers_)
        if (!l.states.empty()) return true;
    return false;
}

void Animator::EnsureBuilt() const {
    // The const_cast lets const getters trigger the first build; afterwards this is just a flag
    // test.
    if (!built_) const_cast<Animator*>(this)->Build();
}

void Animator::Build() {
    // Set before the work, because the dispatch at the end runs listeners, and one that calls a
    // getter would otherwise re-enter Build through EnsureBuilt.
    built_ = true;
    // An inline controller wins over the asset. The asset's content is copied, and because
    // controller_ is then no longer empty, a later Build keeps that copy instead of reading the
    // asset again.
    if (controller_.layers.empty() && controller_.parameters.empty())
        if (const AnimatorControllerAsset* asset = controllerAsset.Get()) {
            controller_ = asset->controller;
            if (controller_.name.empty()) controller_.name = asset->name;
        }
    params_.clear();
    paramIndex_.clear();
    layers_.clear();
    // Code listeners store layer and state indices, which mean nothing in the new layers, so they
    // have to be added again after SetController. nextToken_ is not reset, so an old token cannot
    // match a new listener.
    listeners_.clear();

    const std::string where = controller_.name.empty() ? std::string("controller") : fmt::format("controller '{}'", controller_.name);
    // Problems are logged but do not stop the build; the loops below skip the entries they cannot
    // use.
    for (const std::string& e : controller_.Validate()) Log::Error("Animator '{}': {}: {}", OwnerName(), where, e);

    for (auto& p : controller_.parameters) {
        // For duplicate names the first one wins, which keeps paramIndex_ and params_ in step.
        if (p.name.empty() || paramIndex_.count(p.name)) continue;
        Param rt;
        rt.name = p.name;
        rt.type = p.type;
        rt.f = p.defaultFloat;
        rt.i = p.defaultInt;
        // A trigger starts unset even if its definition has defaultBool true.
        rt.b = p.type == AnimatorParameterType::Bool && p.defaultBool;
        paramIndex_[p.name] = static_cast<int>(params_.size());
        params_.push_back(rt);
    }
    // Gives the index of a float parameter, or -1 for an unknown name or another type; StateSpeed
    // then uses the state's own speed alone. It reads paramIndex_, so the loop above has to run
    // first.
    auto floatParam = [this](const std::string& n) {
        auto it = paramIndex_.find(n);
        return it != paramIndex_.end() && params_[it->second].type == AnimatorParameterType::Float ? it->second : -1;
    };

    for (auto& ld : controller_.layers) {
        Layer l;
        l.name = ld.name;
        // layers_ is still empty only for the first layer, which gets full weight whatever its
        // definition says.
        l.weight = layers_.empty() ? 1.0f : std::clamp(ld.defaultWeight, 0.0f, 1.0f);
        for (auto& sd : ld.states) {
            // As with parameters, the first state of a name is kept. Skipped entries shift the
            // later ones, so runtime indices need not match positions in controller_.
            if (sd.name.empty() || l.stateIndex.count(sd.name)) continue;
            StateRt s;
            s.def = sd;
            // Zero, negative, NaN and infinite lengths become 1 second, because Advance and
            // PlayInFixedTime divide by this value.
            s.length = (sd.length > 0.0f && std::isfinite(sd.length)) ? sd.length : 1.0f;
            if (!std::isfinite(s.def.speed)) s.def.speed = 1.0f;
            s.nameHash = StringToHash(sd.name);
            s.fullPathHash = StringToHash(ld.name + "." + sd.name);
            s.tagHash = sd.tag.empty() ? 0 : StringToHash(sd.tag);
            s.speedParam = sd.speedParameter.empty() ? -1 : floatParam(sd.speedParameter);
            l.stateIndex[sd.name] = static_cast<int>(l.states.size());
            l.states.push_back(std::move(s));
        }
        // A missing or unknown default falls back to the first state. A layer without states keeps
        // defaultState at -1, and Update passes over it.
        if (!l.states.empty()) {
            auto it = l.stateIndex.find(ld.defaultState);
            l.defaultState = it != l.stateIndex.end() ? it->second : 0;
        }
        for (auto& td : ld.transitions) {
            // Unusable transitions were reported by Validate; they are left out here.
            auto to = l.stateIndex.find(td.to);
            if (to == l.stateIndex.end()) continue;
            // -1 stands for "any state" and is replaced by an index when the transition names its
            // source.
            int from = -1;
            if (!td.FromAnyState()) {
                auto f = l.stateIndex.find(td.from);
                if (f == l.stateIndex.end()) continue;
                from = f->second;
            }
            // With neither an exit time nor a condition, the transition would be taken at the
            // first evaluation, so it is dropped.
            if (!td.hasExitTime && td.conditions.empty()) continue;
            TransitionRt t;
            t.from = from;
            t.to = to->second;
            t.def = td;
            // Written as a negated >= so that NaN is caught along with negative durations.
            if (!(t.def.duration >= 0.0f)) t.def.duration = 0.0f;
            bool ok = true;
            for (auto& c : td.conditions) {
                auto pi = paramIndex_.find(c.parameter);
                if (pi == paramIndex_.end()) {
                    // One unknown parameter drops the whole transition. Dropping just the
                    // condition would let the transition fire more easily than its definition
                    // allows.
                    ok = false;
                    break;
                }
                t.conditions.push_back({pi->second, c.mode, c.threshold});
            }
            if (ok) l.transitions.push_back(std::move(t));
        }
        layers_.push_back(std::move(l));
    }
    // Notifications still queued describe the layers that were just replaced.
    pending_.clear();
    ResetLayers();
    if (!updating_) DispatchPending();
}

// Puts the layers at time 0 of their default states and queues their enter notifications. Weights
// and parameters are untouched, and exits for states being left are the caller's job, as in
// Rebind.
void Animator::ResetLayers() {
    for (size_t li = 0; li < layers_.size(); ++li) {
        Layer& l = layers_[li];
        // These fields have to be set before EnterState, which reads next, nextNorm and
        // currentNorm to fill in the reported time.
        l.current = l.defaultState;
        l.currentNorm = 0;
        l.next = -1;
        l.nextNorm = 0;
        l.transElapsed = l.transDuration = 0;
        l.selfFade = false;
        if (l.current >= 0) EnterState(static_cast<int>(li), l.current);
    }
}

// Unlike Build, this keeps the layers and so also the code listeners, and it announces the exit of
// what was playing before the default states are entered again.
void Animator::Rebind() {
    EnsureBuilt();
    for (size_t li = 0; li < layers_.size(); ++li) {
        Layer& l = layers_[li];
        // The target of a fade was announced as entered when the fade began, so it needs an exit
        // too. A self fade announced no second entry, so the single exit below covers it.
        if (l.next >= 0 && !l.selfFade) ExitState(static_cast<int>(li), l.next, l.nextNorm);
        if (l.current >= 0) ExitState(static_cast<int>(li), l.current, l.currentNorm);
    }
    for (auto& p : params_) {
        const AnimatorParameter* d = controller_.FindParameter(p.name);
        p.f = d ? d->defaultFloat : 0.0f;
        p.i = d ? d->defaultInt : 0;
        // Triggers come back unset, the same as after Build.
        p.b = d && d->type == AnimatorParameterType::Bool && d->defaultBool;
        p.dampVelocity = 0;
    }
    // Starts at 1 because the base layer's weight stays 1. Build adds one runtime layer per
    // definition, so the two lists share indices.
    for (size_t li = 1; li < layers_.size() && li < controller_.layers.size(); ++li)
        layers_[li].weight = std::clamp(controller_.layers[li].defaultWeight, 0.0f, 1.0f);
    ResetLayers();
    if (!updating_) DispatchPending();
}

void Animator::InternalCreate() { EnsureBuilt(); }

void Animator::InternalEnable() {
    // Registration follows the enabled state. When there is no AnimatorSystem, nothing is
    // registered and no error is raised.
    if (auto* sys = Engine::Current().GetSystem<AnimatorSystem>()) sys->Register(this);
}

void Animator::InternalDisable() {
    if (auto* sys = Engine::Current().GetSystem<AnimatorSystem>()) sys->Unregister(this);
}

// ---------------------------------------------------------------- parameters

const Animator::Param* Animator::FindParam(const std::string& name, AnimatorParameterType wanted, const char* op) const {
    EnsureBuilt();
    auto it = paramIndex_.find(name);
    if (it == paramIndex_.end()) {
        WarnOnce("param:" + name, fmt::format("parameter '{}' does not exist ({})", name, op));
        return nullptr;
    }
    const Param& p = params_[it->second];
    // A trigger is accepted where a bool is wanted, since both live in the b field. The reverse is
    // refused, so SetTrigger on a bool parameter warns.
    bool ok = p.type == wanted ||
              (wanted == AnimatorParameterType::Bool && p.type == AnimatorParameterType::Trigger);
    if (!ok) {
        // The key includes the operation, so misusing one parameter through both SetFloat and
        // GetFloat gives two warnings, while an unknown name is reported once whatever the call.
        WarnOnce("type:" + name + ":" + op,
                 fmt::format("parameter '{}' is a {}, not a {} ({})", name, TypeNameOf(p.type), TypeNameOf(wanted), op));
        return nullptr;
    }
    return &p;
}

Animator::Param* Animator::FindParam(const std::string& name, AnimatorParameterType wanted, const char* op) {
    // Casting away const is sound here because this overload is only reached on a non-const
    // animator.
    return const_cast<Param*>(static_cast<const Animator*>(this)->FindParam(name, wanted, op));
}

bool Animator::HasParameter(const std::string& name) const {
    EnsureBuilt();
    return paramIndex_.count(name) != 0;
}

void Animator::SetBool(const std::string& name, bool value) {
    if (Param* p = FindParam(name, AnimatorParameterType::Bool, "SetBool")) p->b = value;
}
bool Animator::GetBool(const std::string& name) const {
    const Param* p = FindParam(name, AnimatorParameterType::Bool, "GetBool");
    return p && p->b;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (Param* p = FindParam(name, AnimatorParameterType::Int, "SetInteger")) p->i = value;
}
int Animator::GetInteger(const std::string& name) const {
    const Param* p = FindParam(name, AnimatorParameterType::Int, "GetInteger");
    return p ? p->i : 0;
}
void Animator::SetFloat(const std::string& name, float value) {
    if (Param* p = FindParam(name, AnimatorParameterType::Float, "SetFloat")) {
        p->f = value;
        // A direct set ends any smoothing in progress; a leftover velocity would push the next
        // damped step away from the new value.
        p->dampVelocity = 0;
    }
}
void Animator::SetFloat(const std::string& name, float value, float dampTime, float deltaTime) {
    Param* p = FindParam(name, AnimatorParameterType::Float, "SetFloat");
    if (!p) return;
    // Without a damping time the value jumps to its target.
    if (dampTime <= 0.0f) {
        p->f = value;
        p->dampVelocity = 0;
        return;
    }
    // The velocity is kept in the parameter between calls, which makes repeated steps one
    // continuous motion. A negative deltaTime counts as 0.
    p->f = SmoothDamp(p->f, value, p->dampVelocity, dampTime, std::max(0.0f, deltaTime));
}
float Animator::GetFloat(const std::string& name) const {
    const Param* p = FindParam(name, AnimatorParameterType::Float, "GetFloat");
    return p ? p->f : 0.0f;
}
void Animator::SetTrigger(const std::string& name) {
    // Stays set until a transition that tests it is taken, or until ResetTrigger, SetBool with
    // false, or a rebind clears it.
    if (Param* p = FindParam(name, AnimatorParameterType::Trigger, "SetTrigger")) p->b = true;
}
void Animator::ResetTrigger(const std::string& name) {
    if (Param* p = FindParam(name, AnimatorParameterType::Trigger, "ResetTrigger")) p->b = false;
}

// ---------------------------------------------------------------- states

int Animator::ResolveLayer(const std::string& state, int layer, const char* op) const {
    EnsureBuilt();
    if (layer >= static_cast<int>(layers_.size()) || layer < -1) {
        WarnOnce(fmt::format("layer:{}", layer), fmt::format("{}: no layer {}", op, layer));
        return -1;
    }
    if (layer >= 0) {
        if (layers_[layer].stateIndex.count(state)) return layer;
        WarnOnce("state:" + state, fmt::format("{}: no state '{}' in layer '{}'", op, state, layers_[layer].name));
        return -1;
    }
    // Layer -1 searches from the base layer up, so a name used in several layers resolves to the
    // lowest.
    for (size_t li = 0; li < layers_.size(); ++li)
        if (layers_[li].stateIndex.count(state)) return static_cast<int>(li);
    WarnOnce("state:" + state, fmt::format("{}: no state '{}'", op, state));
    return -1;
}

float Animator::StateSpeed(const Layer& l, int state) const {
    const StateRt& s = l.states[state];
    float v = s.def.speed;
    // The parameter scales the state's speed: 2 with a parameter of 0.5 plays at 1. A negative
    // product plays backwards, and 0 holds the state still.
    if (s.speedParam >= 0) v *= params_[s.speedParam].f;
    return v;
}

AnimatorStateInfo Animator::MakeInfo(int layer, int state, float norm) const {
    AnimatorStateInfo info;
    // The untouched info has nameHash 0, so its IsValid is false. The upper end of state is not
    // checked; callers pass indices taken from the layer itself.
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || state < 0) return info;
    const Layer& l = layers_[layer];
    const StateRt& s = l.states[state];
    info.name = s.def.name;
    info.tag = s.def.tag;
    info.nameHash = s.nameHash;
    info.fullPathHash = s.fullPathHash;
    info.tagHash = s.tagHash;
    info.normalizedTime = norm;
    info.length = s.length;
    info.speed = StateSpeed(l, state);
    info.loop = s.def.loop;
    return info;
}

// Call this after the layer fields are updated: the reported time is read from them, not passed
// in.
void Animator::EnterState(int layer, int state) {
    AnimatorStateInfo info = MakeInfo(layer, state, 0.0f);
    if (layer < static_cast<int>(layers_.size())) {
        const Layer& l = layers_[layer];
        // A fade target is still in next when it is entered, while a state switched to directly is
        // already in current.
        info.normalizedTime = l.next == state ? l.nextNorm : l.currentNorm;
    }
    // The info is captured by value, so listeners see the state as it was when queued even if the
    // layer has moved on since.
    pending_.push_back([this, info, layer] { onStateEnter.Invoke(info, layer); });
}

// The time is a parameter because callers such as FinishFade have already overwritten the layer's
// own values.
void Animator::ExitState(int layer, int state, float norm) {
    AnimatorStateInfo info = MakeInfo(layer, state, norm);
    pending_.push_back([this, info, layer] { onStateExit.Invoke(info, layer); });
}

// Drops the fade's target and leaves the current state playing at its own time.
void Animator::CancelFade(int layer) {
    Layer& l = layers_[layer];
    if (l.next < 0) return;
    const int n = l.next;
    const float nn = l.nextNorm;
    const bool self = l.selfFade;
    l.next = -1;
    l.selfFade = false;
    l.transElapsed = l.transDuration = 0;
    // A self fade queued no enter for its target, so an exit here would be unpaired.
    if (!self) ExitState(layer, n, nn);
}

// Changes state without a fade. During a fade from A to B, switching to C queues exit B, exit A,
// enter C. Switching to the state already playing also queues an exit and an enter.
void Animator::SwitchTo(int layer, int state, float norm) {
    // Must come first: with next cleared, EnterState takes its time from currentNorm.
    CancelFade(layer);
    Layer& l = layers_[layer];
    if (l.current >= 0) ExitState(layer, l.current, l.currentNorm);
    l.current = state;
    l.currentNorm = norm;
    EnterState(layer, state);
}

// Makes the target current. Its enter was queued when the fade began, so only the old state's exit
// is left to announce, and a self fade announces nothing.
void Animator::FinishFade(int layer) {
    Layer& l = layers_[layer];
    if (l.next < 0) return;
    const int old = l.current;
    const float oldNorm = l.currentNorm;
    const bool self = l.selfFade;
    l.current = l.next;
    l.currentNorm = l.nextNorm;
    l.next = -1;
    l.selfFade = false;
    l.transElapsed = l.transDuration = 0;
    if (old >= 0 && !self) ExitState(layer, old, oldNorm);
}

void Animator::StartFade(int layer, int target, float seconds, float targetNorm, float startFraction) {
    Layer& l = layers_[layer];
    const StateRt& t = l.states[target];
    // Looping states may start past 1, as whole loops are part of their time; others are held to
    // 0..1.
    targetNorm = t.def.loop ? std::max(0.0f, targetNorm) : std::clamp(targetNorm, 0.0f, 1.0f);
    // With a zero, negative or NaN duration, or nothing to fade from, the change is immediate.
    if (!(seconds > 0.0f) || l.current < 0) {
        SwitchTo(layer, target, targetNorm);
        return;
    }
    // A new fade during a fade starts from the state being faded to.
    if (l.next >= 0) FinishFade(layer);
    // Tested after FinishFade, which may have changed current. While A fades to B, a fade to A
    // first makes B current and is then an ordinary fade, not a self fade.
    l.selfFade = l.current == target;
    l.next = target;
    l.nextNorm = targetNorm;
    l.transDuration = seconds;
    // Starts the fade part way in: a fraction of 0.25 over 2 seconds begins at 0.5 seconds
    // elapsed, and a fraction of 1 completes it at once below.
    l.transElapsed = math::Clamp01(startFraction) * seconds;
    if (!l.selfFade) EnterState(layer, target);
    if (l.transElapsed >= l.transDuration) FinishFade(layer);
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
    int li = ResolveLayer(state, layer, "Play");
    if (li < 0) return;
    Layer& l = layers_[li];
    const int s = l.stateIndex.at(state);
    if (IsNegInf(normalizedTime)) {
        // With no explicit time, a state being faded to becomes current at the time it has
        // reached, and a current state drops any fade away from it. Either way its playback is not
        // restarted.
        if (l.next == s) {
            FinishFade(li);
        } else if (l.current == s) {
            CancelFade(li);
        } else {
            SwitchTo(li, s, 0.0f);
        }
    } else {
        // NaN and positive infinity start at 0; an explicit time restarts the state even if it is
        // already current.
        if (!std::isfinite(normalizedTime)) normalizedTime = 0.0f;
        const bool loop = l.states[s].def.loop;
        SwitchTo(li, s, loop ? std::max(0.0f, normalizedTime) : std::clamp(normalizedTime, 0.0f, 1.0f));
    }
    // Outside Update the listeners run before this call returns.
    if (!updating_) DispatchPending();
}

void Animator::PlayInFixedTime(const std::string& state, int layer, float fixedTime) {
    int li = ResolveLayer(state, layer, "PlayInFixedTime");
    if (li < 0) return;
    const StateRt& s = layers_[li].states[layers_[li].stateIndex.at(state)];
    // Seconds become a share of the length: 1.5 seconds into a 2 second state is 0.75. Passing li
    // keeps Play in the layer already found.
    Play(state, li, fixedTime / s.length);
}

void Animator::CrossFade(const std::string& state, float normalizedDuration, int layer, float normalizedTimeOffset,
                         float normalizedTransitionTime) {
    int li = ResolveLayer(state, layer, "CrossFade");
    if (li < 0) return;
    Layer& l = layers_[li];
    const int s = l.stateIndex.at(state);
    if (l.next == s) return;
    if (!std::isfinite(normalizedTimeOffset)) normalizedTimeOffset = 0.0f;
    // The duration is a share of the target's length: 0.25 of a 2 second state fades for 0.5
    // seconds.
    StartFade(li, s, normalizedDuration * l.states[s].length, normalizedTimeOffset, normalizedTransitionTime);
    if (!updating_) DispatchPending();
}

void Animator::CrossFadeInFixedTime(const std::string& state, float seconds, int layer, float fixedTimeOffset,
                                    float normalizedTransitionTime) {
    int li = ResolveLayer(state, layer, "CrossFadeInFixedTime");
    if (li < 0) return;
    Layer& l = layers_[li];
    const int s = l.stateIndex.at(state);
    if (l.next == s) return;
    if (!std::isfinite(fixedTimeOffset)) fixedTimeOffset = 0.0f;
    // Here the duration is already in seconds and only the offset is converted: 0.5 seconds into a
    // 2 second state is 0.25.
    StartFade(li, s, seconds, fixedTimeOffset / l.states[s].length, normalizedTransitionTime);
    if (!updating_) DispatchPending();
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    EnsureBuilt();
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) {
        // Asking for layer 0 of an animator without layers is not reported, so callers may poll
        // one that has no controller.
        if (!layers_.empty() || layer != 0)
            WarnOnce(fmt::format("layer:{}", layer), fmt::format("GetCurrentAnimatorStateInfo: no layer {}", layer));
        return {};
    }
    const Layer& l = layers_[layer];
    return MakeInfo(layer, l.current, l.currentNorm);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    EnsureBuilt();
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return {};
    const Layer& l = layers_[layer];
    return l.next >= 0 ? MakeInfo(layer, l.next, l.nextNorm) : AnimatorStateInfo{};
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
    EnsureBuilt();
    AnimatorTransitionInfo info;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return info;
    const Layer& l = layers_[layer];
    if (l.next < 0) return info;
    // Safe to index with current: StartFade never leaves a fade running on a layer that has no
    // current state.
    info.from = l.states[l.current].def.name;
    info.to = l.states[l.next].def.name;
    info.duration = l.transDuration;
    info.normalizedTime = l.transDuration > 0 ? math::Clamp01(l.transElapsed / l.transDuration) : 1.0f;
    return info;
}

bool Animator::IsInTransition(int layer) const {
    EnsureBuilt();
    return layer >= 0 && layer < static_cast<int>(layers_.size()) && layers_[layer].next >= 0;
}

bool Animator::HasState(int layer, const std::string& state) const {
    EnsureBuilt();
    return layer >= 0 && layer < static_cast<int>(layers_.size()) && layers_[layer].stateIndex.count(state);
}

int Animator::LayerCount() const {
    EnsureBuilt();
    return static_cast<int>(layers_.size());
}
std::string Animator::GetLayerName(int layer) const {
    EnsureBuilt();
    return layer >= 0 && layer < static_cast<int>(layers_.size()) ? layers_[layer].name : std::string();
}
int Animator::GetLayerIndex(const std::string& layerName) const {
    EnsureBuilt();
    for (size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i].name == layerName) return static_cast<int>(i);
    return -1;
}
float Animator::GetLayerWeight(int layer) const {
    EnsureBuilt();
    return layer >= 0 && layer < static_cast<int>(layers_.size()) ? layers_[layer].weight : 0.0f;
}
void Animator::SetLayerWeight(int layer, float weight) {
    EnsureBuilt();
    // The base layer always has full weight.
    if (layer > 0 && layer < static_cast<int>(layers_.size())) layers_[layer].weight = math::Clamp01(weight);
}

const AnimatorStateDef* Animator::CurrentStateDef(int layer) const {
    EnsureBuilt();
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || layers_[layer].current < 0) return nullptr;
    // Points into layers_, so do not keep it across SetController.
    return &layers_[layer].states[layers_[layer].current].def;
}
const AnimatorStateDef* Animator::NextStateDef(int layer) const {
    EnsureBuilt();
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || layers_[layer].next < 0) return nullptr;
    return &layers_[layer].states[layers_[layer].next].def;
}
float Animator::TransitionWeight(int layer) const {
    EnsureBuilt();
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || layers_[layer].next < 0) return 0.0f;
    const Layer& l = layers_[layer];
    // A fade 0.3 seconds into 1.2 has weight 0.25.
    return l.transDuration > 0 ? math::Clamp01(l.transElapsed / l.transDuration) : 1.0f;
}

float Animator::CurrentNormalizedTime(int layer) const {
    EnsureBuilt();
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || layers_[layer].current < 0) return 0.0f;
    return layers_[layer].currentNorm;
}
float Animator::NextNormalizedTime(int layer) const {
    EnsureBuilt();
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || layers_[layer].next < 0) return 0.0f;
    return layers_[layer].nextNorm;
}

// ---------------------------------------------------------------- update

float Animator::Advance(int layer, int state, float norm, float dt) {
    const Layer& l = layers_[layer];
    const StateRt& s = l.states[state];
    float to = norm + dt * StateSpeed(l, state) / s.length;
    to = s.def.loop ? std::max(0.0f, to) : std::clamp(to, 0.0f, 1.0f);
    CollectEvents(layer, state, norm, to);
    return to;
}

void Animator::CollectEvents(int layer, int state, float from, float to) {
    // Backward play and a standing state raise no events.
    if (!(to > from)) return;
    const StateRt& s = layers_[layer].states[state];
    const bool loop = s.def.loop;
    // Times passed in [from, to); a non-looping state also passes 1 when it reaches its end.
    auto passes = [&](float t) -> int {
        if (!loop) {
            t = math::Clamp01(t);
            // The half-open range would leave out an event at the very end, so it counts in the
            // one step that reaches 1 and not again while the state rests there.
            if (t >= 1.0f) return (from < 1.0f && to >= 1.0f) ? 1 : 0;
            return (from <= t && t < to) ? 1 : 0;
        }
        // In a loop the event happens at t + k for each whole k, and kmin and kmax bound the k
        // inside the range. For t = 0.25 from 0.9 to 2.3: kmin = ceil(0.65) = 1 and kmax =
        // ceil(2.05) - 1 = 2, so it passes twice, at 1.25 and 2.25. An event time of 1 wraps to 0.
        t -= std::floor(t);
        const double kmin = std::ceil(static_cast<double>(from) - t);
        const double kmax = std::ceil(static_cast<double>(to) - t) - 1.0;
        // The cap of 64 limits how many notifications one very long step can queue per event.
        return static_cast<int>(std::clamp(kmax - kmin + 1.0, 0.0, 64.0));
    };
    for (const AnimationEventDef& e : s.def.events) {
        const int n = passes(e.time);
        for (int k = 0; k < n; ++k) {
            AnimationEvent ev;
            ev.functionName = e.functionName;
            ev.floatParameter = e.floatParameter;
            ev.intParameter = e.intParameter;
            ev.stringParameter = e.stringParameter;
            ev.stateName = s.def.name;
            ev.layer = layer;
            ev.time = e.time;
            pending_.push_back([this, ev] {
                // Asked before the call, as a subscriber may unsubscribe while it runs.
                bool received = onAnimationEvent.HasSubscribers();
                onAnimationEvent.Invoke(ev);
                if (!gameObject || ev.functionName.empty()) return;
                // Named methods on the object's behaviours, as registered with the type registry.
                std::vector<Ref<Component>> comps;
                // Works on a copy of references because a called method may add or remove
                // components; a reference whose component was destroyed yields null and is
                // skipped.
                for (auto& c : gameObject->Components()) comps.emplace_back(c.get());
                for (auto& ref : comps) {
                    auto* b = dynamic_cast<Behaviour*>(ref.Get());
                    if (!b || b == this || !b->IsActiveAndEnabled()) continue;
                    const NamedMethod* m = TypeRegistry::Get().FindMethod(b->TypeName(), ev.functionName);
                    if (!m) continue;
                    received = true;
                    // Methods take their argument as text, picked by the declared kind: an int
                    // parameter of 3 is passed as "3", and 0 to a bool method as "false". Other
                    // kinds get an empty string.
                    std::string arg;
                    if (m->argKind == "int") arg = std::to_string(ev.intParameter);
                    else if (m->argKind == "bool") arg = ev.intParameter != 0 ? "true" : "false";
                    else if (m->argKind == "float") arg = fmt::format("{}", ev.floatParameter);
                    else if (m->argKind == "string") arg = ev.stringParameter;
                    m->call(b, arg);
                }
                if (!received)
                    WarnOnce("event:" + ev.functionName,
                             fmt::format("animation event '{}' of state '{}' has no receiver", ev.functionName, ev.stateName));
            });
        }
    }
    for (const CodeListener& cl : listeners_) {
        if (cl.layer != layer || cl.state != state) continue;
        const int n = passes(cl.time);
        // The closure holds the token, not a pointer or index, because listeners_ can change
        // before it runs. A listener removed in the meantime is not found and not called.
        const ListenerToken token = cl.token;
        for (int k = 0; k < n; ++k)
            pending_.push_back([this, token] {
                for (auto& c : listeners_)
                    if (c.token == token) {
                        auto fn = c.fn;  // the listener may remove itself
                        fn();
                        // Leaving at once matters: fn may have added or removed listeners, which
                        // invalidates this loop's iterators.
                        return;
                    }
            });
    }
}

bool Animator::ConditionsHold(const TransitionRt& t) const {
    // The conditions are joined with "and", so an empty list holds; Build lets that through only
    // for transitions with an exit time.
    for (const Condition& c : t.conditions) {
        const Param& p = params_[c.param];
        const float v = p.type == AnimatorParameterType::Int ? static_cast<float>(p.i) : p.f;
        switch (c.mode) {
            case AnimatorConditionMode::If: if (!p.b) return false; break;
            case AnimatorConditionMode::IfNot: if (p.b) return false; break;
            // Greater and Less are strict, so a value equal to the threshold satisfies neither.
            case AnimatorConditionMode::Greater: if (!(v > c.threshold)) return false; break;
            case AnimatorConditionMode::Less: if (!(v < c.threshold)) return false; break;
            case AnimatorConditionMode::Equals:
                // Equality works on the integer value, with the threshold rounded to the nearest
                // whole number: 2.6 is compared as 3.
                if (p.i != static_cast<int>(std::lround(c.threshold))) return false;
                break;
            case AnimatorConditionMode::NotEqual:
                if (p.i == static_cast<int>(std::lround(c.threshold))) return false;
                break;
        }
    }
    return true;
}

bool Animator::ExitTimeReached(const Layer& l, const TransitionRt& t, float prevNorm) const {
    const StateRt& s = l.states[l.current];
    const float e = t.def.exitTime;
    const float norm = l.currentNorm;
    // Time stops at 1 here, so a later exit time is treated as 1. Once reached it stays reached,
    // and the conditions may become true at any later step.
    if (!s.def.loop) return norm >= std::min(e, 1.0f);
    // Above 1 it counts whole loops and stays reached. At 1 or below only the crossing step
    // counts: with 0.8, going from 1.7 to 1.9 lifts floor(time - 0.8) from 0 to 1, but 1.9 to 2.1
    // leaves it at 1. Conditions must hold in that very step.
    if (e > 1.0f) return norm >= e;
    // A looping state reaches an exit time below 1 once per loop.
    return norm >= e && std::floor(norm - e) > std::floor(prevNorm - e);
}

void Animator::EvaluateTransitions(int layer, float prevNorm) {
    Layer& l = layers_[layer];
    // No transition is considered while a fade runs, so only direct calls such as Play or
    // CrossFade can interrupt one.
    if (l.current < 0 || l.next >= 0) return;
    // Any-state transitions go first, then those of the current state; within a pass the first
    // match in definition order wins.
    for (int pass = 0; pass < 2; ++pass) {
        for (const TransitionRt& t : l.transitions) {
            if (pass == 0 ? t.from != -1 : t.from != l.current) continue;
            // Without this an any-state transition whose conditions stay true would keep
            // restarting its own target.
            if (t.from == -1 && t.to == l.current && !t.def.canTransitionToSelf) continue;
            if (t.def.hasExitTime && !ExitTimeReached(l, t, prevNorm)) continue;
            if (!ConditionsHold(t)) continue;
            // Triggers are used up only by the transition that is taken, so one set too early
            // waits for a transition that can use it.
            for (const Condition& c : t.conditions)
                if (params_[c.param].type == AnimatorParameterType::Trigger) params_[c.param].b = false;
            // A relative duration is measured on the state being left, while CrossFade measures on
            // its target.
            const float seconds = t.def.fixedDuration ? t.def.duration : t.def.duration * l.states[l.current].length;
            StartFade(layer, t.to, seconds, t.def.offset, 0.0f);
            return;
        }
    }
}

void Animator::Update(float deltaTime) {
    EnsureBuilt();
    // Rejects negative and NaN steps. A step of 0 still evaluates transitions.
    if (layers_.empty() || !(deltaTime >= 0.0f)) return;
    const float dt = deltaTime * speed;
    // Holds notifications back until the layers have been stepped, so no listener can change a
    // layer in the middle of the loop.
    updating_ = true;
    for (size_t i = 0; i < layers_.size(); ++i) {
        const int li = static_cast<int>(i);
        Layer& l = layers_[li];
        if (l.current < 0) continue;
        float prev = l.currentNorm;
        l.currentNorm = Advance(li, l.current, l.currentNorm, dt);
        if (l.next >= 0) {
            const float prevNext = l.nextNorm;
            l.nextNorm = Advance(li, l.next, l.nextNorm, dt);
            // Elapsed time grows even when playing backwards, so a fade still ends; at speed 0 it
            // stands still.
            l.transElapsed += std::fabs(dt);
            // The small margin keeps rounding in the summed steps from stretching a fade by one
            // more frame.
            if (l.transElapsed >= l.transDuration - 1e-5f) {
                FinishFade(li);
                // The target is now current, so the exit-time test needs that state's time before
                // the step, not the old state's.
                prev = prevNext;
            }
        }
        EvaluateTransitions(li, prev);
    }
    // Cleared before dispatch, so that a Play or CrossFade made by a listener delivers its own
    // notifications at once.
    updating_ = false;
    Ref<Animator> self(this);
    DispatchPending();
    if (!self) return;  // a listener destroyed this animator
    for (size_t i = 0; i < layers_.size() && self && onAnimatorIK.HasSubscribers(); ++i)
        onAnimatorIK.Invoke(static_cast<int>(i));
}

void Animator::DispatchPending() {
    if (pending_.empty()) return;
    std::vector<std::function<void()>> batch;
    // Listeners may queue more while the batch runs, and taking the queue out first keeps this
    // loop's vector unchanged. If a listener calls Play, that call's notifications go out before
    // the rest of this batch.
    batch.swap(pending_);
    Ref<Animator> self(this);
    for (auto& fn : batch) {
        // The closures use this animator, so the remaining ones are dropped once a listener has
        // destroyed it.
        if (!self) return;
        fn();
    }
}

Animator::ListenerToken Animator::AddStateEventListener(const std::string& state, float normalizedTime,
                                                        std::function<void()> fn, int layer) {
    EnsureBuilt();
    // Layer -1 is not searched here as it is in Play; the layer has to be named.
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || !layers_[layer].stateIndex.count(state)) {
        WarnOnce("listen:" + state, fmt::format("AddStateEventListener: no state '{}' in layer {}", state, layer));
        return 0;
    }
    CodeListener cl;
    // Tokens start at 1, which leaves 0 free to mean failure.
    cl.token = ++nextToken_;
    cl.layer = layer;
    cl.state = layers_[layer].stateIndex.at(state);
    cl.time = normalizedTime;
    cl.fn = std::move(fn);
    listeners_.push_back(std::move(cl));
    return nextToken_;
}

bool Animator::RemoveStateEventListener(ListenerToken token) {
    // Calls already queued for this listener are dropped too, since they look up the token when
    // they run.
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [token](const CodeListener& c) { return c.token == token; });
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

// ---------------------------------------------------------------- IK

namespace {
// Keeps a value cast from outside the enum within the four-element goal arrays.
int GoalIndex(AvatarIKGoal g) { return std::clamp(static_cast<int>(g), 0, 3); }
}  // namespace

void Animator::SetIKPosition(AvatarIKGoal goal, const Vector3& position) { ikPosition_[GoalIndex(goal)] = position; }
Vector3 Animator::GetIKPosition(AvatarIKGoal goal) const { return ikPosition_[GoalIndex(goal)]; }
// Weights are held to 0..1 when stored, so readers need not clamp them; positions and rotations
// are kept as given.
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) { ikPositionWeight_[GoalIndex(goal)] = math::Clamp01(weight); }
float Animator::GetIKPositionWeight(AvatarIKGoal goal) const { return ikPositionWeight_[GoalIndex(goal)]; }
void Animator::SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation) { ikRotation_[GoalIndex(goal)] = rotation; }
Quaternion Animator::GetIKRotation(AvatarIKGoal goal) const { return ikRotation_[GoalIndex(goal)]; }
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) { ikRotationWeight_[GoalIndex(goal)] = math::Clamp01(weight); }
float Animator::GetIKRotationWeight(AvatarIKGoal goal) const { return ikRotationWeight_[GoalIndex(goal)]; }
void Animator::SetLookAtPosition(const Vector3& position) { lookAtPosition_ = position; }
void Animator::SetLookAtWeight(float weight) { lookAtWeight_ = math::Clamp01(weight); }

}  // namespace engine
