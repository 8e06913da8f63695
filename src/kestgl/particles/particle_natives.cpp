#include "particles/particle_natives.h"

#include "frame/native_table.h"

int RegisterParticleNatives(Machine* m, tark::HostServiceTable*) {
    return registerNativeGroup(m, "ParticleEngine", nullptr, 0);
}
