// The effect natives of "ParticleEngine": effects are HEffect3d handles of
// the session's node table.
#pragma once

#include "host/native_table.h"

NativeRows effectNativeRows();
