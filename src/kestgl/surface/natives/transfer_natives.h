// The fill, blit and transfer natives of the "KestEngine" group, named after
// their script names without the leading underscore.
#pragma once

#include "host/native_table.h"

int FILLsurface(Machine* m);
int GETsurfaceSize(Machine* m);
int BLTsurface(Machine* m);
int BLTsurfaceFullScreen(Machine* m);
int Bitmap2Surface(Machine* m);
int Surface2Bitmap(Machine* m);
int Surface2Surface(Machine* m);

NativeRows transferNativeRows();
