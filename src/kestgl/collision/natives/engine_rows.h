// The families of the group "KestEngine" in collision/natives, one a file, each
// exporting its rows (host/native_table.h); module/engine_group.cpp composes
// the group from them. The group "KestBox" is collision/natives/box_natives.h.
#pragma once

#include "host/native_table.h"

// Exact-model natives: building and dropping the exact model of a mesh's
// topology, and testing two meshes against each other, standing still or along
// a motion.
NativeRows exactNativeRows();
// The bounding-volume natives: collision nodes made by scripts, two measures,
// and the static and swept tests.
NativeRows volumeNativeRows();
