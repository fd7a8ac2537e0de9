#pragma once
// ParticleSystemManager: the engine system that steps every particle system on an
// active object once a frame (systems' late update, scaled time unless a system asks for
// real time), then puts their live particles in the render system's particle draw list,
// one batch per system (the quality level's particle share of them).
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include <cstdint>
#include <vector>

namespace engine {

class GameObject;
class ParticleSystem;
struct ParticleView;
class ParticleDrawList;

class ParticleSystemManager final : public EngineSystem {
public:
    ParticleSystemManager();
    ~ParticleSystemManager() override;

    void LateUpdate() override;
    void ObjectDestroyed(Object* obj) override;

    // Seed the automatic per-system seeds derive from (so a run repeats with --seed).
    void SetSeed(uint32_t seed) { seed_ = seed; }
    uint32_t Seed() const { return seed_; }

    // Adds one batch per drawn system with live particles to `list`.
    void FillDrawList(ParticleDrawList& list) const;
    const std::vector<ParticleSystem*>& Systems() const { return systems_; }

    void Register(ParticleSystem* ps);
    void Unregister(ParticleSystem* ps);

    // The manager of the current engine (null without one).
    static ParticleSystemManager* Current();

private:
    std::vector<ParticleSystem*> systems_;
    std::vector<Ref<ParticleSystem>> snapshot_;
    uint32_t seed_ = 0x5eed;
};

}  // namespace engine
