// The group "ParticleEngine": its registration, and the row functions of
// its families (host/native_table.h), one family a file of this folder.
#pragma once

#include "host/host.h"
#include "host/native_table.h"

// Registers the group "ParticleEngine".
int RegisterParticleNatives(Machine* m, tark::HostServiceTable* table);

// The effect natives: effects are HEffect3d handles of the session's node
// table.
NativeRows effectNativeRows();
// The emitter natives: emitters are nodes of the tree, handled through H3d
// handles.
NativeRows emitterNativeRows();
// The particle-type natives (types are HPart3d handles of the session's node
// table), the colour packing natives, and the name natives that types and
// effects share.
NativeRows particleTypeNativeRows();
