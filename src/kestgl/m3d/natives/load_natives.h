// The load natives: M3D text from a file of the package, or from a string.
#pragma once

#include "host/native_table.h"

NativeRows loadNativeRows();
