/*
 * Holds the one generator state that the header's inline functions share.
 */
#include "particles/particle_random.h"

std::uint32_t gParticleRandomState = 1;
