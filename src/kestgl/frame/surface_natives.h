// The surface natives and the transfer natives of the "KestEngine" group,
// named after their script names without the leading underscore.
#pragma once

#include "frame/host.h"

namespace surface_natives {

int GETengineState(Machine* m);
int CRsurface(Machine* m);
int CRfullscreenSurface(Machine* m);
int GETwindowFromFullscreenSurface(Machine* m);
int GETsurfaceState(Machine* m);
int DSsurface(Machine* m);

int FILLsurface(Machine* m);
int GETsurfaceSize(Machine* m);
int BLTsurface(Machine* m);
int BLTsurfaceFullScreen(Machine* m);
int Bitmap2Surface(Machine* m);
int Surface2Bitmap(Machine* m);
int Surface2Surface(Machine* m);

}  // namespace surface_natives
