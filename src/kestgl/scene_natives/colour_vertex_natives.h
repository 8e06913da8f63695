// Colour vertex natives of the group "KestEngine": the two per-vertex
// colours of a topology, one vertex at a time or from a script list.
#pragma once

#include "host/native_table.h"

NativeRows colourVertexNativeRows();
