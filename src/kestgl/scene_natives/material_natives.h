// Material objects and names of the group "KestEngine": creation, lookup by
// name, the names of materials, textures and nodes, the transparency order.
#pragma once

#include "host/native_table.h"

NativeRows materialNativeRows();
