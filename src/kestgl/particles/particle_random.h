// The particles' random numbers: integers 0 to 32767 in the sequence of the
// Windows C runtime's rand, from a generator of the module's own (the C
// library here has another range and sequence). Draws happen in a fixed
// order, so a scene animates the same way on every run.
#pragma once

#include <cstdint>

inline constexpr int kParticleRandMax = 32767;

// The generator's state: 1 at process start and never seeded by the module,
// so every run draws the same sequence. Machine's thread only (the module's
// threading rule: host/module_state.h).
extern std::uint32_t gParticleRandomState;

inline int ParticleRand() {
    gParticleRandomState = gParticleRandomState * 214013u + 2531011u;
    return static_cast<int>((gParticleRandomState >> 16) & 0x7FFFu);
}

// Restarts the sequence; the module itself never seeds it (tests do, to
// start from a known state).
inline void SeedParticleRandom(std::uint32_t seed) { gParticleRandomState = seed; }
