/*
 * Collects the frame's particle batches and runs registered source functions, which add more
 * batches through the list they are passed.
 */
#include "engine/render/ParticleDrawList.h"
#include <algorithm>

namespace engine {

ParticleBatch& ParticleDrawList::AddBatch(Texture* texture, ParticleBlend blend, int layer, int sortingOrder) {
    ParticleBatch b;
    b.texture = texture;
    b.blend = blend;
    b.layer = layer;
    b.sortingOrder = sortingOrder;
    batches_.push_back(std::move(b));
    // The reference holds only until the next AddBatch or Clear, as the vector may move its
    // elements.
    return batches_.back();
}

size_t ParticleDrawList::ParticleCount() const {
    size_t n = 0;
    for (const auto& b : batches_) n += b.particles.size();
    return n;
}

uint64_t ParticleDrawList::AddSource(Source s) {
    sources_.emplace_back(nextToken_, std::move(s));
    // Tokens count up from 1 and are not reused after removal.
    return nextToken_++;
}

bool ParticleDrawList::RemoveSource(uint64_t token) {
    auto it = std::find_if(sources_.begin(), sources_.end(), [&](const auto& p) { return p.first == token; });
    if (it == sources_.end()) return false;
    sources_.erase(it);
    return true;
}

void ParticleDrawList::RunSources() {
    // Sources added or removed meanwhile count from the next run.
    auto copy = sources_;  // a source may remove itself
    for (auto& [token, fn] : copy)
        if (fn) fn(*this);
}

}  // namespace engine
