// The machine's own bitmap, window and font objects: their records, the
// GDI bitmaps under bitmap records (HostInitBitmap) and what destroying
// each object releases.
//
// Bitmap: tuple [IntValue 11, nil, record, nil-or-file-name] over a raw
// 14-word record; window: tuple [IntValue 1, nil, record, nil] over a raw
// 12-word record; font: tuple [nil, nil, record, nil] over a raw 4-word
// record holding the font handle in word 3.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "machine_impl.h"
#include "win32/gdi.h"
#include "win32/window.h"

namespace tark {
namespace {

constexpr Word kBitmapKind = IntValue(HOST_OBJECT_BITMAP);
constexpr Word kWindowKind = IntValue(HOST_OBJECT_WINDOW);
constexpr int kBitmapWords = 14;
constexpr int kWindowWords = 12;
constexpr int kFontWords = 4;
constexpr int kMaxSide = 65535;
constexpr int kMaxWindowSide = 16384;  // the largest client pixel store
constexpr std::uint64_t kMaxBytes = 0x7FFFFFFFu;

// Word positions in the bitmap record. B_PIXELS and B_PALETTE hold addresses of memory the record
// owns. B_GDI is the GDI bitmap, while B_HANDLE is the separate number given out by
// hostInitBitmap.
enum BitmapIndex : int {
    B_WIDTH = 2,
    B_HEIGHT = 3,
    B_BITS = 4,
    B_BYTES = 5,
    B_STRIDE = 6,
    B_ZERO = 7,
    B_HANDLE = 10,
    B_PIXELS = 11,
    B_PALETTE = 12,
    B_GDI = 13,
};
enum WindowIndex : int { W_WIDTH = 2, W_HEIGHT = 3, W_KIND = 4, W_HANDLE = 5, W_CURSOR = 11 };

// Reads an address back out of a record word. makeBitmap stores it with a reinterpret_cast to
// Word, which compiles just where a pointer fits in one.
template <class T>
T* pointerOf(Word w) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(w));
}

// Rounds a row up to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, 15 + 3 = 18, and
// clearing the low two bits gives 16.
std::uint64_t strideOf(int width, int bits) {
    return (static_cast<std::uint64_t>(bits / 8) * static_cast<std::uint64_t>(width) + 3) &
           ~std::uint64_t{3};
}

// Bytes of a buffer for that size, 0 for an unusable one.
std::uint64_t bufferBytes(int width, int height, int bits) {
    // A negative height is valid and counts by its absolute value. Sides within range can still be
    // too much together: 65535 by 65535 at 24 bits exceeds kMaxBytes and gives 0.
    if (width < 1 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide ||
        (bits != 8 && bits != 24))
        return 0;
    std::uint64_t bytes = strideOf(width, bits) * static_cast<std::uint64_t>(std::abs(height));
    return bytes > kMaxBytes ? 0 : bytes;
}

// The record of a data tuple whose field 0 is `kind`, when it has at least
// `words` words; null otherwise. Never faults.
Word* recordOf(const Machine::Impl& m, Word value, Word kind, int words) {
    if (!IsRef(value)) return nullptr;
    const Block* t = m.peekBlock(HandleOf(value));
    // Field 0 tells the layouts apart, so a window's 12-word record is not read as a bitmap's.
    if (!t || t->kind != BLOCK_TUPLE || t->size != 4 || t->words[0] != kind) return nullptr;
    Word r = t->words[2];
    if (!IsRef(r)) return nullptr;
    const Block* rec = m.peekBlock(HandleOf(r));
    if (!rec || rec->kind != BLOCK_RAW || rec->size < words) return nullptr;
    return rec->words.get();
}

