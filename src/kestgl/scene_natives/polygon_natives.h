// Polygon list natives of the group "KestEngine": a topology's faces as one
// script list of [material corners] polygons, and the first texture
// coordinate set of the faces set, moved or blended from such lists.
#pragma once

#include "host/native_table.h"

NativeRows polygonNativeRows();
