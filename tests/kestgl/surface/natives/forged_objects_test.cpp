// Blocks a script builds in the layout of the machine's windows, fonts and
// bitmaps, over any handle, and the machine's window where a surface goes:
// none is taken for the object it imitates. Nothing is drawn, copied or
// destroyed, and the answer is nil.
#include <vector>

#include "kestgl/surface/surface_support.h"
#include "support/forged_bitmap_support.h"
#include "win32/window.h"

namespace surfaces_test {
namespace {

using tark::BlockHandle;
using tark::Root;

constexpr Word kLastGuess = 1000;  // handles guessed from 0 to this one

// [kind, nil, record, nil] over a raw record whose word `at` is `handle`.
Root forgedObject(tark::Machine& m, Word kind, int words, int at, Word handle,
                  const std::vector<std::pair<int, Word>>& more = {}) {
    const BlockHandle record = m.alloc(words, tark::BLOCK_RAW);
    Root keep(m, tark::BlockRef(record));
    m.store(record, at, handle);
    for (const auto& [i, w] : more) m.store(record, i, w);
    const BlockHandle tuple = m.alloc(kHostTupleFields, tark::BLOCK_TUPLE);
    m.store(tuple, 0, kind);
    m.store(tuple, 2, keep.word());
    return Root(m, tark::BlockRef(tuple));
}

using ForgedObjects = SurfaceTest;

TEST_F(ForgedObjects, TheMachinesWindowIsNoSurface) {
    const Root window(machine(), machine().newWindow(32, 24));
    const Root s = surface(16, 16);
    call("_FILLsurface", {Val::word(s.word()), 0x00FF00});
    const Root b = patternBitmap(16, 16);
    const Val w = Val::word(window.word());
    EXPECT_EQ(nativeWord("_FILLsurface", {w, 255}), tark::NIL_VALUE);
    EXPECT_EQ(copy("_Surface2Bitmap", b, 0, 0, window, 0, 0, 16, 16), tark::NIL_VALUE);
    EXPECT_EQ(copy("_Bitmap2Surface", window, 0, 0, b, 0, 0, 16, 16), tark::NIL_VALUE);
    EXPECT_EQ(copy("_Surface2Surface", s, 0, 0, window, 0, 0, 16, 16), tark::NIL_VALUE);
    EXPECT_EQ(copy("_Surface2Surface", window, 0, 0, s, 0, 0, 16, 16), tark::NIL_VALUE);
    EXPECT_EQ(nativeWord("_DSsurface", {w}), tark::NIL_VALUE);
    EXPECT_NE(machine().windowHandle(window.word()), 0u);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            EXPECT_EQ(bitmapRgb(b, x, y), pattern(x, y)) << x << "," << y;
            EXPECT_EQ(glRgb(windowOf(s), x, y), 0x00FF00u) << x << "," << y;
        }
}

TEST_F(ForgedObjects, AWindowRecordOverAnyHandleTakesNoSurface) {
    const Root window(machine(), machine().newWindow(64, 64));
    const Root s = surface(16, 16);
    const win::Hwnd parent = win::getParent(windowOf(s));
    std::vector<Word> handles;
    for (Word h = 0; h <= kLastGuess; h++) handles.push_back(h);
    handles.push_back(machine().windowHandle(window.word()));
    for (Word h : handles) {
        const Root forged =
            forgedObject(machine(), kWindowKindWord, WindowRecord::kWords, WindowRecord::kHandle, h);
        ASSERT_EQ(nativeWord("_BLTsurface", {Val::word(forged.word()), 0, 0, Val::word(s.word()),
                                             0, 0, 16, 16}),
                  tark::NIL_VALUE)
            << h;
    }
    EXPECT_EQ(win::getParent(windowOf(s)), parent);
}

class ForgedSoftwareObjects : public SoftwareSurfaceTest {};

// The bitmap records: one of a destroyed bitmap's shape (no pixels), which
// names nothing to destroy, and copies of a live record, which are no bitmap.
TEST_F(ForgedSoftwareObjects, ABitmapRecordOverAnyHandleDestroysAndFillsNothing) {
    const Root victim = patternBitmap(8, 8);
    const Root other = bitmap(8, 8);
    fillBitmapRgb(other, 0x123456);
    std::vector<Word> handles;
    for (Word h = 0; h <= kLastGuess; h++) handles.push_back(h);
    handles.push_back(info(victim).handle);
    handles.push_back(info(other).handle);
    const std::vector<std::pair<int, Word>> shape = {{BitmapRecord::kWidth, 8},
                                                     {BitmapRecord::kHeight, 8},
                                                     {BitmapRecord::kBits, 24},
                                                     {BitmapRecord::kStride, 24}};
    for (Word h : handles) {
        const Root dead = forgedObject(machine(), kBitmapKindWord, BitmapRecord::kWords,
                                       BitmapRecord::kHandle, h, shape);
        ASSERT_EQ(nativeWord("_DSsurface", {Val::word(dead.word())}), tark::IntValue(0)) << h;
        EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(dead.word()), 255}), dead.word()) << h;
    }
    const testing_support::ForgedBitmap copied = testing_support::ForgeBitmap(machine(), victim);
    EXPECT_EQ(nativeWord("_DSsurface", {Val::word(copied.word())}), tark::NIL_VALUE);
    EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(copied.word()), 255}), tark::NIL_VALUE);
    ASSERT_NE(info(victim).pixels, nullptr);
    ASSERT_NE(info(other).pixels, nullptr);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            EXPECT_EQ(bitmapRgb(victim, x, y), pattern(x, y)) << x << "," << y;
            EXPECT_EQ(bitmapRgb(other, x, y), 0x123456u) << x << "," << y;
        }
}

// A font record over any handle, another bitmap's GDI bitmap among them,
// draws no text, neither into the target nor into that other bitmap.
TEST_F(ForgedSoftwareObjects, AFontRecordOverAnyHandleDrawsNothing) {
    const Root target = bitmap(32, 16);
    const Root other = bitmap(32, 16);
    fillBitmapRgb(target, 0x0000FF);
    fillBitmapRgb(other, 0x123456);
    const Root font(machine(), machine().newFontOfHeight(12));
    std::vector<Word> handles;
    for (Word h = 0; h <= kLastGuess; h++) handles.push_back(h);
    handles.push_back(info(other).gdiBitmap);
    handles.push_back(machine().fontHandle(font.word()));
    for (Word h : handles) {
        const Root forged = forgedObject(machine(), tark::NIL_VALUE, 4, 3, h);
        ASSERT_EQ(nativeWord("_SDRAWtext", {Val::word(target.word()), Val::word(forged.word()), 2,
                                            2, 0, 0xFFFFFF, "WWWWWWWW"}),
                  tark::NIL_VALUE)
            << h;
    }
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) {
            EXPECT_EQ(bitmapRgb(target, x, y), 0x0000FFu) << x << "," << y;
            EXPECT_EQ(bitmapRgb(other, x, y), 0x123456u) << x << "," << y;
        }
}

}  // namespace
}  // namespace surfaces_test
