/*
 * Owns the scenes, systems, routines and timed calls, and advances them one Frame at a time:
 * physics steps, starts, frame hooks, routines, timed calls, late hooks, rendering, then queued
 * destroys. Hooks may enable, disable or destroy things in the middle of a pass, so entries are
 * emptied or flagged at once, and the hook lists and routines are compacted only at the end of the
 * frame. EnableBehaviour and DisableBehaviour keep running_, the hook lists and pendingStart_ in
 * step with a behaviour's state, and both activation changes and destruction go through them.
 */
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {

namespace {
Engine* g_current = nullptr;
// The list is created on first use, so a factory may be registered from another file's static
// initialiser whatever the order in which those run.
std::vector<Engine::SystemFactory>& factories() {
    static std::vector<Engine::SystemFactory> f;
    return f;
}
}  // namespace

void Engine::RegisterSystemFactory(SystemFactory f) { factories().push_back(std::move(f)); }

// The assert vanishes in release builds, so code that may run without an engine has to ask
// HasCurrent first.
Engine& Engine::Current() {
    assert(g_current && "no engine");
    return *g_current;
}
bool Engine::HasCurrent() { return g_current != nullptr; }

Engine::Engine() {
    assert(!g_current && "one engine at a time");
    // Set before anything else is built, because the scene and the system factories may already
    // ask for Engine::Current.
    g_current = this;
    activeScene_ = CreateScene("Untitled");
    for (auto& f : factories()) f(*this);
}

Engine::~Engine() {
    // Routines first (their frames may refer to objects), then the objects with their
    // hooks (systems are still there for them), then the systems.
    for (auto& s : routines_)
        if (s->top) {
            // Destroying the top frame runs the destructors of the routine's locals, which is why
            // this happens while the objects still exist.
            s->top.destroy();
            s->top = {};
        }
    routines_.clear();
    routineById_.clear();
    while (!scenes_.empty()) UnloadScene(scenes_.back().get());
    calls_.clear();
    newCalls_.clear();
    // The type lookup goes before the systems, which are then removed from the back, the last in
    // the list first.
    systemsByType_.clear();
    while (!systems_.empty()) systems_.pop_back();
    // Cleared last, so hooks and system destructors running above can still reach the engine.
    g_current = nullptr;
}

// ---------------------------------------------------------------- scenes

Scene* Engine::CreateScene(const std::string& name, int buildIndex, const std::string& path) {
    scenes_.push_back(std::make_unique<Scene>(name, buildIndex, path));
    GameObject::NoteHierarchyChange();
    // The engine keeps ownership. Each scene is held by its own pointer, so this address stays
    // valid when scenes_ grows, until UnloadScene.
    return scenes_.back().get();
}

// Created on first need. UnloadScene resets the pointer, so a later call makes a new scene.
Scene* Engine::PersistentScene() {
    if (!persistentScene_) persistentScene_ = CreateScene("DontDestroyOnLoad");
    return persistentScene_;
}

void Engine::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    // The whole tree moves even when go is a child, so a hierarchy is never split between scenes.
    Transform* root = go->transform->Root();
    GameObject* r = root->gameObject;
    r->dontDestroyOnLoad = true;
    Scene* target = PersistentScene();
    if (r->GetScene() == target) return;
    std::vector<Transform*> stack{root};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        // Ownership passes straight from one scene to the other: the object keeps its address, and
        // nothing here runs its hooks.
        if (Scene* from = t->gameObject->GetScene())
            if (auto owned = from->Release(t->gameObject)) target->Adopt(std::move(owned));
        for (Transform* c : t->Children()) stack.push_back(c);
    }
}

void Engine::UnloadScene(Scene* s) {
    if (!s) return;
    for (GameObject* root : s->RootObjects())
        if (Object::IsSlotCurrent(root->RegistrySlot(), root->RegistryGeneration())) DestroyGameObjectNow(root);
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [s](auto& p) { return p.get() == s; });
    // These pointers are cleared before the scene is freed. After the active scene is unloaded,
    // activeScene_ stays null until another one is set.
    if (s == activeScene_) activeScene_ = nullptr;
    if (s == persistentScene_) persistentScene_ = nullptr;
    if (it != scenes_.end()) scenes_.erase(it);
}