// Makes [kind, nil, record, nil] an object of the default channel. The
// record is filled by `fill`, which answers the system handle (0: failed),
// once both blocks exist. Answers the value, or nil after undo(record or
// null) when anything fails.
template <class Fill, class Undo>
Word makeObject(Machine::Impl& m, int type, Word kind, int recordWords, Fill fill, Undo undo) {
    BlockHandle rec = m.allocate(recordWords, BLOCK_RAW, false);
    if (rec < 0) {
        undo(nullptr);
        return NIL_VALUE;
    }
    // Nothing refers to the record yet, and allocating the tuple may collect, so the pin keeps it
    // until the tuple can hold it.
    int pin = m.self.pin(BlockRef(rec));
    BlockHandle tuple = m.allocate(4, BLOCK_TUPLE, false);
    m.self.unpin(pin);
    if (tuple < 0) {
        undo(nullptr);
        return NIL_VALUE;
    }
    Word* t = m.blocks[tuple].words.get();
    t[0] = kind;
    t[2] = BlockRef(rec);
    // Neither block is rooted until the pushes below, so `fill` must not allocate machine blocks.
    Word sys = fill(m.blocks[rec].words.get());
    int base = m.top;
    // The tests run in order and stop at the first failure: a zero handle pushes nothing, and
    // restore(base) drops whatever a later failure left on the stack.
    if (sys == 0 || m.push(m.channels[0].word) != 0 || m.push(BlockRef(tuple)) != 0 ||
        m.createObject(type, sys, -1, static_cast<Word>(-1)) != 0) {
        m.restore(base);
        undo(m.blocks[rec].words.get());
        return NIL_VALUE;
    }
    return m.stack[--m.top];
}

// Frees what the record owns but not the record block, which is left to the collector.
void releaseBitmapRecord(Word* r) {
    if (!r) return;
    bool released = true;
    if (r[B_GDI]) released = gdi::deleteObject(r[B_GDI]);
    // A GDI bitmap still selected somewhere keeps its memory: leaking it
    // is better than leaving the bitmap over freed bytes.
    if (!released) return;
    std::free(pointerOf<void>(r[B_PIXELS]));
    std::free(pointerOf<void>(r[B_PALETTE]));
    // Clearing the words makes a second release do nothing, and the null pixels are how savePng
    // recognises a destroyed bitmap.
    r[B_PIXELS] = r[B_PALETTE] = r[B_GDI] = 0;
}

Word makeBitmap(Machine::Impl& m, int width, int height, int bits, const std::uint8_t* rgbPalette) {
    std::uint64_t bytes = bufferBytes(width, height, bits);
    if (bytes == 0) return NIL_VALUE;
    auto* pixels = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1));
    std::uint8_t* palette = bits == 8 ? static_cast<std::uint8_t*>(std::malloc(1024)) : nullptr;
    auto freeBoth = [&] {
        std::free(pixels);
        std::free(palette);
    };
    // Either allocation may have failed alone; freeing a null pointer does nothing, so one path
    // serves both cases.
    if (!pixels || (bits == 8 && !palette)) {
        freeBoth();
        return NIL_VALUE;
    }
    // Input entries are red, green, blue; stored ones are blue, green, red, 0. An input entry of
    // 10, 20, 30 is stored as 30, 20, 10, 0. A palette passed in must hold 768 bytes; null gives a
    // grey ramp.
    if (palette) {
        for (int i = 0; i < 256; i++) {
            palette[4 * i] = rgbPalette ? rgbPalette[3 * i + 2] : static_cast<std::uint8_t>(i);
            palette[4 * i + 1] = rgbPalette ? rgbPalette[3 * i + 1] : static_cast<std::uint8_t>(i);
            palette[4 * i + 2] = rgbPalette ? rgbPalette[3 * i] : static_cast<std::uint8_t>(i);
            palette[4 * i + 3] = 0;
        }
    }
    // With a GDI bitmap made, the record's release must run, so that the bitmap goes before its
    // pixels. Otherwise the two buffers are freed directly, as the record may be null or not yet
    // filled.
    auto undo = [&](Word* r) {
        if (r && r[B_GDI])
            releaseBitmapRecord(r);
        else
            freeBoth();
    };
    return makeObject(
        m, m.bitmapType, kBitmapKind, kBitmapWords,
        [&](Word* r) {
            r[B_WIDTH] = static_cast<Word>(width);
            r[B_HEIGHT] = static_cast<Word>(height);
            r[B_BITS] = static_cast<Word>(bits);
            r[B_BYTES] = static_cast<Word>(bits / 8);
            r[B_STRIDE] = static_cast<Word>(strideOf(width, bits));
            r[B_ZERO] = 0;
            r[B_PIXELS] = reinterpret_cast<Word>(pixels);
            r[B_PALETTE] = reinterpret_cast<Word>(palette);
            r[B_GDI] = 0;
            // Must come after the other words, because the size, stride, pixels and palette are
            // read back from the record. A result of 0 makes makeObject fail and undo.
            r[B_HANDLE] = hostInitBitmap(r, nullptr);
            return r[B_HANDLE];
        },
        undo);
}

