// The one 3D listener as the deprecated group's DSListener3D objects reach
// it: factors, position, velocity and orientation, deferred until the
// commit, which also applies the deferred settings of every 3D buffer.
#pragma once

#include "host/native_table.h"

// The family's rows, in the group's order.
NativeRows tdsoundListenerRows();
