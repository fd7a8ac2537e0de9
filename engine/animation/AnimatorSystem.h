#pragma once
// AnimatorSystem: advances every enabled animator on an active object once a frame, in
// the systems' late update (after frame hooks, routines and timed calls; before the
// late-frame hooks), on scaled frame time or real frame time per animator.
#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include <vector>

namespace engine {

class Animator;

class AnimatorSystem final : public EngineSystem {
public:
    void LateUpdate() override;
    void ObjectDestroyed(Object* obj) override;

    void Register(Animator* a);
    void Unregister(Animator* a);
    size_t Count() const { return animators_.size(); }

private:
    std::vector<Animator*> animators_;
    std::vector<Ref<Animator>> snapshot_;
};

}  // namespace engine
