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
    STOCK_WHITE_BRUSH = 0,
    STOCK_BLACK_BRUSH = 4,
    STOCK_NULL_BRUSH = 5,
    STOCK_WHITE_PEN = 6,
    STOCK_BLACK_PEN = 7,
    STOCK_NULL_PEN = 8,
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

// ---- Drawing (gdi_draw.cpp)
//
// Every shape draws into what its context draws into (a window's client
// store or the selected bitmap), clipped to it; 8-bit bitmaps take the
// nearest colour-table entry. Colours are 0x00BBGGRR; the top byte is ignored.
//
// The edge rule, for every filled shape: shape coordinates run along pixel
// corners, and a pixel is filled when its centre is inside the shape, a
// centre on a left or top edge counting as inside and one on a right or
// bottom edge as outside. So rectangle(dc, 0, 0, 4, 3) covers columns 0..3
// and rows 0..2: the right and bottom edges are excluded, whatever the pen.
//
// Pens: rectangles and ellipses draw their outline inside the shape, a band
// `width` pixels wide along the edge, and fill the rest with the brush.
// Lines and polygon outlines name pixels: a 1-pixel line covers the pixels
// from one end point to the other, both included, one per step along its
// longer axis (rounding half up). A wider line covers the pixels whose
// centres are closer than width / 2 to the segment (round caps); the
// segment runs through the end pixels' centres for odd widths and through
// their top-left corners for even ones. A null pen draws no outline, a null
// brush no fill.
struct Point {
    std::int32_t x, y;
};
bool rectangle(Hdc dc, int left, int top, int right, int bottom);  // corners may come in any order
bool ellipse(Hdc dc, int left, int top, int right, int bottom);    // inscribed in that rectangle
// 2 to 1024 points, filled by the even-odd rule and outlined edge by edge
// (the last point joins the first). Two points draw a line with the pen.
bool polygon(Hdc dc, const Point* points, int count);
// Answers the colour set (for 8-bit bitmaps the table colour chosen), or
// CLR_INVALID outside the surface or for a bad context.
inline constexpr std::uint32_t CLR_INVALID = 0xFFFFFFFFu;
std::uint32_t setPixel(Hdc dc, int x, int y, std::uint32_t colour);
std::uint32_t getPixel(Hdc dc, int x, int y);

// ---- Text and fonts (gdi_text.cpp)
//
// Fonts are DejaVu Sans rasterised by FreeType without anti-aliasing: each
// byte of a text names one glyph (bytes map to characters as Windows code
// page 1252 does; bytes without a character show the font's missing-glyph
// box). A glyph is a cell bitmap as tall as the font (ascent above the
// baseline, descent below) and at least as wide as its advance; ink left of
// the cell or above or below it is cut off. textOut and the OpenGL font
// lists (wgl::useFontBitmaps) draw these same cells.
using Hfont = Handle;
enum : int { STOCK_SYSTEM_FONT = 13 };  // selected into every new context (16 pixels)
enum : int { BK_TRANSPARENT = 1, BK_OPAQUE = 2 };
enum : std::uint32_t {
    TA_LEFT = 0,
    TA_TOP = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};
inline constexpr std::uint32_t GDI_ERROR = 0xFFFFFFFFu;

inline constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr int kMaxFontHeight = 256;  // a font keeps all 256 glyph cells

// A font whose cells are `height` pixels tall (ascent + descent), 1 to
// kMaxFontHeight; 0 for another height or when the font file cannot be read.
// Deleting it fails while it is selected into a context.
Hfont createFont(int height);

// Each answers the previous value: CLR_INVALID, 0 or GDI_ERROR for a bad
// context or value. New contexts have black text on an opaque white
// background, aligned left and top.
std::uint32_t setTextColor(Hdc dc, std::uint32_t colour);
std::uint32_t setBkColor(Hdc dc, std::uint32_t colour);
int setBkMode(Hdc dc, int mode);  // BK_TRANSPARENT or BK_OPAQUE
std::uint32_t setTextAlign(Hdc dc, std::uint32_t flags);

// Draws `length` bytes of text (NULs included) with the selected font. The
// reference point (x, y) is the text's left, right or centre (TA_RIGHT,
// TA_CENTER) and its top, bottom or baseline (TA_BOTTOM, TA_BASELINE). An
// opaque background fills the text's cells first. False for a bad context,
// a negative length, null text, or no font selected.
bool textOut(Hdc dc, int x, int y, const char* text, int length);

struct TextMetrics {
    int height = 0, ascent = 0, descent = 0;
    int averageCharWidth = 0;  // the advance of 'x'
    int maxCharWidth = 0;      // the widest cell
};
bool getTextMetrics(Hdc dc, TextMetrics* out);
// Width (sum of the advances) and height of a text in the selected font.
bool getTextExtent(Hdc dc, const char* text, int length, int* width, int* height);

// One glyph cell of the font selected in dc: width x height bytes, top row
// first, nonzero where there is ink. The bytes live as long as the font.
struct GlyphCell {
    int width = 0, height = 0;
    int ascent = 0, descent = 0;
    int advance = 0;
    const std::uint8_t* bits = nullptr;
};
bool getGlyphCell(Hdc dc, unsigned char code, GlyphCell* out);

}  // namespace gdi