std::vector<GameObject*> Engine::AllGameObjects() const {
    std::vector<GameObject*> out;
    for (auto& s : scenes_) {
        auto objs = s->AllObjects();
        out.insert(out.end(), objs.begin(), objs.end());
    }
    return out;
}

GameObject* Engine::FindObject(const std::string& name) const {
    // A path "A/B/C" names a root and its descendants.
    size_t slash = name.find('/');
    // For "A/B/C" the root name is "A" and the rest, "B/C", is looked up below it. A name without
    // a slash is compared with all objects, not only roots.
    std::string rootName = slash == std::string::npos ? name : name.substr(0, slash);
    for (auto& s : scenes_)
        for (GameObject* g : (slash == std::string::npos ? s->AllObjects() : s->RootObjects())) {
            if (!g->ActiveInHierarchy() || g->name != rootName) continue;
            if (slash == std::string::npos) return g;
            // If this root has no active object at the path, the search goes on, since another
            // root may bear the same name.
            if (Transform* t = g->transform->Find(name.substr(slash + 1)))
                if (t->gameObject->ActiveInHierarchy()) return t->gameObject;
        }
    return nullptr;
}

// ---------------------------------------------------------------- lifecycle

void Engine::EnableBehaviour(Behaviour* b) {
    // Set before the hooks, so a hook that disables b again finds it running and DisableBehaviour
    // does its work.
    b->running = true;
    Behaviour::NoteStarted();
    b->InternalEnable();
    // The hook may have switched b off. Going on would put it back into lists that
    // DisableBehaviour has already cleared.
    if (!b->running) return;
    b->OnEnable();
    if (!b->running) return;
    running_.push_back(b);
    AddToHookLists(b);
    // started survives a disable, so OnStart runs once in a behaviour's life and not after each
    // enabling.
    if (!b->started) pendingStart_.push_back(b);
}

void Engine::AddToHookLists(Behaviour* b) {
    const bool wants[3] = {b->wantsFrame, b->wantsLateFrame, b->wantsPhysicsStep};
    for (int l = 0; l < 3; ++l) {
        // A slot of zero or more means b is already in that list; a second entry would call its
        // hook twice per pass.
        if (!wants[l] || b->hookSlot[l] >= 0) continue;
        b->hookSlot[l] = static_cast<int>(hookLists_[l].size());
        hookLists_[l].push_back(b);
    }
}

void Engine::DropFromHookList(Behaviour* b, int l) {
    const int slot = b->hookSlot[l];
    if (slot < 0) return;
    // The entry is emptied, not erased, because a dispatch may be walking this list by index.
    // CompactHookLists closes the gaps later.
    if (slot < static_cast<int>(hookLists_[l].size()) && hookLists_[l][slot] == b) hookLists_[l][slot] = nullptr;
    b->hookSlot[l] = -1;
    hookListsDirty_ = true;
}

void Engine::RemoveFromHookLists(Behaviour* b) {
    for (int l = 0; l < 3; ++l) DropFromHookList(b, l);
}

void Engine::CompactHookLists() {
    if (!hookListsDirty_) return;
    hookListsDirty_ = false;
    for (int l = 0; l < 3; ++l) {
        auto& list = hookLists_[l];
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            Behaviour* b = list[r];
            if (!b) continue;
            // Entries move down in place and keep their order, and each slot number follows: A,
            // null, C becomes A, C, and the slot of C goes from 2 to 1.
            b->hookSlot[l] = static_cast<int>(w);
            list[w++] = b;
        }
        list.resize(w);
    }
}

// All bookkeeping is undone before the hooks run, so OnDisable already sees the behaviour as not
// running. Routines are left alone here; callers that must end them call StopRoutinesOf
// themselves.
void Engine::DisableBehaviour(Behaviour* b) {
    b->running = false;
    CancelCalls(b, nullptr);
    RemoveFromHookLists(b);
    auto it = std::find(running_.begin(), running_.end(), b);
    if (it != running_.end()) {
        *it = nullptr;
        runningDirty_ = true;
    }
    auto pit = std::find(pendingStart_.begin(), pendingStart_.end(), b);
    // Emptied so that RunPendingStarts skips it. Enabling b again queues it anew if it has not
    // started yet.
    if (pit != pendingStart_.end()) *pit = nullptr;
    b->OnDisable();
    b->InternalDisable();
}

