#pragma once
// Random: the one seeded random source of the engine and the game. Everything that wants
// chance draws from it or seeds its own small generator from Derive, so a run given the
// same seed (--seed) repeats exactly. The seed is 0 unless set; seed 0 keeps the built-in
// sequences (Derive hands the salt back unchanged).
#include <cstdint>

namespace engine {

class Random {
public:
    // Restarts the sequence from `seed`.
    static void SetSeed(uint64_t seed);
    static uint64_t Seed();

    static uint32_t NextUInt();
    // Uniform in [0, 1).
    static float Value();
    // Uniform in [min, max); min when the range is empty.
    static float Range(float min, float max);
    static int Range(int min, int maxExclusive);

    // A seed for a generator of one's own, fixed by the run's seed and `salt`.
    static uint64_t Derive(uint64_t salt);
};

}  // namespace engine
