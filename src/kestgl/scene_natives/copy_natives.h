// M3copyObj: a copy of one node, without its sons, as a new top-level node,
// or of a topology.
#pragma once

#include "host/native_table.h"

NativeRows copyNativeRows();
