// The emitter natives of "ParticleEngine": emitters are nodes of the tree,
// handled through H3d handles.
#pragma once

#include "host/native_table.h"

NativeRows emitterNativeRows();
