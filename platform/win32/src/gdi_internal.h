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
    Hdc selectedIn = 0;      // bitmaps go into one context at a time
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

struct DcObject {
    Hwnd window = 0;  // 0 for a memory context
    bool memory = false;
    Hbitmap bitmap = 0;
    Hpen pen = 0;
    Hbrush brush = 0;
    Handle font = 0;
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

}  // namespace gdi
