/*
 * Turns one process-wide seed and running state into repeatable numbers. SetSeed resets both and
 * each draw advances the state, while Derive reads only the seed, so its result does not depend on
 * earlier draws.
 */
#include "engine/core/Random.h"

namespace engine {

namespace {
// splitmix64: small, fast, and every seed (0 included) gives a full-period sequence.
uint64_t Mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct State {
    uint64_t seed = 0;
    uint64_t state = 0;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

void Random::SetSeed(uint64_t seed) {
    S().seed = seed;
    S().state = seed;
}

uint64_t Random::Seed() { return S().seed; }

uint32_t Random::NextUInt() {
    State& s = S();
    s.state += 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(Mix(s.state) >> 32);
}

// Keeps 24 bits, which a float holds exactly; the largest result is 16777215/16777216, still below
// 1.
float Random::Value() { return static_cast<float>(NextUInt() >> 8) * (1.0f / 16777216.0f); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // Widened to 64 bits so extreme bounds cannot overflow. Range(-2, 3) has span 5.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    return static_cast<int>(min + static_cast<int64_t>(NextUInt() % span));
}

uint64_t Random::Derive(uint64_t salt) {
    const uint64_t seed = S().seed;
    return seed == 0 ? salt : Mix(seed ^ Mix(salt));
}

}  // namespace engine
