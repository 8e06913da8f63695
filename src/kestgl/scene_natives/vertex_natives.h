// Vertex natives of the group "KestEngine": adding vertices to a topology
// and reading, setting, moving and blending their positions, one at a time
// or from script lists.
#pragma once

#include "host/native_table.h"

NativeRows vertexNativeRows();
