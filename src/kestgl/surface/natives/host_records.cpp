/*
 * Builds the raw records behind the machine's bitmap and window objects, and the four-field tuples
 * that point to them. A new bitmap takes its tuple and record first, then initSoftwareBitmap sizes
 * and allocates the buffers through BitmapBufferBytes, and the handle goes into the record last.
 * Each builder holds its tuple with KeepAlive while it allocates the record. The buffers come from
 * the C heap, so a failed build must free them by hand.
 */
#include "surface/natives/host_records.h"

#include <cstdlib>

#include "host/log.h"
#include "host/native_args.h"

using tark::BlockRef;

namespace {

inline constexpr int kMaxBitmapSide = 65535;

}  // namespace

// Rows are padded to four bytes: width 5 at 24 bits gives 15 + 3 = 18, rounded down to a stride of
// 16, and height -10 then gives 160 bytes. The sign of the height does not change the size. The
// sum is done in 64 bits because 65535 x 65535 at 24 bits passes 32 bits; it is then over the
// limit and answers 0.
std::uint64_t BitmapBufferBytes(int width, int height, int bits) {
    if (width < 1 || width > kMaxBitmapSide || height == 0 || height < -kMaxBitmapSide ||
        height > kMaxBitmapSide || (bits != 8 && bits != 24))
        return 0;
    std::uint64_t stride = (static_cast<std::uint64_t>(bits / 8) * width + 3) & ~std::uint64_t{3};
    std::uint64_t bytes = stride * static_cast<std::uint64_t>(std::abs(height));
    return bytes > kMaxBitmapBufferBytes ? 0 : bytes;
}

Word initSoftwareBitmap(Word* record, const std::uint8_t* planarPalette) {
    const int width = static_cast<int>(record[BitmapRecord::kWidth]);
    const int height = static_cast<int>(record[BitmapRecord::kHeight]);
    const int bits = static_cast<int>(record[BitmapRecord::kBits]);
    // Cleared before the first early return, so a caller that frees both words after a failure
    // finds null there and not the raw block's old contents.
    record[BitmapRecord::kPixels] = 0;
    record[BitmapRecord::kPalette] = 0;
    const std::uint64_t bytes = BitmapBufferBytes(width, height, bits);
    if (bytes == 0) return 0;
    record[BitmapRecord::kStride] =
        static_cast<Word>((static_cast<std::uint64_t>(bits / 8) * width + 3) & ~std::uint64_t{3});

    std::uint8_t* palette = nullptr;
    if (bits == 8) {
        palette = static_cast<std::uint8_t*>(std::malloc(1024));
        if (!palette) return 0;
        for (int i = 0; i < 256; i++) {
            std::uint8_t* e = palette + 4 * i;
            // The given palette is three runs of 256 bytes, the result 4-byte entries: entry 2
            // takes bytes 2, 258 and 514 into offsets 8 to 10. Without a palette, entry i is the
            // grey i, i, i.
            e[0] = planarPalette ? planarPalette[i] : static_cast<std::uint8_t>(i);
            e[1] = planarPalette ? planarPalette[256 + i] : static_cast<std::uint8_t>(i);
            e[2] = planarPalette ? planarPalette[512 + i] : static_cast<std::uint8_t>(i);
            e[3] = 0;
        }
    }
    // A new bitmap starts black: the heap's earlier contents never show.
    auto* pixels = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1));
    if (!pixels) {
        std::free(palette);
        return 0;
    }
    record[BitmapRecord::kPixels] = reinterpret_cast<Word>(pixels);
    record[BitmapRecord::kPalette] = reinterpret_cast<Word>(palette);
    record[BitmapRecord::kGdiBitmap] = 0;
    record[BitmapRecord::kZero] = 0;
    // A 0 from here leaves both buffers in the record; freeing them is the caller's part.
    return Host().HostInitBitmap(record, planarPalette);
}

int newSoftwareBitmap(Machine* m, int width, int height, BlockHandle* tuple, Word* handle) {
    auto& h = Host();
    *tuple = -1;
    const BlockHandle t = h.HostAllocBlock(m, kHostTupleFields, tark::BLOCK_TUPLE);
    if (t == -1) return -1;
    // The fields are nil before the next allocation, so the tuple never holds leftover words while
    // the record is being made.
    for (int i = 0; i < kHostTupleFields; i++) h.HostStoreField(m, t, i, NIL_VALUE);
    KeepAlive keep(m);
    if (keep.hold(BlockRef(t)) != 0) return -1;
    const BlockHandle r = h.HostAllocBlock(m, BitmapRecord::kWords, tark::BLOCK_RAW);
    if (r == -1) return -1;
    h.HostStoreField(m, t, 0, kBitmapKindWord);
    h.HostStoreField(m, t, 2, BlockRef(r));
    Word* words = h.HostBlockWords(m, r);
    words[BitmapRecord::kHeight] = static_cast<Word>(height);
    words[BitmapRecord::kWidth] = static_cast<Word>(width);
    words[BitmapRecord::kBits] = 24;
    words[BitmapRecord::kBytes] = 3;

    const Word made = initSoftwareBitmap(words, nullptr);
    words[BitmapRecord::kHandle] = made;
    // Both a missing buffer and a refused handle end here; freeing a null word does nothing.
    if (!words[BitmapRecord::kPixels] || made == 0) {
        // Nothing of the bitmap is kept when the machine could not take it.
        std::free(reinterpret_cast<void*>(words[BitmapRecord::kPixels]));
        std::free(reinterpret_cast<void*>(words[BitmapRecord::kPalette]));
        words[BitmapRecord::kPixels] = 0;
        words[BitmapRecord::kPalette] = 0;
        return 0;
    }
    *tuple = t;
    *handle = made;
    return 0;
}

BlockHandle newFullscreenWindowTuple(Machine* m, int width, int height, std::uint32_t window) {
    auto& h = Host();
    const BlockHandle w = h.HostAllocBlockAlt(m, kHostTupleFields, tark::BLOCK_TUPLE);
    if (w == -1) {
        hostLog(kLogModule, "_create_window : Error in Alloc OpenGL memory\n");
        return -1;
    }
    for (int i = 0; i < kHostTupleFields; i++) h.HostStoreField(m, w, i, NIL_VALUE);
    KeepAlive keep(m);
    if (keep.hold(BlockRef(w)) != 0) return -1;
    const BlockHandle r = h.HostAllocBlock(m, WindowRecord::kWords, tark::BLOCK_RAW);
    if (r == -1) {
        hostLog(kLogError, "_create_window: Error in Alloc OpenGL MEmory\n");
        return -1;
    }
    Word* rec = h.HostBlockWords(m, r);
    // The raw block is zeroed first because only some of its words are set below.
    for (int i = 0; i < WindowRecord::kWords; i++) rec[i] = 0;
    rec[2] = rec[6] = rec[8] = static_cast<Word>(width);
    rec[3] = rec[7] = rec[9] = static_cast<Word>(height);
    rec[WindowRecord::kKind] = 0x140;
    rec[WindowRecord::kHandle] = window;
    rec[WindowRecord::kCursor] = 0;
    h.HostStoreField(m, w, 0, kWindowKindWord);
    h.HostStoreField(m, w, 2, BlockRef(r));
    return w;
}
