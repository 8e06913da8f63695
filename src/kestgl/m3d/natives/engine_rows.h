// The families of the group "KestEngine" in m3d/natives, one a file, each
// exporting its rows (host/native_table.h); module/engine_group.cpp composes
// the group from them.
#pragma once

#include "host/native_table.h"

// The load natives: M3D text from a file of the package, or from a string.
NativeRows loadNativeRows();
// The save natives: a node's subtree, or one material, as M3D text.
NativeRows saveNativeRows();
