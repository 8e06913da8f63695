// The surface natives of the "KestEngine" group: the engine mode, creating,
// finding and destroying drawing surfaces.
#pragma once

#include "host/native_table.h"

NativeRows surfaceNativeRows();
