// Value tests of the group "KestEngine".
#pragma once

#include "host/native_table.h"

NativeRows validityNativeRows();
