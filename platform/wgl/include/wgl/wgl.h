// Pixel formats and OpenGL contexts for windows, over Mesa's off-screen
// renderer. Each window with a context bound gets one GL buffer of its
// client size (RGBA bytes, bottom row first); swapBuffers presents it in the
// window's client pixel store.
//
// All contexts are created in one share group, so display lists and
// textures made under any of them are visible under every other; shareLists
// only checks its arguments.
#pragma once

#include <cstdint>
#include <vector>

#include "win32/gdi.h"

namespace wgl {

using Hdc = gdi::Hdc;
using Hglrc = win::Handle;
using win::Hwnd;

// Pixel-format flags and types.
enum : std::uint32_t {
    FORMAT_DOUBLEBUFFER = 0x1,
    FORMAT_STEREO = 0x2,
    FORMAT_DRAW_TO_WINDOW = 0x4,
    FORMAT_DRAW_TO_BITMAP = 0x8,
    FORMAT_SUPPORT_GDI = 0x10,
    FORMAT_SUPPORT_OPENGL = 0x20,
    FORMAT_GENERIC_FORMAT = 0x40,
    FORMAT_GENERIC_ACCELERATED = 0x1000,
};
enum : std::uint8_t { PIXEL_TYPE_RGBA = 0, PIXEL_TYPE_COLORINDEX = 1 };

struct PixelFormatDescriptor {
    std::uint16_t size;
    std::uint16_t version;
    std::uint32_t flags;
    std::uint8_t pixelType;
    std::uint8_t colorBits;
    std::uint8_t redBits, redShift;
    std::uint8_t greenBits, greenShift;
    std::uint8_t blueBits, blueShift;
    std::uint8_t alphaBits, alphaShift;
    std::uint8_t accumBits;
    std::uint8_t accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
    std::uint8_t depthBits;
    std::uint8_t stencilBits;
    std::uint8_t auxBuffers;
    std::uint8_t layerType;
    std::uint8_t reserved;
    std::uint32_t layerMask;
    std::uint32_t visibleMask;
    std::uint32_t damageMask;
};
static_assert(sizeof(PixelFormatDescriptor) == 40);

// Answers the largest format index (0 for a bad context). With an index in
// 1..that and a non-null out, fills at most `size` bytes of the descriptor;
// any other index answers 0.
int describePixelFormat(Hdc dc, int index, unsigned size, PixelFormatDescriptor* out);
// Once per window: a second call fails, as do bad indexes and memory
// contexts. The descriptor is not read and may be null.
bool setPixelFormat(Hdc dc, int index, const PixelFormatDescriptor* descriptor);
int getPixelFormat(Hdc dc);  // 0 when none is set

// A context for the window's pixel format (which must support OpenGL), or 0.
Hglrc createContext(Hdc dc);
// Fails for a context current on another thread; one current here is
// released first.
bool deleteContext(Hglrc context);
// (0, 0), or (dc, 0), releases the calling thread's context. Otherwise the
// window of dc must have the context's pixel format, its GL buffer must be
// had (see kMaxBufferPixels) and the context must not be current on another
// thread. The work of the context left is finished first, so a buffer no
// context is bound to holds everything drawn into it.
// On failure the thread is left with no current context.
bool makeCurrent(Hdc dc, Hglrc context);
Hglrc getCurrentContext();
Hdc getCurrentDC();
// True for two live contexts: they already share.
bool shareLists(Hglrc source, Hglrc destination);
// Finishes the GL work on the window's buffer and copies it into the
// window's client pixel store (rows flipped). False when the window has no
// GL buffer yet (no context was ever bound to it).
bool swapBuffers(Hdc dc);

// Compiles display lists listBase + i (i < count) from the glyphs
// first + i of the font selected in dc, on the calling thread's current
// context: glBitmap(width, height, 0, descent, advance, 0, rows bottom up)
// of the glyph cells textOut draws (gdi::getGlyphCell). False without a
// current context or a selected font, or for glyphs outside 0..255.
bool useFontBitmaps(Hdc dc, int first, int count, std::uint32_t listBase);

// The largest GL buffer side; a window of size 0 gets a 1 x 1 buffer.
inline constexpr int kMaxBufferSide = 16384;
// The most pixels a GL buffer may have (4096 x 4096: 64 MiB of colour, and
// as much again for the depth buffer the renderer adds). A window whose
// buffer would be larger is refused: makeCurrent fails for it, and a resize
// to such a size keeps the old buffer.
inline constexpr long long kMaxBufferPixels = 4096LL * 4096;

// Test hooks.
PixelFormatDescriptor defaultPixelFormat();  // accelerated RGBA, double, 32/24
void setPixelFormats(const std::vector<PixelFormatDescriptor>& formats);
void resetPixelFormats();
// The window's GL buffer as it is (RGBA, bottom row first), after finishing
// any work of the calling thread's context on it.
bool readGlBuffer(Hwnd window, std::vector<std::uint8_t>* rgba, int* width, int* height);

}  // namespace wgl