std::atomic<Word> nextBitmapHandle{0x10000};
std::atomic<Word> nextFontHandle{0x20000};

}  // namespace

// Makes a GDI bitmap over the pixels the record already points to and answers a fresh handle. On
// failure it answers 0 and leaves the record unchanged. On success it sets B_GDI and clears four
// words; storing the handle in B_HANDLE is left to the caller.
Word hostInitBitmap(Word* r, const std::uint8_t* planar) {
    if (!r) return 0;
    const int width = static_cast<int>(r[B_WIDTH]);
    const int height = static_cast<int>(r[B_HEIGHT]);
    const int bits = static_cast<int>(r[B_BITS]);
    // Read as signed, so a word with its top bit set turns negative and fails the check below.
    const std::int64_t stride = static_cast<std::int32_t>(r[B_STRIDE]);
    if (bufferBytes(width, height, bits) == 0 || !r[B_PIXELS]) return 0;
    // Padding beyond a row is accepted, a stride shorter than the row is not: 5 pixels at 24 bits
    // need at least 15. The product is 64-bit, so it cannot wrap before the comparison.
    if (stride < static_cast<std::int64_t>(bits / 8) * width ||
        stride * std::abs(height) > static_cast<std::int64_t>(kMaxBytes))
        return 0;
    gdi::ColorEntry colours[256];
    if (bits == 8) {
        const std::uint8_t* table = pointerOf<std::uint8_t>(r[B_PALETTE]);
        for (int i = 0; i < 256; i++) {
            // The record's own palette wins, then the planar table, which is three runs of 256
            // bytes, one per component. With neither, index i becomes grey i.
            if (table) {
                colours[i] = {table[4 * i], table[4 * i + 1], table[4 * i + 2], 0};
            } else if (planar) {
                colours[i] = {planar[i], planar[256 + i], planar[512 + i], 0};
            } else {
                auto g = static_cast<std::uint8_t>(i);
                colours[i] = {g, g, g, 0};
            }
        }
    }
    gdi::DibDescription d;
    d.width = width;
    d.height = std::abs(height);
    d.bitsPerPixel = bits;
    d.stride = static_cast<int>(stride);
    d.colors = bits == 8 ? colours : nullptr;
    gdi::Hbitmap bitmap = gdi::createDibBitmap(d, pointerOf<void>(r[B_PIXELS]));
    if (!bitmap) return 0;
    r[B_GDI] = bitmap;
    r[0] = r[1] = r[8] = r[9] = 0;
    return nextBitmapHandle.fetch_add(4);
}

int destroyHostBitmap(Machine* mm, Word, Word value) {
    if (!mm) return 0;
    releaseBitmapRecord(recordOf(mm->impl(), value, kBitmapKind, kBitmapWords));
    return 0;
}

int destroyHostWindow(Machine* mm, Word, Word value) {
    if (!mm) return 0;
    if (Word* r = recordOf(mm->impl(), value, kWindowKind, kWindowWords)) {
        // The window may have gone before its object, so the handle is tested first.
        if (win::isWindow(r[W_HANDLE])) win::destroyWindow(r[W_HANDLE]);
    }
    return 0;
}

