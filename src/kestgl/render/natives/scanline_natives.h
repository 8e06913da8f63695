// Natives of the group "KestEngine" that draw a software session into a host
// bitmap, in either engine mode, and pick in it.
#pragma once

#include "host/native_table.h"

NativeRows scanlineNativeRows();
