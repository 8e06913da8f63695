// The particle-type natives of "ParticleEngine" (types are HPart3d handles
// of the session's node table), the colour packing natives, and the name
// natives that types and effects share.
#pragma once

#include "host/native_table.h"

NativeRows particleTypeNativeRows();
