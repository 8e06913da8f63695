// The particle-type natives of "ParticleEngine" (types are HPart3d handles
// of the session's node table), the colour packing natives, and the name
// natives that types and effects share.
#pragma once

#include "host/host.h"

int make_rgba(Machine* m);
int get_rgba(Machine* m);
int M3createParticle(Machine* m);
int M3setParticle(Machine* m);
int M3getParticle(Machine* m);
int M3setParticleColors(Machine* m);
int M3getParticleColors(Machine* m);
int M3setParticleSizes(Machine* m);
int M3getParticleSizes(Machine* m);
int M3setParticleSpins(Machine* m);
int M3getParticleSpins(Machine* m);
int M3delPart3d(Machine* m);
int M3getHPart3d(Machine* m);
// The name of any object of the node table, and its renaming: registered
// for particle types and for effects alike.
int M3HPart3dName(Machine* m);
int M3renameHPart3d(Machine* m);
