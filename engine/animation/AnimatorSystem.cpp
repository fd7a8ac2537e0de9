/*
 * Keeps a list of registered animators without duplicates and steps the running ones by the
 * frame's time, having enrolled itself through a factory registered during static initialisation.
 */
#include "engine/animation/AnimatorSystem.h"
#include "engine/animation/Animator.h"
#include <algorithm>

namespace engine {

namespace {
// The constant exists for the side effect of its initialiser.
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<AnimatorSystem>()); });
    return true;
}();
}  // namespace

void AnimatorSystem::Register(Animator* a) {
    if (a && std::find(animators_.begin(), animators_.end(), a) == animators_.end()) animators_.push_back(a);
}

void AnimatorSystem::Unregister(Animator* a) {
    // Does nothing if the animator is not in the list.
    animators_.erase(std::remove(animators_.begin(), animators_.end(), a), animators_.end());
}

void AnimatorSystem::ObjectDestroyed(Object* obj) {
    if (auto* a = dynamic_cast<Animator*>(obj)) Unregister(a);
}

void AnimatorSystem::LateUpdate() {
    // An animation event may disable or destroy animators, so step over handles.
    snapshot_.assign(animators_.begin(), animators_.end());
    const Clock& clock = Engine::Current().clock;
    // Animators registered during this loop are not in the snapshot, so they wait for the next
    // pass.
    for (auto& ref : snapshot_) {
        Animator* a = ref.Get();
        if (!a || !a->running || !a->IsActiveAndEnabled()) continue;
        a->Update(a->updateMode == AnimatorUpdateMode::UnscaledTime ? clock.unscaledDeltaTime : clock.deltaTime);
    }
    snapshot_.clear();
}

}  // namespace engine