void Engine::ComponentAdded(Component* c) {
    if (hooksSuspended_ > 0) return;
    GameObject* go = c->gameObject;
    if (!go->ActiveInHierarchy()) return;
    // The creation hook may destroy the component, so the reference is checked before c is touched
    // again. The hook may also have deactivated the object or enabled the component itself.
    Ref<Component> ref(c);
    CreateComponent(c);
    if (!ref || !go->ActiveInHierarchy() || c->running || !c->IsEnabledFlag()) return;
    EnableComponent(c);
}

// Creation hooks for every component of the object (components added by those hooks
// included), then enable hooks while the object stays active.
void Engine::WakeObject(GameObject* g) {
    // The size is read again on each turn because hooks can add components, which may also
    // reallocate the vector; an iterator would not survive that.
    for (size_t i = 0; i < g->Components().size(); ++i) CreateComponent(g->Components()[i].get());
    for (size_t i = 0; i < g->Components().size() && g->ActiveInHierarchy(); ++i) {
        Component* c = g->Components()[i].get();
        if (!c->running && c->IsEnabledFlag()) EnableComponent(c);
    }
}

void Engine::CreateComponent(Component* c) {
    if (c->created) return;
    // Marked before the hooks run, so a hook that leads back here for the same component does not
    // create it twice.
    c->created = true;
    c->InternalCreate();
    if (auto* b = c->AsBehaviour()) b->OnCreate();
}

void Engine::EnableComponent(Component* c) {
    if (auto* b = c->AsBehaviour()) {
        EnableBehaviour(b);
        return;
    }
    c->running = true;
    c->InternalEnable();
}

void Engine::Awaken(GameObject* root) {
    if (!root) return;
    // Handles objects whose active state is out of date; waking them a second time below does
    // nothing, as created and running are already set.
    ActivationChanged(root);
    // Objects already flagged active (built with hooks suspended) still need their hooks.
    std::vector<Ref<GameObject>> order;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        if (!g->ActiveInHierarchy()) continue;
        order.emplace_back(g);
        auto& ch = g->transform->Children();
        // Children are pushed in reverse so they come off the stack in order: for A, B the stack
        // gets B, A and A is woken first.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject);
    }
    for (auto& r : order) {
        // An earlier object's hooks may have destroyed this one, hence the references instead of
        // plain pointers.
        GameObject* g = r.Get();
        if (!g) continue;
        WakeObject(g);
    }
}

void Engine::ActivationChanged(GameObject* go) {
    // Recompute active-in-hierarchy for the subtree, then run the hooks of what changed.
    std::vector<Ref<GameObject>> activated;
    std::vector<Behaviour*> toDisable;
    std::vector<Component*> toDisableOther;
    std::vector<GameObject*> stack{go};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        Transform* p = g->transform->Parent();
        // Parents are handled before their children, so the parent's flag read here is already the
        // new one.
        bool want = g->ActiveSelf() && (!p || p->gameObject->ActiveInHierarchy());
        // If a descendant's state does not change, nothing below it can change either, so that
        // branch is skipped. The starting object is exempt, so its children are still examined.
        if (want == g->ActiveInHierarchy() && g != go) continue;
        if (want != g->ActiveInHierarchy()) {
            g->SetActiveInHierarchyInternal(want);
            if (want) activated.emplace_back(g);
            else
                for (auto& c : g->Components()) {
                    if (!c->running) continue;
                    if (auto* b = c->AsBehaviour()) toDisable.push_back(b);
                    else toDisableOther.push_back(c.get());
                }
        }
        auto& ch = g->transform->Children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject);
    }
    // While hooks are suspended only the flags are updated. Awaken later gives such objects their
    // creation and enable hooks.
    if (hooksSuspended_ > 0) return;
    for (Behaviour* b : toDisable) {
        StopRoutinesOf(b);
        if (b->running) DisableBehaviour(b);
    }
    for (Component* c : toDisableOther) {
        c->running = false;
        c->InternalDisable();
    }
    for (auto& r : activated) {
        GameObject* g = r.Get();
        // The disable hooks above, or the waking of another object, may have deactivated or
        // destroyed this one in the meantime.
        if (!g || !g->ActiveInHierarchy()) continue;
        WakeObject(g);
    }
}

