#pragma once

#include "host/host.h"

// Registers the group "ParticleEngine".
int RegisterParticleNatives(Machine* m, tark::HostServiceTable* table);
