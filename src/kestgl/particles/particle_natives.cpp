/*
 * Registers the "ParticleEngine" group with an empty list of rows.
 */
#include "particles/particle_natives.h"

#include "host/native_table.h"

int RegisterParticleNatives(Machine* m, tark::HostServiceTable*) {
    return registerNativeGroup(m, "ParticleEngine", {});
}
