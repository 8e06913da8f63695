// Material copy, substitution and texture shift natives of the group
// "KestEngine".
#pragma once

#include "host/native_table.h"

NativeRows materialCopyNativeRows();
