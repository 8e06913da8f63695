// The emitter natives of "ParticleEngine": emitters are nodes of the tree,
// handled through H3d handles.
#pragma once

#include "host/host.h"

int M3createEmitter(Machine* m);
int M3setEmitter(Machine* m);
int M3getEmitter(Machine* m);
int M3setEmitterState(Machine* m);
int M3getEmitterState(Machine* m);
int M3setEmitterTimestep(Machine* m);
int M3getEmitterTimestep(Machine* m);
int M3setParticleFather(Machine* m);
int M3linkParticleList(Machine* m);
int M3getLinkedParticleList(Machine* m);
int M3linkEffectList(Machine* m);
int M3getLinkedEffectList(Machine* m);
