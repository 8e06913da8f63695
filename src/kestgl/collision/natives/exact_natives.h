// Exact-model natives of the group "KestEngine": building and dropping the
// exact model of a mesh's topology, and testing two meshes against each
// other, standing still or along a motion.
#pragma once

#include "host/native_table.h"

NativeRows exactNativeRows();
