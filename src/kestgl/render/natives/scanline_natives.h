// Natives of the group "KestEngine" that draw a software session into a host
// bitmap, in either engine mode, and pick in it.
#pragma once

#include "host/native_table.h"

int M3scanline(Machine* m);
int M3scanlinem(Machine* m);
int M3scanlineInfo(Machine* m);

NativeRows scanlineNativeRows();
