// Argument steps of the software render natives that concern the target
// bitmap and the background colour.
#pragma once

#include "host/host.h"

// The background of a software render call from its colour argument
// (0x00BBGGRR): nil, or the integer -1, draws without clearing.
struct ScanlineBackground {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    bool clear = false;
};
ScanlineBackground ScanlineBackgroundOf(Word colour);

// Sets the first stride x |height| / 2 bytes of a bitmap's pixel buffer to 0,
// as M3scanline does before its frame. -1 when the record has no pixel buffer
// (the native then fails), 1 when the value is no bitmap (nothing touched;
// FetchHostBitmap refuses it next), 0 when done.
int BlankBitmapStart(Machine* m, Word bitmap);
