// GDI records shared by the files of the window layer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "win32/gdi.h"

namespace gdi {

struct BitmapObject {
    int width = 0, height = 0, bitsPerPixel = 24, stride = 0;
    std::uint8_t* pixels = nullptr;
    std::array<ColorEntry, 256> colors{};
    Hdc selectedIn = 0;  // bitmaps go into one context at a time
    bool stock = false;
    std::vector<std::uint8_t> own;  // the stock bitmap's pixels
};

struct PenObject {
    int style = PEN_SOLID, width = 1;
    std::uint32_t colour = 0;
    bool stock = false;
    int selections = 0;
};

struct BrushObject {
    bool hollow = false;
    std::uint32_t colour = 0;
    bool stock = false;
    int selections = 0;
};

// A glyph cell: width x the font's height bytes, top row first, 1 = ink.
struct Glyph {
    int width = 0;
    int advance = 0;
    std::vector<std::uint8_t> bits;
};

struct FontObject {
    int height = 0, ascent = 0, descent = 0;
    int averageWidth = 0, maxWidth = 0;
    std::array<Glyph, 256> glyphs;
    bool stock = false;
    int selections = 0;
};

struct DcObject {
    Hwnd window = 0;  // 0 for a memory context
    bool memory = false;
    Hbitmap bitmap = 0;
    Hpen pen = 0;
    Hbrush brush = 0;
    Handle font = 0;
    std::uint32_t textColour = 0;
    std::uint32_t backgroundColour = 0xFFFFFF;
    int backgroundMode = BK_OPAQUE;
    std::uint32_t textAlign = TA_LEFT | TA_TOP;
};

// Pixels a context draws into. Valid until the window is resized or the
// bitmap is changed.
struct Surface {
    std::uint8_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0, bitsPerPixel = 24;
    const ColorEntry* colors = nullptr;  // 8-bit only
};

DcObject* findDC(Hdc dc);
bool dcSurface(Hdc dc, Surface* out);
FontObject* findFont(Handle font);
// The stock system font, made at first use; 0 when the font file cannot be read.
Hfont stockFont();
int nearestColorIndex(const ColorEntry* table, std::uint8_t b, std::uint8_t g, std::uint8_t r);

// One colour as a surface stores it.
struct Ink {
    std::uint8_t blue = 0, green = 0, red = 0;
    std::uint8_t index = 0;  // 8-bit surfaces
};
Ink inkFor(const Surface& s, std::uint32_t colour);
// Pixels [x0, x1) of row y, clipped to the surface.
void fillSpan(const Surface& s, long long y, long long x0, long long x1, const Ink& ink);
void putPixel(const Surface& s, long long x, long long y, const Ink& ink);

}  // namespace gdi
