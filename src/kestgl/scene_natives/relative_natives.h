// Relative frame and angle natives of the group "KestEngine": a node placed
// in another node's frame, the angles of a rotation or of an aim from one
// point at another, a node's directions in world axes and the radius of a
// mesh's geometry. Computed now, from the local transforms.
#pragma once

#include "host/native_table.h"

NativeRows relativeNativeRows();
