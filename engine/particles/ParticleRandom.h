#pragma once
// ParticleRandom: a small seeded generator (PCG32) so a particle system given the same
// seed makes the same particles on every machine (the standard distributions are not
// the same across libraries).
#include "engine/core/Math.h"
#include <cstdint>

namespace engine {

class ParticleRandom {
public:
    explicit ParticleRandom(uint64_t seed = 0) { Seed(seed); }

    void Seed(uint64_t seed) {
        state_ = 0;
        inc_ = (seed << 1u) | 1u;
        Next();
        state_ += seed ^ 0x853c49e6748fea9bULL;
        Next();
    }

    uint32_t Next() {
        const uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + inc_;
        const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    // Uniform in [0, 1).
    float Value() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
    float Range(float a, float b) { return a + (b - a) * Value(); }

    Vector3 OnUnitSphere() {
        const float z = Range(-1.0f, 1.0f);
        const float a = Range(0.0f, 2.0f * math::Pi);
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        return {r * std::cos(a), r * std::sin(a), z};
    }

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 1;
};

}  // namespace engine
