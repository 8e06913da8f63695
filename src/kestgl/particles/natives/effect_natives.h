// The effect natives of "ParticleEngine": effects are HEffect3d handles of
// the session's node table.
#pragma once

#include "host/host.h"

int M3createEffect(Machine* m);
int M3setEffect(Machine* m);
int M3getEffect(Machine* m);
int M3delEffect3d(Machine* m);
int M3getHEffect3d(Machine* m);
