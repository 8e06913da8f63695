// Node creation, lookup, naming and deletion natives of the group
// "KestEngine".
#pragma once

#include "host/native_table.h"

NativeRows nodeNativeRows();
