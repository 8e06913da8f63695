/*
 * Checks how the software renderer reads a host bitmap's record, blanks the start of its pixels
 * and decodes a background colour word. The fetch tests allocate a bitmap on the machine, then
 * pass the bitmap, a look-alike tuple or a bitmap with one altered record field to
 * FetchHostBitmap, expecting 0 with a filled view or -1 with the view left alone. The blanking
 * test reaches the same record through the fixture. Altered words are put back before the test
 * ends, because the record belongs to the machine.
 */
#include "render/soft/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/module_support.h"
#include "surface/natives/surface_args.h"

namespace {

using tark::HandleOf;
using tark::Word;

class FetchHostBitmapTest : public testing_support::ModuleTest {
protected:
    FetchHostBitmapTest() : ModuleTest({false, true, true}) {}
    // Field 2 of the bitmap tuple refers to the record block. The pointer returned leads into that
    // block itself, so a write through it changes what the next fetch or blanking call reads.
    Word* record(Word bitmap) {
        return machine().blockWords(HandleOf(machine().fetch(HandleOf(bitmap), 2)));
    }
    // A 4-field tuple like a bitmap's, with the given kind and record.
    tark::Root tuple(Word kind, Word recordRef) {
        tark::BlockHandle h = machine().alloc(4, tark::BLOCK_TUPLE);
        machine().store(h, 0, kind);
        machine().store(h, 1, tark::NIL_VALUE);
        machine().store(h, 2, recordRef);
        machine().store(h, 3, tark::NIL_VALUE);
        return tark::Root(machine(), tark::BlockRef(h));
    }
    // None of the values matches the 7 by 5 bitmap with pitch 24 used below, so a write to any
    // field shows. The pointer is only compared, never followed.
    static HostBitmapView sentinel() {
        HostBitmapView v;
        v.pixels = reinterpret_cast<std::uint8_t*>(0x1234);
        v.pitch = v.width = v.height = 77;
        return v;
    }
    static bool untouched(const HostBitmapView& v) {
        return v.pixels == reinterpret_cast<std::uint8_t*>(0x1234) && v.pitch == 77 &&
               v.width == 77 && v.height == 77;
    }
};

TEST_F(FetchHostBitmapTest, TakesTheRecordOfATwentyFourBitBitmap) {
    const Word bitmap = machine().newBitmap(7, 5);
    tark::HostBitmapInfo info;
    ASSERT_TRUE(machine().bitmapInfo(bitmap, &info));
    HostBitmapView view = sentinel();
    ASSERT_EQ(FetchHostBitmap(&machine(), &view, bitmap), 0);
    EXPECT_EQ(view.pixels, info.pixels);
    EXPECT_EQ(view.pitch, info.stride);
    // Seven pixels of three bytes take 21 bytes, and rows are padded to a multiple of four, hence
    // 24.
    EXPECT_EQ(view.pitch, 24);
    EXPECT_EQ(view.width, 7);
    EXPECT_EQ(view.height, 5);
}

TEST_F(FetchHostBitmapTest, RefusesWhatIsNotADrawableBitmap) {
    const Word bitmap = machine().newBitmap(7, 5);
    const Word recordRef = machine().fetch(HandleOf(bitmap), 2);
    // This tuple carries the record of a real bitmap, so the record cannot be the reason for its
    // refusal.
    tark::Root wrongKind = tuple(tark::IntValue(1), recordRef);
    tark::Root noRecord = tuple(tark::IntValue(11), tark::NIL_VALUE);
    const Word grey = machine().newBitmap8(8, 4);
    const Word candidates[] = {tark::NIL_VALUE, tark::IntValue(3), wrongKind.word(),
                               noRecord.word(), grey};
    for (Word w : candidates) {
        HostBitmapView view = sentinel();
        EXPECT_EQ(FetchHostBitmap(&machine(), &view, w), -1) << std::hex << w;
        EXPECT_TRUE(untouched(view));
    }
}

TEST_F(FetchHostBitmapTest, RefusesBadRecordFields) {
    const Word bitmap = machine().newBitmap(7, 5);
    Word* r = record(bitmap);
    // Each case spoils one word and leaves the others valid. A stride of 20 is one byte short of
    // the 21 that seven 24-bit pixels need.
    struct Case {
        const char* what;
        int word;
        Word value;
    } cases[] = {
        {"no pixel buffer", BitmapRecord::kPixels, 0},
        {"bottom-up rows", BitmapRecord::kHeight, static_cast<Word>(-5)},
        {"no rows", BitmapRecord::kHeight, 0},
        {"no columns", BitmapRecord::kWidth, 0},
        {"negative width", BitmapRecord::kWidth, static_cast<Word>(-7)},
        {"rows shorter than the pixels", BitmapRecord::kStride, 20},
        {"eight bits", BitmapRecord::kBits, 8},
    };
    for (const Case& c : cases) {
        const Word saved = r[c.word];
        r[c.word] = c.value;
        HostBitmapView view = sentinel();
        EXPECT_EQ(FetchHostBitmap(&machine(), &view, bitmap), -1) << c.what;
        EXPECT_TRUE(untouched(view)) << c.what;
        r[c.word] = saved;  // the machine frees the buffer it recorded
    }
    // With every word restored the same bitmap is accepted again, so the refusals above came from
    // the altered fields.
    HostBitmapView view = sentinel();
    EXPECT_EQ(FetchHostBitmap(&machine(), &view, bitmap), 0);
}

}  // namespace

