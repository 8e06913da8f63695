// A script's host bitmap as the software renderer's target.
#pragma once

#include "host/host.h"
#include "render/soft/types.h"

// 0 with *out filled from the bitmap's record, or -1 with *out untouched:
// the value must be a bitmap object of 24 bits per pixel with a pixel
// buffer, a positive width and height and rows of at least 3 x width bytes.
int FetchHostBitmap(Machine* m, HostBitmapView* out, Word bitmap);
