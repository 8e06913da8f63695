// The families of the group "KestEngine" in surface/natives, one a file, each
// exporting its rows (host/native_table.h); module/engine_group.cpp composes
// the group from them.
#pragma once

#include "host/native_table.h"

// The surface natives: the engine mode, creating, finding and destroying
// drawing surfaces.
NativeRows surfaceNativeRows();
// The fill, blit and transfer natives.
NativeRows transferNativeRows();
