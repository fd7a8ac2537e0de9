/*
 * Runs an endless routine while enabled that shrinks away one star and grows the next, wrapping
 * round the list. Disabling stops the routine but keeps the index, so the cycle resumes where it
 * left off.
 */
#include "game/ui/StarsAnimate.h"
#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/tween/Tweens.h"

using namespace engine;

namespace game {

void StarsAnimate::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("stars", stars);
    v("starIndex", starIndex);
}

void StarsAnimate::OnEnable() {
    if (stars.empty()) return;
    StopRoutine(loop_);
    loop_ = StartRoutine(Cycle());
}

void StarsAnimate::OnDisable() { StopRoutine(loop_); }

Routine StarsAnimate::Cycle() {
    for (;;) {
        StarsAnimation();
        co_await SecondsRealtime(StepSeconds);
    }
}

void StarsAnimate::StarsAnimation() {
    const int n = static_cast<int>(stars.size());
    if (n == 0) return;
    // The remainder takes the sign of the dividend in C++, so adding n is needed: with 5 stars, -1
    // gives -1, then 4.
    starIndex = ((starIndex % n) + n) % n;  // a scene may give any number
    const int previous = starIndex == 0 ? n - 1 : starIndex - 1;
    if (GameObject* prev = stars[previous].Get()) {
        // A growth tween left running would scale the hidden star up again.
        Tweens::Kill(prev);
        prev->SetActive(false);
        prev->transform->SetLocalScale(Vector3(0.0f));
    }
    if (GameObject* star = stars[starIndex].Get()) {
        Tweens::Kill(star);
        star->SetActive(true);
        star->transform->SetLocalScale(Vector3(0.0f));
        // Ignores the time scale to match the routine's real-time wait.
        Tweens::Scale(star->transform, 1.0f, GrowSeconds).SetIgnoreTimeScale(true);
    }
    starIndex = (starIndex + 1) % n;
}

ENGINE_REGISTER_TYPE(StarsAnimate).Method("StarsAnimation", &StarsAnimate::StarsAnimation);

}  // namespace game