// A font tuple has nil in field 0, so the value is checked by shape alone. Word 3 is zero for an
// object made without a font, and then there is nothing to delete.
int destroyHostFont(Machine* mm, Word, Word value) {
    if (!mm || !IsRef(value)) return 0;
    const Block* t = mm->impl().peekBlock(HandleOf(value));
    if (!t || t->kind != BLOCK_TUPLE || t->size < 3 || !IsRef(t->words[2])) return 0;
    const Block* rec = mm->impl().peekBlock(HandleOf(t->words[2]));
    if (rec && rec->kind == BLOCK_RAW && rec->size >= kFontWords && rec->words[3])
        gdi::deleteObject(rec->words[3]);
    return 0;
}

// ---- harness

Word Machine::newBitmap(int width, int height) {
    return makeBitmap(*impl_, width, height, 24, nullptr);
}

Word Machine::newBitmap8(int width, int height, const std::uint8_t* rgbPalette) {
    return makeBitmap(*impl_, width, height, 8, rgbPalette);
}

Word Machine::newWindow(int width, int height) {
    Impl& m = *impl_;
    // Zero sides are accepted here, unlike for bitmaps.
    if (width < 0 || height < 0 || width > kMaxWindowSide || height > kMaxWindowSide)
        return NIL_VALUE;
    win::Hwnd hwnd = win::createWindow(0, "GenericClass", "Tark window", win::STYLE_VISIBLE, 0, 0,
                                       width, height, 0, 0, win::moduleInstance(), nullptr);
    if (!hwnd) return NIL_VALUE;
    auto undo = [hwnd](Word*) { win::destroyWindow(hwnd); };
    return makeObject(
        m, m.windowType, kWindowKind, kWindowWords,
        [&](Word* r) {
            r[W_WIDTH] = r[6] = r[8] = static_cast<Word>(width);
            r[W_HEIGHT] = r[7] = r[9] = static_cast<Word>(height);
            r[W_KIND] = 0x140;
            r[W_HANDLE] = hwnd;
            r[W_CURSOR] = 0;
            return static_cast<Word>(hwnd);
        },
        undo);
}

Word Machine::newFont(std::uint32_t fontHandle) {
    Impl& m = *impl_;
    // On failure the font stays with the caller; newFontOfHeight deletes it when nil comes back.
    auto undo = [](Word*) {};
    return makeObject(
        m, m.fontType, NIL_VALUE, kFontWords,
        [&](Word* r) {
            r[3] = fontHandle;
            // makeObject takes 0 as failure, so an object without a font gets a made-up number.
            // Word 3 stays 0, which keeps that number away from gdi::deleteObject.
            return fontHandle ? static_cast<Word>(fontHandle) : nextFontHandle.fetch_add(4);
        },
        undo);
}

// The pointers are borrowed from the record, not copied, and are null once the bitmap is
// destroyed. The height keeps its sign.
bool Machine::bitmapInfo(Word bitmap, HostBitmapInfo* out) const {
    Word* r = recordOf(*impl_, bitmap, kBitmapKind, kBitmapWords);
    if (!r || !out) return false;
    out->width = static_cast<int>(r[B_WIDTH]);
    out->height = static_cast<int>(r[B_HEIGHT]);
    out->bitsPerPixel = static_cast<int>(r[B_BITS]);
    out->stride = static_cast<int>(r[B_STRIDE]);
    out->pixels = pointerOf<std::uint8_t>(r[B_PIXELS]);
    out->palette = pointerOf<std::uint8_t>(r[B_PALETTE]);
    out->gdiBitmap = r[B_GDI];
    out->handle = r[B_HANDLE];
    return true;
}

std::uint32_t Machine::windowHandle(Word window) const {
    Word* r = recordOf(*impl_, window, kWindowKind, kWindowWords);
    return r && win::isWindow(r[W_HANDLE]) ? r[W_HANDLE] : 0;
}

}  // namespace tark
