// The 3D parameters of a DSBuffer, handed to its 3D interface as given (the
// device's own units and coordinates); every setter is deferred until the
// listener commits.
#pragma once

#include "host/native_table.h"

// The family's rows, in the group's order.
NativeRows tdsoundBuffer3DRows();
