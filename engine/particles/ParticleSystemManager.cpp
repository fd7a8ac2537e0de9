/*
 * Keeps raw pointers to the particle systems that have registered, steps them in LateUpdate and
 * then passes their particles on for drawing. Systems add themselves when enabled and are removed
 * when disabled or destroyed, which keeps the pointers valid. Drawing comes after all stepping, so
 * it shows the state at the end of the frame's simulation.
 */
#include "engine/particles/ParticleSystemManager.h"
#include "engine/core/GameObject.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/ParticleDrawList.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSystem.h"
#include <algorithm>

namespace engine {

namespace {
[[maybe_unused]] const bool registered = [] {
    // Runs during static initialisation and only stores a factory; the manager itself is created
    // when that factory is called with an engine.
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<ParticleSystemManager>()); });
    return true;
}();
}  // namespace

ParticleSystemManager::ParticleSystemManager() = default;
ParticleSystemManager::~ParticleSystemManager() = default;

ParticleSystemManager* ParticleSystemManager::Current() {
    return Engine::HasCurrent() ? Engine::Current().GetSystem<ParticleSystemManager>() : nullptr;
}

void ParticleSystemManager::Register(ParticleSystem* ps) {
    // A system listed twice would be stepped and drawn twice a frame, so repeats are ignored.
    if (ps && std::find(systems_.begin(), systems_.end(), ps) == systems_.end()) systems_.push_back(ps);
}

void ParticleSystemManager::Unregister(ParticleSystem* ps) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), ps), systems_.end());
}

void ParticleSystemManager::ObjectDestroyed(Object* obj) {
    if (auto* ps = dynamic_cast<ParticleSystem*>(obj)) Unregister(ps);
}

void ParticleSystemManager::LateUpdate() {
    // Collision messages and stop actions may disable or destroy systems mid-loop.
    snapshot_.assign(systems_.begin(), systems_.end());
    const Clock& clock = Engine::Current().clock;
    for (auto& ref : snapshot_) {
        ParticleSystem* ps = ref.Get();
        // Tested just before each step, because an earlier system's step may have destroyed or
        // disabled this one.
        if (!ps || !ps->running || !ps->IsActiveAndEnabled()) continue;
        ps->Step(ps->main.useUnscaledTime ? clock.unscaledDeltaTime : clock.deltaTime);
    }
    snapshot_.clear();
    // The render system empties its list at the start of every frame.
    if (!Engine::Current().frameWillDraw) return;  // nobody draws this frame
    if (RenderSystem* rs = RenderSystem::Current()) FillDrawList(rs->Particles());
}

void ParticleSystemManager::FillDrawList(ParticleDrawList& list) const {
    const float share = std::clamp(QualitySettings::ParticleFraction(), 0.0f, 1.0f);
    // Walks the live list, not the snapshot, so systems removed during stepping are already gone.
    for (ParticleSystem* ps : systems_) {
        // Empty systems are skipped before AddBatch, so they add no batch.
        if (!ps->renderer.enabled || ps->ParticleCount() == 0 || !ps->IsActiveAndEnabled()) continue;
        ParticleBatch& b = list.AddBatch(ps->renderer.texture.Get(),
                                         ps->renderer.blend == ParticleRenderBlend::Additive ? ParticleBlend::Additive
                                                                                             : ParticleBlend::Alpha,
                                         ps->gameObject->Layer(), ps->renderer.sortingOrder);
        ps->AppendBillboards(b.particles, share);
    }
}

}  // namespace engine