// Switching a behaviour off by its flag cancels its timed calls but lets its routines go on;
// deactivating the object ends both. A behaviour not yet created is left to WakeObject.
void Engine::BehaviourEnabledChanged(Behaviour* b) {
    if (hooksSuspended_ > 0 || !b->gameObject) return;
    if (b->enabled()) {
        if (b->created && !b->running && b->gameObject->ActiveInHierarchy()) EnableBehaviour(b);
    } else if (b->running) {
        DisableBehaviour(b);
    }
}

// ---------------------------------------------------------------- destroy

void Engine::QueueDestroy(Object* obj) {
    if (!obj || !obj->alive_) return;
    // Clearing alive_ at once makes a second request return early, so an object is queued only
    // once. It stays in memory until ProcessDestroys at the end of the frame.
    obj->alive_ = false;
    if (auto* go = dynamic_cast<GameObject*>(obj)) go->pendingDestroy = true;
    destroyQueue_.emplace_back(obj);
}

void Engine::DestroyNow(Object* obj) {
    if (!obj) return;
    obj->alive_ = false;
    if (auto* go = dynamic_cast<GameObject*>(obj)) DestroyGameObjectNow(go);
    else if (auto* c = dynamic_cast<Component*>(obj)) DestroyComponentNow(c);
}

void Engine::ProcessDestroys() {
    // Destroying may queue more (a destroy hook that destroys something else).
    while (!destroyQueue_.empty()) {
        std::vector<Ref<Object>> batch;
        // The batch is swapped out, so hooks can append to destroyQueue_ without disturbing this
        // loop. An object that went with an earlier one, such as a component with its game object,
        // is skipped.
        batch.swap(destroyQueue_);
        for (auto& r : batch)
            if (Object* o = r.Get()) DestroyNow(o);
    }
}

void Engine::DestroyComponentNow(Component* c) {
    if (!c || !c->gameObject) return;
    if (dynamic_cast<Transform*>(c)) {
        Log::Error("A transform cannot be destroyed on its own; destroy its game object");
        return;
    }
    auto* b = c->AsBehaviour();
    if (b) StopRoutinesOf(b);
    if (c->running) {
        if (b) DisableBehaviour(b);
        else {
            c->running = false;
            c->InternalDisable();
        }
    }
    // Needed even after DisableBehaviour: OnDisable runs after the cancelling there and may have
    // scheduled new calls, and a behaviour that was not running may still hold some.
    if (b) CancelCalls(b, nullptr);
    if (c->created) {
        if (b) b->OnDestroy();
        c->InternalDestroy();
    }
    // The systems are told after the hooks but while the component still exists. The removal below
    // comes last, and c must not be used after it.
    for (auto& s : systems_) s->ObjectDestroyed(c);
    c->gameObject->RemoveComponentInternal(c);
}

void Engine::DestroyGameObjectNow(GameObject* root) {
    // Collect the subtree, children after parents.
    std::vector<GameObject*> all;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        all.push_back(g);
        // The whole subtree is marked before any hook runs, so a hook that asks to destroy part of
        // it queues nothing.
        g->alive_ = false;
        g->pendingDestroy = true;
        for (Transform* c : g->transform->Children()) stack.push_back(c->gameObject);
    }
    std::vector<Ref<GameObject>> refs(all.begin(), all.end());
    // Disable hooks, then destroy hooks.
    for (auto& r : refs) {
        GameObject* g = r.Get();
        if (!g) continue;
        // Every object in the subtree is disabled before the first OnDestroy runs, so no destroy
        // hook meets a sibling or child that is still running.
        for (size_t i = 0; i < g->Components().size(); ++i) {
            Component* c = g->Components()[i].get();
            auto* b = c->AsBehaviour();
            if (b) StopRoutinesOf(b);
            if (c->running) {
                if (b) DisableBehaviour(b);
                else {
                    c->running = false;
                    c->InternalDisable();
                }
            }
            if (b) CancelCalls(b, nullptr);
        }
        g->SetActiveInHierarchyInternal(false);
    }
    for (auto& r : refs) {
        GameObject* g = r.Get();
        if (!g) continue;
        for (size_t i = 0; i < g->Components().size(); ++i) {
            Component* c = g->Components()[i].get();
            if (!c->created) continue;
            // Cleared before the hooks, so a nested destroy of the same object does not run them
            // twice.
            c->created = false;
            if (auto* b = c->AsBehaviour()) b->OnDestroy();
            c->InternalDestroy();
        }
    }
    // Free, deepest first.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        // Parents were collected before their children, so walking backwards frees the children
        // first.
        GameObject* g = it->Get();
        if (!g) continue;
        for (auto& s : systems_) {
            for (auto& c : g->Components()) s->ObjectDestroyed(c.get());
            s->ObjectDestroyed(g);
        }
        if (g->transform->Parent()) {
            // Hooks are suspended around the detaching, so a change of activation that comes from
            // it runs none on an object about to go.
            hooksSuspended_++;
            g->transform->SetParent(nullptr, true);
            hooksSuspended_--;
        }
        if (Scene* s = g->GetScene()) s->Release(g);  // unique_ptr dies here
    }
}

