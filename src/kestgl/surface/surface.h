// Drawing surfaces: the ObjSurface block, the machine's bitmap and window
// records as the module fills and reads them, and the surfaces' load and
// unload (their state: surface/surface_state.h).
#pragma once

#include <cstdint>
#include <set>

#include "host/native_args.h"

// ObjSurface: a raw block [fullscreen marker, device context, OpenGL context,
// window]; words 1 to 3 hold nil once the surface is destroyed.
struct ObjSurface {
    static constexpr int kWords = 4;
    enum Index : int { kMarker = 0, kDeviceContext = 1, kContext = 2, kWindow = 3 };
    static constexpr Word kWindowed = 0;
    static constexpr Word kFullscreen = 2;  // IntValue 1
};

// The machine's bitmap record: 14 raw words.
struct BitmapRecord {
    static constexpr int kWords = 14;
    enum Index : int {
        kWidth = 2,
        kHeight = 3,
        kBits = 4,
        kBytes = 5,
        kStride = 6,
        kZero = 7,
        kHandle = 10,
        kPixels = 11,
        kPalette = 12,
        kGdiBitmap = 13,
    };
};

// The machine's window record: 12 raw words.
struct WindowRecord {
    static constexpr int kWords = 12;
    enum Index : int { kWidth = 2, kHeight = 3, kKind = 4, kHandle = 5, kCursor = 11 };
};

// Data tuples of the machine's own objects: [kind, nil, record, nil-or-name].
inline constexpr int kHostTupleFields = 4;
inline constexpr Word kBitmapKindWord = 22;  // IntValue 11
inline constexpr Word kWindowKindWord = 2;   // IntValue 1

// Destroyed surfaces hold nil where live ones hold handles; both 0 and nil
// mean "none".
constexpr bool isPresent(Word w) { return w != 0 && w != NIL_VALUE; }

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
// The machine's types of its window and bitmap objects.
int hostWindowType();
int hostBitmapType();
// Whether the machine's bitmap object of `handle` (word 10 of a bitmap
// record) is `value` itself: only then are the record's pointers the
// machine's, not those of a tuple a script built in the same layout.
bool isHostBitmapObject(Machine* m, Word value, Word handle);

// At load: the surface counts cleared, the surface type and the window class
// "tarkGL" registered (under gModuleInstance), the windows live.
void LoadSurfaces();
// At unload: the window class unregistered, each outcome logged (on failure
// gModuleInstance is forgotten), the windows no longer live.
void UnloadSurfaces();

// New surface blocks; -1 when the window, its context or the block cannot
// be had (whatever was made is released again).
BlockHandle createWindowedGLSurface(Machine* m, int width, int height, std::uint32_t* window);
BlockHandle createFullscreenGLSurface(Machine* m, int width, int height);
// Fills words 6, 7, 11, 12 and 13 of a bitmap record whose size and depth
// are set, and answers HostInitBitmap's handle, or 0 when a buffer cannot be
// had (word 11 then stays 0).
Word initSoftwareBitmap(Word* record, const std::uint8_t* planarPalette);
// The data tuple of a new black 24-bit bitmap object of the machine, and its
// system handle. Nothing holds the tuple: it is answered before anything
// else is allocated. -1 when a block cannot be had; 0 with *tuple -1 when
// the bitmap cannot be made (nothing of it is kept).
int newSoftwareBitmap(Machine* m, int width, int height, BlockHandle* tuple, Word* handle);
// The data tuple of the machine's window object over a fullscreen surface's
// window, which nothing holds, as above; -1 (logged) when a block cannot be
// had.
BlockHandle newFullscreenWindowTuple(Machine* m, int width, int height, std::uint32_t window);
// Forgets the software surfaces the machine destroyed itself (a closed
// channel): they no longer count.
void forgetDestroyedSoftwareSurfaces(Machine* m);
// Bytes of a bitmap's pixel buffer, 0 when the size is absurd.
std::uint64_t BitmapBufferBytes(int width, int height, int bits);
// The destroy callback of gObjTypeSurface.
int destroySurface(Machine* m, Word unused, Word value);

// Makes the surface's context current with a pixel projection (x right, y
// down, origin top-left). False, touching nothing, unless the surface is
// live and its context could be made current.
bool makeSurfaceCurrent2D(Machine* m, BlockHandle surface, std::uint32_t* deviceContext,
                          std::uint32_t* window, std::uint32_t* context);
// Clips a copy of (*w x *h) from (*sx, *sy) of the source to (*dx, *dy) of
// the destination. 1 when something remains (the values adjusted), 0 not.
int ClipBlitRects(long long dstWidth, long long dstHeight, long long srcWidth, long long srcHeight,
                  long long* dx, long long* dy, long long* sx, long long* sy, long long* w,
                  long long* h);
