// Transform natives of the group "KestEngine": node positions, angles,
// scales and ranges.
#pragma once

#include "host/native_table.h"

NativeRows transformNativeRows();