#include "render/soft/target.h"

namespace {

// A stride of 24 over 6 rows makes 144 bytes: bytes 0 to 71 become 0 and bytes 72 to 143 keep
// 0x77.
TEST_F(FetchHostBitmapTest, ScanlineBlankingClearsHalfTheBufferAtMost) {
    const Word bitmap = machine().newBitmap(7, 6);
    tark::HostBitmapInfo info;
    ASSERT_TRUE(machine().bitmapInfo(bitmap, &info));
    const int bytes = info.stride * 6;
    std::memset(info.pixels, 0x77, static_cast<std::size_t>(bytes));
    EXPECT_EQ(BlankBitmapStart(&machine(), bitmap), 0);
    for (int i = 0; i < bytes; i++) ASSERT_EQ(info.pixels[i], i < bytes / 2 ? 0 : 0x77) << i;

    // Rows running bottom-up count by their absolute number.
    Word* r = record(bitmap);
    r[BitmapRecord::kHeight] = static_cast<Word>(-6);
    std::memset(info.pixels, 0x77, static_cast<std::size_t>(bytes));
    EXPECT_EQ(BlankBitmapStart(&machine(), bitmap), 0);
    EXPECT_EQ(info.pixels[bytes / 2 - 1], 0);
    EXPECT_EQ(info.pixels[bytes / 2], 0x77);
    r[BitmapRecord::kHeight] = 6;

    const Word saved = r[BitmapRecord::kPixels];
    r[BitmapRecord::kPixels] = 0;
    // The two failures differ: a bitmap without a pixel buffer gives -1, a value that is no bitmap
    // gives 1.
    EXPECT_EQ(BlankBitmapStart(&machine(), bitmap), -1);
    r[BitmapRecord::kPixels] = saved;
    EXPECT_EQ(BlankBitmapStart(&machine(), tark::IntValue(4)), 1);
}

TEST(ScanlineBackground, ColourWordIsRedInTheLowByte) {
    const ScanlineBackground none = ScanlineBackgroundOf(tark::NIL_VALUE);
    EXPECT_FALSE(none.clear);
    EXPECT_FALSE(ScanlineBackgroundOf(tark::IntValue(-1)).clear);
    // In 0x00FF8000 the low byte 0x00 is red, 0x80 (128) is green and 0xFF (255) is blue. The
    // factor is about 1/255, so green comes to roughly 0.502 and blue to 1.
    const ScanlineBackground b = ScanlineBackgroundOf(tark::IntValue(0x00FF8000));
    EXPECT_TRUE(b.clear);
    EXPECT_FLOAT_EQ(b.red, 0.0f);
    EXPECT_FLOAT_EQ(b.green, 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(b.blue, 255 * 0.003921569f);
    // Zero is a real colour, black, and still asks for a clear; only nil and -1 above turn it off.
    EXPECT_EQ(ScanlineBackgroundOf(tark::IntValue(0)).clear, true);
}

}  // namespace