// ---------------------------------------------------------------- routines

RoutineHandle Engine::StartRoutine(Behaviour* owner, Routine r) {
    if (!r.Valid()) return {};
    auto st = std::make_unique<RoutineState>();
    RoutineState* s = st.get();
    s->id = nextRoutineId_++;
    s->owner = owner;
    s->top = r.Release();
    s->top.promise().state = s;
    s->leaf = s->top;
    routines_.push_back(std::move(st));
    // Registered before the first resume, so the routine can already be found and stopped by its
    // id while it runs up to its first wait.
    routineById_[s->id] = s;
    uint64_t id = s->id;
    ResumeState(s);
    // The routine may have finished during that first run; the handle then simply reports that it
    // is not running.
    return RoutineHandle{id};
}

void Engine::ResumeState(RoutineState* s) {
    // While this is set, StopRoutine only leaves a mark, because a coroutine frame must not be
    // destroyed while it is executing. The mark is acted on as soon as resume returns.
    s->running = true;
    // Clears the old wait, so the routine matches no kind until it waits again.
    s->kind = WaitKind::None;
    s->leaf.resume();
    s->running = false;
    if (s->done || s->stopped) {
        if (s->top) {
            s->top.destroy();
            s->top = {};
        }
        s->done = true;
        routineById_.erase(s->id);
        routinesDirty_ = true;
    }
}

void Engine::StopRoutine(uint64_t id) {
    auto it = routineById_.find(id);
    if (it == routineById_.end()) return;
    RoutineState* s = it->second;
    if (s->running) {
        s->stopped = true;
        return;
    }
    if (s->top) {
        s->top.destroy();
        s->top = {};
    }
    s->done = true;
    routineById_.erase(it);
    routinesDirty_ = true;
}

void Engine::StopRoutinesOf(Behaviour* owner) {
    if (routineById_.empty()) return;
    // The ids are gathered first, since destroying a frame runs destructors that may start or stop
    // routines and change routines_. StopRoutine ignores an id that has gone by then.
    std::vector<uint64_t> ids;
    for (auto& s : routines_)
        if (s->owner == owner && !s->done) ids.push_back(s->id);
    for (uint64_t id : ids) StopRoutine(id);
}

bool Engine::IsRoutineRunning(uint64_t id) const { return routineById_.count(id) > 0; }

void Engine::ResumeRoutines(WaitKind kind) {
    // The count is fixed up front: a routine started during this pass has already run to its first
    // wait and is not resumed again here. The vector may grow, but the states themselves do not
    // move.
    const size_t n = routines_.size();
    const Clock& c = clock;
    for (size_t i = 0; i < n; ++i) {
        RoutineState* s = routines_[i].get();
        if (s->done || s->stopped || s->running) continue;
        bool ready = false;
        if (kind == WaitKind::NextFrame) {  // every per-frame kind
            switch (s->kind) {
                case WaitKind::NextFrame: ready = c.frameCount >= s->wakeFrame; break;
                // The small tolerance keeps rounding in the summed frame times from delaying a
                // wake-up by a whole frame.
                case WaitKind::Seconds: ready = c.time >= s->wakeTime - 1e-9; break;
                case WaitKind::SecondsRealtime: ready = c.unscaledTime >= s->wakeTime - 1e-9; break;
                case WaitKind::Until: ready = s->predicate() == s->untilValue; break;
                default: break;
            }
        } else {
            ready = s->kind == kind;
        }
        if (ready) ResumeState(s);
    }
}

void Engine::CompactRoutines() {
    if (!routinesDirty_) return;
    // The states of finished routines stay in the vector until here, because ResumeState and
    // ResumeRoutines still use them after a routine has ended.
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const std::unique_ptr<RoutineState>& s) { return s->done && !s->running; }),
                    routines_.end());
    routinesDirty_ = false;
}

