#pragma once
// The engine: the frame loop, the object lifecycle, routines, timed calls and the
// systems (physics, audio, tweens, rendering, ...) that plug into the frame.
//
// Frame order of Frame(dt):
//  1. systems' frame begin (input poll, UI pointer events)
//  2. physics steps at the fixed step on scaled time: physics-step hooks, then systems'
//     physics step (world step, trigger and collision callbacks), then routines waiting
//     for a physics step
//  3. start hooks of behaviours not yet started, then frame hooks
//  4. routines resumed this frame (next frame, waits, until/while)
//  5. timed calls that are due (scaled time)
//  6. systems' late update (tweens, animators, audio), then late-frame hooks
//  7. systems' render; routines waiting for the end of the frame
//  8. pending destroys; systems' frame end (store commit, scene activation)
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class GameObject;
class Scene;
class Object;

// A part of the engine that runs at fixed points of the frame.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void FrameBegin() {}
    virtual void PhysicsStep(float /*dt*/) {}
    virtual void LateUpdate() {}
    virtual void Render() {}
    virtual void FrameEnd() {}
    virtual void ApplicationPause(bool /*paused*/) {}
    virtual void Quit() {}
    // Called before an object is freed (systems drop their own pointers to it).
    virtual void ObjectDestroyed(Object*) {}
};

struct TimedCall {
    Behaviour* owner;
    MethodKey key;
    std::function<void()> fn;
    double due;
    float repeat;  // < 0: once
    bool cancelled = false;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process; one exists at a time.
    static Engine& Current();
    static bool HasCurrent();

    Clock clock;
    // False while nobody will draw this frame (a headless run with no frame asked for):
    // systems may then skip building what only drawing reads. Set by the render system.
    bool frameWillDraw = true;

    // Runs one frame of `dt` real seconds.
    void Frame(float dt);
    // Runs frames of `dt` until `seconds` of real time have passed.
    void RunFor(float seconds, float dt = 1.0f / 60.0f);
    void RunFrames(int frames, float dt = 1.0f / 60.0f);

    // ---- scenes ----
    Scene* ActiveScene() const { return activeScene_; }
    void SetActiveScene(Scene* s) { activeScene_ = s; }
    Scene* CreateScene(const std::string& name, int buildIndex = -1, const std::string& path = {});
    // Unloads a scene: every object in it is destroyed now (hooks run).
    void UnloadScene(Scene* s);
    Scene* PersistentScene();  // objects that survive scene loads
    const std::vector<std::unique_ptr<Scene>>& Scenes() const { return scenes_; }
    void DontDestroyOnLoad(GameObject* go);

    // ---- objects ----
    void QueueDestroy(Object* obj);
    void DestroyNow(Object* obj);
    std::vector<GameObject*> AllGameObjects() const;
    GameObject* FindObject(const std::string& name) const;  // active objects only
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (GameObject* g : AllGameObjects())
            if (includeInactive || g->ActiveInHierarchy())
                if (T* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (GameObject* g : AllGameObjects())
            if (includeInactive || g->ActiveInHierarchy())
                for (T* t : g->GetComponents<T>()) out.push_back(t);
        return out;
    }

    // While suspended, new objects and components get no hooks (used by loaders, which
    // build a whole hierarchy and then call Awaken on its roots).
    void SuspendHooks() { ++hooksSuspended_; }
    void ResumeHooks() { --hooksSuspended_; }
    bool HooksSuspended() const { return hooksSuspended_ > 0; }
    // Runs creation and enable hooks for an object subtree that is active in the hierarchy.
    void Awaken(GameObject* root);
    // Runs the pending destroys now. Scene activation (at the end of a frame) uses it so that
    // objects its creation hooks destroyed go before any start hook.
    void FlushDestroys() { ProcessDestroys(); }

    // ---- lifecycle plumbing, called by GameObject and Behaviour ----
    void ComponentAdded(Component* c);
    void ActivationChanged(GameObject* go);
    void BehaviourEnabledChanged(Behaviour* b);

    // ---- routines ----
    RoutineHandle StartRoutine(Behaviour* owner, Routine r);
    void StopRoutine(uint64_t id);
    void StopRoutinesOf(Behaviour* owner);
    bool IsRoutineRunning(uint64_t id) const;
    size_t RoutineCount() const { return routines_.size(); }

    // ---- timed calls ----
    void ScheduleCall(Behaviour* owner, const MethodKey& key, std::function<void()> fn, float delay, float repeat);
    void CancelCalls(Behaviour* owner, const MethodKey* key);
    bool HasCalls(const Behaviour* owner, const MethodKey* key) const;

    // ---- systems ----
    template <class T>
    T* AddSystem(std::unique_ptr<T> s) {
        T* raw = s.get();
        systemsByType_[std::type_index(typeid(T))] = raw;
        systems_.push_back(std::move(s));
        return raw;
    }
    template <class T>
    T* GetSystem() const {
        auto it = systemsByType_.find(std::type_index(typeid(T)));
        return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
    }

    // Modules register a factory once (from a static initialiser); every engine created
    // afterwards gets those systems, in registration order.
    using SystemFactory = std::function<void(Engine&)>;
    static void RegisterSystemFactory(SystemFactory f);

    // Application pause (focus lost) and quit, passed to systems and behaviours.
    void ApplicationPause(bool paused);
    void Quit();

private:
    void RunPendingStarts();
    void DispatchFrame();
    void DispatchLateFrame();
    void DispatchPhysicsStep();
    void ResumeRoutines(WaitKind kind);
    void ResumeState(RoutineState* s);
    void RunTimedCalls();
    void ProcessDestroys();
    void DestroyGameObjectNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    void DeactivateTree(GameObject* go, std::vector<Behaviour*>& toDisable);
    void WakeObject(GameObject* g);
    void CreateComponent(Component* c);  // creation hooks, once
    void EnableComponent(Component* c);  // enable hooks of a component that is not running
    void EnableBehaviour(Behaviour* b);
    void DisableBehaviour(Behaviour* b);
    void CompactRoutines();
    enum HookList { FrameHooks = 0, LateFrameHooks = 1, PhysicsStepHooks = 2 };
    void AddToHookLists(Behaviour* b);
    void RemoveFromHookLists(Behaviour* b);
    void DropFromHookList(Behaviour* b, int list);
    void CompactHookLists();

    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* activeScene_ = nullptr;
    Scene* persistentScene_ = nullptr;

    // Behaviours that are running (enabled and active), in enable order; null = removed.
    std::vector<Behaviour*> running_;
    std::vector<Behaviour*> pendingStart_;
    bool runningDirty_ = false;
    // Running behaviours that (may) override each per-frame hook, in enable order, so a
    // dispatch visits only those; one found not to override a hook leaves its list.
    std::vector<Behaviour*> hookLists_[3];
    bool hookListsDirty_ = false;

    std::vector<std::unique_ptr<RoutineState>> routines_;
    std::unordered_map<uint64_t, RoutineState*> routineById_;
    uint64_t nextRoutineId_ = 1;
    bool routinesDirty_ = false;

    std::vector<TimedCall> calls_;
    std::vector<TimedCall> newCalls_;
    bool inTimedCalls_ = false;

    std::vector<Ref<Object>> destroyQueue_;  // Refs: a queued object may be freed by other means first
    int hooksSuspended_ = 0;

    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::unordered_map<std::type_index, EngineSystem*> systemsByType_;
};

}  // namespace engine
