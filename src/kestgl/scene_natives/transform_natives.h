// Transform natives of the group "KestEngine": node positions, angles,
// scales and ranges, and motions and turns about the node's own axes or its
// father's.
#pragma once

#include "host/native_table.h"

NativeRows transformNativeRows();
