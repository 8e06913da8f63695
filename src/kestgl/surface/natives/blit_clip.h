// The clipping of a rectangle copied between surfaces and bitmaps by the
// blit and transfer natives.
#pragma once

// Clips a copy of (*w x *h) from (*sx, *sy) of the source to (*dx, *dy) of
// the destination. 1 when something remains (the values adjusted), 0 not.
int ClipBlitRects(long long dstWidth, long long dstHeight, long long srcWidth, long long srcHeight,
                  long long* dx, long long* dy, long long* sx, long long* sy, long long* w,
                  long long* h);
