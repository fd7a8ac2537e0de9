/*
 * Implements the handle as a thin layer over the current TweenSystem. Each call looks its tween up
 * afresh and does nothing, or returns false or 0, when the lookup fails. Setters write straight
 * into the tween's slot, so a change made while it runs counts from its next update.
 */
#include "engine/tween/Tween.h"
#include "engine/tween/TweenSystem.h"
#include <cmath>

namespace engine {

namespace {
// A result other than null also proves that a current system exists, which is why callers use
// Current() without a check.
TweenData* FindData(const Tween& t) {
    TweenSystem* s = TweenSystem::Current();
    return s ? s->Find(t) : nullptr;
}
}  // namespace

bool Tween::IsActive() const { return FindData(*this) != nullptr; }

bool Tween::IsStarted() const {
    TweenData* d = FindData(*this);
    return d && d->state == TweenData::State::Running;
}

// Reads 0 again once the tween has ended, because the handle no longer finds it.
int Tween::CompletedLoops() const {
    TweenData* d = FindData(*this);
    return d ? static_cast<int>(d->completedLoops) : 0;
}

void Tween::Kill(bool complete) const {
    if (TweenData* d = FindData(*this)) TweenSystem::Current()->Kill(*d, complete);
}

void Tween::Complete() const {
    if (TweenData* d = FindData(*this)) TweenSystem::Current()->Complete(*d);
}

Tween Tween::SetEase(Ease ease, float overshoot) const {
    if (TweenData* d = FindData(*this)) {
        d->ease = ease;
        d->overshoot = overshoot;
    }
    return *this;
}

Tween Tween::SetDelay(float seconds) const {
    TweenData* d = FindData(*this);
    // Negative, infinite and NaN delays become 0. The delay is measured against all time waited so
    // far: setting 2 after 1.5 seconds leaves 0.5 to go.
    if (d && d->state == TweenData::State::Waiting) d->delay = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f;
    return *this;
}

Tween Tween::SetLoops(int loops, LoopType type) const {
    if (TweenData* d = FindData(*this)) {
        // Every negative count becomes -1, the endless form, and 0 becomes a single run.
        d->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
        d->loopType = type;
    }
    return *this;
}

Tween Tween::SetIgnoreTimeScale(bool ignore) const {
    if (TweenData* d = FindData(*this)) d->ignoreTimeScale = ignore;
    return *this;
}

Tween Tween::SetTarget(Object* target) const {
    if (TweenData* d = FindData(*this)) TweenSystem::Current()->SetTarget(*d, target);
    return *this;
}

Tween Tween::OnStart(std::function<void()> fn) const {
    if (TweenData* d = FindData(*this)) d->onStart = std::move(fn);
    return *this;
}

Tween Tween::OnUpdate(std::function<void()> fn) const {
    if (TweenData* d = FindData(*this)) d->onUpdate = std::move(fn);
    return *this;
}

// Replaces an earlier callback instead of adding to it, as the other two callback setters do.
Tween Tween::OnComplete(std::function<void()> fn) const {
    if (TweenData* d = FindData(*this)) d->onComplete = std::move(fn);
    return *this;
}

const EnumInfo* EnumNames<LoopType>::Get() {
    static const EnumInfo info{{{"Restart", int(LoopType::Restart)}, {"Yoyo", int(LoopType::Yoyo)}}};
    return &info;
}

const EnumInfo* EnumNames<RotateMode>::Get() {
    static const EnumInfo info{{{"Shortest", int(RotateMode::Shortest)}, {"Beyond360", int(RotateMode::Beyond360)}}};
    return &info;
}

}  // namespace engine
