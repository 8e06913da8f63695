// The surface natives of the "KestEngine" group, named after their script
// names without the leading underscore.
#pragma once

#include "host/native_table.h"

int GETengineState(Machine* m);
int CRsurface(Machine* m);
int CRfullscreenSurface(Machine* m);
int GETwindowFromFullscreenSurface(Machine* m);
int GETsurfaceState(Machine* m);
int DSsurface(Machine* m);

NativeRows surfaceNativeRows();