// ---------------------------------------------------------------- timed calls

void Engine::ScheduleCall(Behaviour* owner, const MethodKey& key, std::function<void()> fn, float delay, float repeat) {
    // A negative delay counts as zero. Calls scheduled from inside a timed call go to newCalls_,
    // as growing calls_ would break the references held by RunTimedCalls; they run in the next
    // frame at the earliest, even with no delay.
    TimedCall call{owner, key, std::move(fn), clock.time + std::max(0.0f, delay), repeat};
    (inTimedCalls_ ? newCalls_ : calls_).push_back(std::move(call));
}

// Calls are only flagged, since erasing would shift the indices RunTimedCalls is working through.
// A null key cancels every call of the owner.
void Engine::CancelCalls(Behaviour* owner, const MethodKey* key) {
    for (auto* list : {&calls_, &newCalls_})
        for (auto& c : *list)
            if (c.owner == owner && (!key || c.key == *key)) c.cancelled = true;
}

bool Engine::HasCalls(const Behaviour* owner, const MethodKey* key) const {
    for (auto* list : {&calls_, &newCalls_})
        for (auto& c : *list)
            if (!c.cancelled && c.owner == owner && (!key || c.key == *key)) return true;
    return false;
}

void Engine::RunTimedCalls() {
    if (calls_.empty() && newCalls_.empty()) return;
    inTimedCalls_ = true;
    std::vector<size_t> due;
    for (size_t i = 0; i < calls_.size(); ++i)
        if (!calls_[i].cancelled && calls_[i].due <= clock.time + 1e-9) due.push_back(i);
    // Sorted by due time; the stable sort keeps calls due at the same moment in the order of the
    // list.
    std::stable_sort(due.begin(), due.end(), [this](size_t a, size_t b) { return calls_[a].due < calls_[b].due; });
    for (size_t i : due) {
        TimedCall& c = calls_[i];
        // Checked again because an earlier call in this pass may have cancelled this one or
        // destroyed its owner.
        if (c.cancelled) continue;
        if (c.repeat > 0) {
            // Missed repeats are skipped, not made up: with due 1.0, repeat 0.5 and time 2.2, due
            // goes to 2.5 and the function runs once.
            do c.due += c.repeat;
            while (c.due <= clock.time + 1e-9);
        } else {
            // Flagged before it runs, so HasCalls already says no inside the function, which may
            // schedule itself again.
            c.cancelled = true;
        }
        auto fn = c.fn;  // the call may cancel itself
        fn();
    }
    inTimedCalls_ = false;
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(), [](const TimedCall& c) { return c.cancelled; }),
                 calls_.end());
    for (auto& c : newCalls_)
        if (!c.cancelled) calls_.push_back(std::move(c));
    newCalls_.clear();
}

// ---------------------------------------------------------------- frame

void Engine::RunPendingStarts() {
    if (pendingStart_.empty()) return;
    std::vector<Behaviour*> list;
    // Swapped out first, so a behaviour enabled by some OnStart waits for the next round instead
    // of growing this list.
    list.swap(pendingStart_);
    for (size_t i = 0; i < list.size(); ++i) {
        Behaviour* b = list[i];
        // A behaviour disabled and enabled again during this round is in both lists; the started
        // flag keeps its OnStart to a single run.
        if (!b || b->started || !b->running) continue;
        b->started = true;
        b->OnStart();
    }
}

void Engine::DispatchFrame() {
    auto& list = hookLists_[FrameHooks];
    // Behaviours added by a hook lie beyond n and wait for the next pass. Those enabled but not
    // yet started are passed over, so OnFrame never precedes OnStart.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list[i];
        if (!b || !b->started) continue;
        b->OnFrame();
        // Still in its slot means still running (a disable empties the slot), so still alive.
        if (list[i] == b && !b->wantsFrame) DropFromHookList(b, FrameHooks);
    }
}

void Engine::DispatchLateFrame() {
    auto& list = hookLists_[LateFrameHooks];
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list[i];
        if (!b || !b->started) continue;
        b->OnLateFrame();
        // Still in its slot means still running (a disable empties the slot), so still alive.
        if (list[i] == b && !b->wantsLateFrame) DropFromHookList(b, LateFrameHooks);
    }
}

