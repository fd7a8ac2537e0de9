#pragma once
// ParticleDrawList: the particles to draw this frame, as camera-facing billboards grouped
// in batches (one texture and blend each). Particle systems fill it every frame, either
// directly after the render system's frame begin, or through a source function the
// renderer calls just before it draws. The render system clears it every frame.
#include "engine/core/Math.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Texture;

struct ParticleBillboard {
    Vector3 position{0.0f};  // world centre
    float size = 1.0f;       // world width and height
    Color color = Color::White();
    float rotation = 0.0f;   // degrees about the view direction
};

enum class ParticleBlend { Alpha, Additive };

struct ParticleBatch {
    Texture* texture = nullptr;  // null: a soft round dot
    ParticleBlend blend = ParticleBlend::Alpha;
    int layer = 0;               // culled by the camera's mask like objects
    int sortingOrder = 0;        // higher draws later
    std::vector<ParticleBillboard> particles;
};

class ParticleDrawList {
public:
    using Source = std::function<void(ParticleDrawList&)>;

    ParticleBatch& AddBatch(Texture* texture = nullptr, ParticleBlend blend = ParticleBlend::Alpha, int layer = 0,
                            int sortingOrder = 0);
    const std::vector<ParticleBatch>& Batches() const { return batches_; }
    size_t ParticleCount() const;
    void Clear() { batches_.clear(); }

    // Sources are called, in order, each time a frame is drawn.
    uint64_t AddSource(Source s);
    bool RemoveSource(uint64_t token);
    void RunSources();

private:
    std::vector<ParticleBatch> batches_;
    std::vector<std::pair<uint64_t, Source>> sources_;
    uint64_t nextToken_ = 1;
};

}  // namespace engine
