// The surface natives' argument kinds: surfaces, the machine's bitmaps and
// its windows, each taken only when it is the machine's own object (the
// records: surface/natives/host_records.h; the surface block:
// surface/surface.h).
#pragma once

#include <cstdint>

#include "host/native_args.h"
#include "surface/natives/host_records.h"
#include "surface/surface.h"

// A window side: an integer from 0 to the largest GL buffer side.
bool windowSideArg(Word w, int* out);

// A surface argument as read from its block; empty (testing false) when
// refused.
struct SurfaceArg {
    BlockHandle block = -1;
    Word marker = 0;
    std::uint32_t deviceContext = 0;  // 0 when absent
    std::uint32_t context = 0;
    std::uint32_t window = 0;
    bool live() const { return deviceContext && context && window; }
    bool fullscreen() const { return marker == ObjSurface::kFullscreen; }
    explicit operator bool() const { return block != -1; }
};
// ObjSurface values, a kind of NativeArgs::object: the machine's surface
// object of the block's handle (its window, 0 for a fullscreen surface) must
// be this very block, whose marker is 0 or 2. A destroyed surface, whose
// words 1 to 3 hold nothing, is taken (not live()): the natives answer it as
// they find it. Anything else is refused: a block a script built in the
// layout, a window object's tuple.
struct SurfaceKind {
    SurfaceArg Of(Machine* m, Word value) const;
    // Whether the value has a surface block's shape (4 words, marker 0 or
    // 2), whether or not Of takes it.
    static bool Shaped(Machine* m, Word value);
};
inline constexpr SurfaceKind kSurfaces{};

// A bitmap object argument, its record checked.
struct HostBitmap {
    BlockHandle tuple = -1;
    BlockHandle record = -1;
    Word* words = nullptr;
    int width = 0;
    int rows = 0;  // abs(height)
    int bits = 0;  // 8 or 24
    int stride = 0;
    std::uint8_t* pixels = nullptr;   // null once the bitmap is destroyed
    std::uint8_t* palette = nullptr;  // 256 x 4 bytes, 8-bit only
    std::uint32_t gdiBitmap = 0;
    Word handle = 0;
    Word name = NIL_VALUE;  // tuple field 3: nil, or the file it was loaded from
    explicit operator bool() const { return tuple != -1; }
};
// The machine's bitmap objects, a kind of NativeArgs::object: refused unless
// the value is a bitmap tuple over a well-formed record (width and rows 1 to
// 65535, 8 or 24 bits, a stride that holds a row, a buffer size that fits 31
// bits) and the machine's bitmap object of the record's handle (word 10) is
// this very tuple. A destroyed bitmap, whose record holds no pixels, palette
// or GDI bitmap any more, is taken without pixels.
struct HostBitmapKind {
    HostBitmap Of(Machine* m, Word value) const;
};
inline constexpr HostBitmapKind kHostBitmaps{};

// The machine's window object of a live fullscreen surface (the surface
// read into *surface), or nil for anything else.
Word fullscreenWindowObject(Machine* m, Word value, SurfaceArg* surface);

// A window object argument.
struct HostWindow {
    BlockHandle record = -1;
    std::uint32_t window = 0;
    std::uint32_t cursor = 0;
    explicit operator bool() const { return record != -1; }
};
// The machine's window objects, a kind of NativeArgs::object: refused
// unless the value's record names a live window whose window object of the
// machine is this very tuple.
struct HostWindowKind {
    HostWindow Of(Machine* m, Word value) const;
};
inline constexpr HostWindowKind kHostWindows{};
// Whether the machine's bitmap object of `handle` (word 10 of a bitmap
// record) is `value` itself: only then are the record's pointers the
// machine's, not those of a tuple a script built in the same layout.
bool isHostBitmapObject(Machine* m, Word value, Word handle);
