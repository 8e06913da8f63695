// The machine's bitmap and window objects as the surface natives make and
// read them: their records, the data tuple over a record, and the new
// software bitmaps and fullscreen window objects.
#pragma once

#include <cstdint>

#include "host/host.h"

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

// The largest pixel buffer of a bitmap: a size that fits 31 bits.
inline constexpr std::uint64_t kMaxBitmapBufferBytes = 0x7FFFFFFFu;

// Bytes of a bitmap's pixel buffer, 0 when the size is absurd.
std::uint64_t BitmapBufferBytes(int width, int height, int bits);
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