// May run several times in one frame. Slots emptied in one step stay empty for the others, as
// compaction waits for the end of the frame.
void Engine::DispatchPhysicsStep() {
    auto& list = hookLists_[PhysicsStepHooks];
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list[i];
        if (!b || !b->started) continue;
        b->OnPhysicsStep();
        // Still in its slot means still running (a disable empties the slot), so still alive.
        if (list[i] == b && !b->wantsPhysicsStep) DropFromHookList(b, PhysicsStepHooks);
    }
}

void Engine::Frame(float dt) {
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;  // negative, NaN or endless frames step nothing
    Clock& c = clock;
    c.frameCount++;
    c.unscaledDeltaTime = dt;
    c.unscaledTime += dt;
    c.realtimeSinceStartup += dt;
    c.simulatedTime += std::min(dt, c.maximumDeltaTime);
    // The frame is capped first and scaled afterwards, so a timeScale of 0 stops scaled time and
    // physics while the unscaled clocks go on.
    const float scaledDt = std::min(dt, c.maximumDeltaTime) * c.timeScale;

    // 1
    for (auto& s : systems_) s->FrameBegin();

    // 2
    c.accumulator += scaledDt;
    int steps = 0;
    // Whole steps are taken and the rest is carried over: 0.05 s at a step of 0.02 runs two and
    // leaves 0.01 for the next frame. The tolerance stops rounding from putting off a step that is
    // just due.
    while (c.accumulator + 1e-7 >= c.fixedDeltaTime && steps < c.maxPhysicsStepsPerFrame) {
        // Repeated for each step, so a behaviour enabled during one step has had its OnStart
        // before its first physics hook in the next.
        RunPendingStarts();
        c.inPhysicsStep = true;
        c.fixedTime += c.fixedDeltaTime;
        DispatchPhysicsStep();
        for (auto& s : systems_) s->PhysicsStep(c.fixedDeltaTime);
        c.inPhysicsStep = false;
        ResumeRoutines(WaitKind::PhysicsStep);
        c.accumulator -= c.fixedDeltaTime;
        ++steps;
    }
    // After a full quota of steps, carrying the rest over would make the following frames run at
    // the limit too.
    if (steps == c.maxPhysicsStepsPerFrame && c.accumulator > c.fixedDeltaTime) c.accumulator = 0;  // drop the backlog
    c.deltaTime = scaledDt;
    // Scaled time moves on only after the physics steps, so during those clock.time still shows
    // the previous frame.
    c.time += scaledDt;

    // 3
    RunPendingStarts();
    DispatchFrame();
    // 4
    ResumeRoutines(WaitKind::NextFrame);
    // 5
    RunTimedCalls();
    // 6
    for (auto& s : systems_) s->LateUpdate();
    DispatchLateFrame();
    // 7
    for (auto& s : systems_) s->Render();
    ResumeRoutines(WaitKind::EndOfFrame);
    // 8
    ProcessDestroys();
    // Compacting follows the destroys, which end routines and empty slots themselves, so those
    // gaps are closed in the same frame.
    CompactRoutines();
    if (runningDirty_) {
        running_.erase(std::remove(running_.begin(), running_.end(), nullptr), running_.end());
        runningDirty_ = false;
    }
    CompactHookLists();
    for (auto& s : systems_) s->FrameEnd();
}

void Engine::RunFor(float seconds, float dt) {
    double elapsed = 0;
    while (elapsed + 1e-9 < seconds) {
        // The last step is shortened to end on time: 1 s at 0.3 runs three frames of 0.3 and one
        // of about 0.1. dt must be positive, or elapsed never advances.
        float step = static_cast<float>(std::min<double>(dt, seconds - elapsed));
        Frame(step);
        elapsed += step;
    }
}

void Engine::RunFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Frame(dt);
}

void Engine::ApplicationPause(bool paused) {
    for (auto& s : systems_) s->ApplicationPause(paused);
    // Works on a copy made of references, since a pause hook may disable or destroy others and so
    // alter running_.
    std::vector<Ref<Behaviour>> list(running_.begin(), running_.end());
    for (auto& r : list)
        if (Behaviour* b = r.Get()) b->OnApplicationPause(paused);
}

void Engine::Quit() {
    for (auto& s : systems_) s->Quit();
}

}  // namespace engine
