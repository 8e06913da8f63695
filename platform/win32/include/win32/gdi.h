// Device contexts and bitmaps. A window's device context draws into the
// window's client pixel store (see win::readClientPixels); a memory device
// context draws into the bitmap selected into it. Bitmaps are laid over the
// caller's memory without a copy, so what GDI draws is in those bytes and what
// the caller writes there is what GDI copies.
#pragma once

#include <cstdint>

#include "win32/handles.h"

namespace gdi {

using win::Handle;
using win::Hwnd;
using Hdc = Handle;
using Hgdiobj = Handle;
using Hbitmap = Handle;
using Hpen = Handle;
using Hbrush = Handle;

// A colour-table entry: blue, green, red, 0.
struct ColorEntry {
    std::uint8_t blue, green, red, reserved;
};
static_assert(sizeof(ColorEntry) == 4);

inline constexpr std::uint32_t ROP_SRCCOPY = 0x00CC0020u;

// Stock objects.
enum : int {
    STOCK_WHITE_BRUSH = 0, STOCK_BLACK_BRUSH = 4, STOCK_NULL_BRUSH = 5,
    STOCK_WHITE_PEN = 6, STOCK_BLACK_PEN = 7, STOCK_NULL_PEN = 8,
};
// Pen styles.
enum : int { PEN_SOLID = 0, PEN_NULL = 5 };

// Device contexts. getDC answers a new context for a valid window (0 for 0,
// nil or a stale window); releaseDC fails for a context of another window or
// a memory context. The contexts of a window are released with the window.
Hdc getDC(Hwnd window);
bool releaseDC(Hwnd window, Hdc dc);
// A memory context, with a 1 x 1 stock bitmap selected. The reference may be
// 0 or any live context.
Hdc createCompatibleDC(Hdc reference);
// Memory contexts only; the bitmap selected into it is freed for reuse.
bool deleteDC(Hdc dc);
Hwnd windowFromDC(Hdc dc);  // 0 for a memory context or a bad handle
bool isMemoryDC(Hdc dc);

// Answers the object of the same kind selected before, or 0 on failure. A
// bitmap goes into memory contexts only, and into one context at a time.
Hgdiobj selectObject(Hdc dc, Hgdiobj object);
Hgdiobj getCurrentObject(Hdc dc, win::HandleKind kind);
// Fails for an object still selected into a context. Stock objects answer
// true and stay.
bool deleteObject(Hgdiobj object);
Hgdiobj getStockObject(int which);

Hpen createPen(int style, int width, std::uint32_t colour);  // colour 0x00BBGGRR
Hbrush createSolidBrush(std::uint32_t colour);

// A bitmap over caller memory: rows top first, `stride` bytes apart, 24-bit
// (blue, green, red) or 8-bit (indices into a 256-entry colour table, copied
// from `colors`; a null table gives the grey ramp i, i, i). The memory must
// hold height * stride bytes and outlive the bitmap. Answers 0 for a null
// buffer, a size of 0 or less, a depth other than 8 or 24, or a stride
// shorter than a row.
struct DibDescription {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    int stride = 0;
    const ColorEntry* colors = nullptr;
};
Hbitmap createDibBitmap(const DibDescription& description, void* pixels);

struct BitmapInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int stride = 0;
    void* pixels = nullptr;
};
bool getBitmapInfo(Hbitmap bitmap, BitmapInfo* out);

// Colour table of the bitmap selected in a memory context. Answer the number
// of entries copied: 0 for a 24-bit bitmap, a bad context or a null buffer.
unsigned getDIBColorTable(Hdc dc, unsigned start, unsigned count, ColorEntry* out);
unsigned setDIBColorTable(Hdc dc, unsigned start, unsigned count, const ColorEntry* entries);

// Copies w x h pixels from (sx, sy) of src to (x, y) of dst, clipped to both
// the source and the destination. Only ROP_SRCCOPY is done. Between depths
// the colours are converted (8-bit destinations take the nearest table
// entry). Copies within one surface behave as if through a copy of the
// source, so overlapping rectangles come out right.
bool bitBlt(Hdc dst, int x, int y, int w, int h, Hdc src, int sx, int sy, std::uint32_t rop);

}  // namespace gdi
