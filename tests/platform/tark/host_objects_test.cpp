// The machine's own bitmap, window and font objects.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/image_files_support.h"
#include "tark_support.h"
#include "win32/gdi.h"
#include "win32/window.h"

namespace tark_test {
namespace {

// Builds bitmap, window and font objects and checks their layout word by word. An object is a
// tuple whose field 2 refers to a second block, its record, holding sizes, handles and, for
// bitmaps, addresses. The machine also finds an object by its type and handle, and deleting it
// that way releases the resources behind it while the tuple and the record stay readable. Results
// are cross-checked through the gdi and win calls and through saved PNG files.
class HostObjects : public TarkTest {
protected:
    // Goes from the object's tuple to the block in field 2. The pointer is good while that block
    // lives.
    Word* record(Word object) { return m.blockWords(HandleOf(m.fetch(HandleOf(object), 2))); }
};

TEST_F(HostObjects, BitmapsHaveTheirTupleAndRecordLayout) {
    Word b = m.newBitmap(5, 3);
    ASSERT_TRUE(tark::IsRef(b));
    BlockHandle t = HandleOf(b);
    EXPECT_TRUE(m.isTuple(t));
    ASSERT_EQ(m.blockSize(t), 4);
    EXPECT_EQ(m.fetch(t, 0), tark::IntValue(11));
    EXPECT_EQ(m.fetch(t, 1), NIL_VALUE);
    EXPECT_EQ(m.fetch(t, 3), NIL_VALUE);
    BlockHandle r = HandleOf(m.fetch(t, 2));
    EXPECT_FALSE(m.isTuple(r));
    ASSERT_EQ(m.blockSize(r), 14);
    Word* w = m.blockWords(r);
    EXPECT_EQ(w[2], 5u);
    EXPECT_EQ(w[3], 3u);
    EXPECT_EQ(w[4], 24u);
    EXPECT_EQ(w[5], 3u);
    // A row of 5 pixels takes 5 * 3 = 15 bytes and is padded to a multiple of 4, which gives 16.
    EXPECT_EQ(w[6], 16u);
    EXPECT_EQ(w[7], 0u);
    EXPECT_EQ(w[12], 0u);
    const int type = m.typeId("OBJTYPBITMAP");
    // Word 10 is the object's handle, and looking it up leads back to the same tuple.
    EXPECT_EQ(m.objectValue(type, w[10]), b);

    // The GDI bitmap lies over the record's pixel bytes.
    gdi::BitmapInfo gi;
    ASSERT_TRUE(gdi::getBitmapInfo(w[13], &gi));
    // Both sides use the same memory, so what GDI draws appears in the record's pixels and the
    // other way round.
    EXPECT_EQ(gi.pixels, reinterpret_cast<void*>(w[11]));
    EXPECT_EQ(gi.width, 5);
    EXPECT_EQ(gi.height, 3);
    EXPECT_EQ(gi.stride, 16);
    for (int i = 0; i < 3 * 16; i++) EXPECT_EQ(reinterpret_cast<std::uint8_t*>(w[11])[i], 0) << i;

    Word other = m.newBitmap(1, 1);
    EXPECT_NE(record(other)[10], w[10]);
    EXPECT_EQ(m.newBitmap(0, 4), NIL_VALUE);
    EXPECT_EQ(m.newBitmap(4, 70000), NIL_VALUE);
    // At 3 bytes a pixel this is about 10.8 billion bytes, which would wrap in 32-bit arithmetic.
    EXPECT_EQ(m.newBitmap(60000, 60000), NIL_VALUE);
}

TEST_F(HostObjects, EightBitBitmapsCarryTheirPalette) {
    std::uint8_t rgb[256 * 3];
    // Red rises while blue falls, so swapped channels show up: entry 10 is red 10, green 7, blue
    // 245.
    for (int i = 0; i < 256; i++) {
        rgb[3 * i] = static_cast<std::uint8_t>(i);
        rgb[3 * i + 1] = 7;
        rgb[3 * i + 2] = static_cast<std::uint8_t>(255 - i);
    }
    Word b = m.newBitmap8(3, 2, rgb);
    tark::HostBitmapInfo info;
    ASSERT_TRUE(m.bitmapInfo(b, &info));
    EXPECT_EQ(info.bitsPerPixel, 8);
    // Three one-byte pixels are padded to 4 bytes a row.
    EXPECT_EQ(info.stride, 4);
    ASSERT_NE(info.palette, nullptr);
    // Entries are blue, green, red, 0 and the GDI colour table matches.
    EXPECT_EQ(info.palette[4 * 10], 245);
    EXPECT_EQ(info.palette[4 * 10 + 1], 7);
    EXPECT_EQ(info.palette[4 * 10 + 2], 10);
    // GDI reads a colour table from the bitmap selected into a device context, so one is made for
    // the purpose.
    gdi::Hdc dc = gdi::createCompatibleDC(0);
    ASSERT_NE(gdi::selectObject(dc, info.gdiBitmap), 0u);
    gdi::ColorEntry table[256];
    EXPECT_EQ(gdi::getDIBColorTable(dc, 0, 256, table), 256u);
    EXPECT_EQ(table[10].blue, 245);
    EXPECT_EQ(table[10].red, 10);
    gdi::deleteDC(dc);

    // Written straight into the buffer as a palette index. Byte 1 is the second pixel of the first
    // row, and that row is also the first in the saved file.
    info.pixels[1] = 10;
    const std::string path = ::testing::TempDir() + "host_bitmap8.png";
    ASSERT_TRUE(m.savePng(b, path));
    int pw = 0, ph = 0;
    std::vector<std::uint8_t> px = image_files::readPng(path, &pw, &ph);
    ASSERT_EQ(px.size(), 3u * 2 * 3);
    EXPECT_EQ(px[3], 10);  // pixel (1, 0): palette entry 10 as red, green, blue
    EXPECT_EQ(px[4], 7);
    EXPECT_EQ(px[5], 245);
    std::remove(path.c_str());

    // With no palette given, the entries form a grey ramp: entry 200 has the value 200 in its
    // channels.
    Word grey = m.newBitmap8(2, 2);
    ASSERT_TRUE(m.bitmapInfo(grey, &info));
    EXPECT_EQ(info.palette[4 * 200], 200);
    EXPECT_EQ(info.palette[4 * 200 + 2], 200);
}

TEST_F(HostObjects, HostInitBitmapCompletesAModuleRecord) {
    Word rec[14] = {};
    rec[2] = 4;
    rec[3] = static_cast<Word>(-2);  // two rows, whatever the sign
    rec[4] = 24;
    rec[5] = 3;
    rec[6] = 12;
    // Two rows of 12 bytes, and 12 is exactly 4 pixels of 3 bytes.
    auto* pixels = static_cast<std::uint8_t*>(std::calloc(24, 1));
    rec[11] = reinterpret_cast<Word>(pixels);
    Word handle = S->HostInitBitmap(rec, nullptr);
    EXPECT_NE(handle, 0u);
    ASSERT_NE(rec[13], 0u);
    gdi::BitmapInfo gi;
    ASSERT_TRUE(gdi::getBitmapInfo(rec[13], &gi));
    EXPECT_EQ(gi.pixels, pixels);
    EXPECT_EQ(gi.height, 2);
    Word again[14];
    std::memcpy(again, rec, sizeof again);
    // The copy comes in with word 13 already set by the first call and still gets a handle of its
    // own.
    Word second = S->HostInitBitmap(again, nullptr);
    EXPECT_NE(second, handle);
    // The test owns the pixels, and they are freed after the GDI bitmaps that lie over them.
    gdi::deleteObject(again[13]);
    gdi::deleteObject(rec[13]);
    std::free(pixels);

    // Records it cannot take answer 0 and get no GDI bitmap.
    struct Bad {
        int word;
        Word value;
    } bads[] = {{2, 0}, {3, 0}, {4, 16}, {6, 11}, {11, 0}, {2, 70000}};
    // Each row spoils one word of a record that is otherwise good: 4 by 2 pixels, 24 bits, 3 bytes
    // a pixel, stride 12. A stride of 11, for example, is too short for a row of 4 * 3 = 12 bytes.
    for (const Bad& b : bads) {
        Word r[14] = {0, 0, 4, 2, 24, 3, 12, 0, 0, 0, 0, 0, 0, 0};
        std::uint8_t buffer[24];
        r[11] = reinterpret_cast<Word>(buffer);
        // Comes after word 11 is filled in, because one of the rows sets that very word to 0.
        r[b.word] = b.value;
        EXPECT_EQ(S->HostInitBitmap(r, nullptr), 0u) << b.word;
        EXPECT_EQ(r[13], 0u) << b.word;
    }
    EXPECT_EQ(S->HostInitBitmap(nullptr, nullptr), 0u);
    // The refusals are told by the answer 0 alone and record no fault.
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(HostObjects, DestroyingABitmapReleasesItsBuffers) {
    Word b = m.newBitmap8(8, 8);
    Word* w = record(b);
    // Copied out first, since deleting the object clears word 13 in the record.
    const Word gdiBitmap = w[13];
    const Word handle = w[10];
    EXPECT_EQ(S->HostDeleteObjectByHandle(&m, m.typeId("OBJTYPBITMAP"), handle), 0);
    EXPECT_EQ(w[11], 0u);
    EXPECT_EQ(w[12], 0u);
    EXPECT_EQ(w[13], 0u);
    EXPECT_EQ(w[10], handle);  // the rest of the record stays readable
    gdi::BitmapInfo gi;
    EXPECT_FALSE(gdi::getBitmapInfo(gdiBitmap, &gi));
    EXPECT_FALSE(m.objectExists(m.typeId("OBJTYPBITMAP"), handle));
    tark::HostBitmapInfo info;
    // The call still succeeds for a destroyed bitmap, so a caller has to check pixels for null
    // before using them.
    ASSERT_TRUE(m.bitmapInfo(b, &info));
    EXPECT_EQ(info.pixels, nullptr);
    std::string error;
    EXPECT_FALSE(m.savePng(b, ::testing::TempDir() + "gone.png", &error));
    EXPECT_EQ(error, "the bitmap was destroyed");
}

TEST_F(HostObjects, WindowObjectsOwnTheirWindow) {
    Word w = m.newWindow(30, 20);
    ASSERT_TRUE(tark::IsRef(w));
    BlockHandle t = HandleOf(w);
    EXPECT_EQ(m.fetch(t, 0), tark::IntValue(1));
    EXPECT_EQ(m.fetch(t, 3), NIL_VALUE);
    Word* r = record(w);
    ASSERT_EQ(m.blockSize(HandleOf(m.fetch(t, 2))), 12);
    // Word 5 is the window handle, which cannot be known beforehand. It is taken from the record
    // here and compared with windowHandle() further down.
    const Word expected[12] = {0, 0, 30, 20, 0x140, r[5], 30, 20, 30, 20, 0, 0};
    for (int i = 0; i < 12; i++) EXPECT_EQ(r[i], expected[i]) << i;
    win::Hwnd h = m.windowHandle(w);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(h, r[5]);
    EXPECT_TRUE(win::isWindowVisible(h));
    win::Rect rc{};
    win::getClientRect(h, &rc);
    EXPECT_EQ(rc.right, 30);
    EXPECT_EQ(rc.bottom, 20);
    // A window object is looked up by the window handle itself.
    EXPECT_EQ(m.objectValue(m.typeId("OBJTYPWINDOW"), h), w);

    EXPECT_EQ(S->HostDeleteObjectByHandle(&m, m.typeId("OBJTYPWINDOW"), h), 0);
    EXPECT_FALSE(win::isWindow(h));
    // Once the window is gone the lookup answers 0, not the old handle.
    EXPECT_EQ(m.windowHandle(w), 0u);
    EXPECT_EQ(m.newWindow(-1, 5), NIL_VALUE);
}

TEST_F(HostObjects, SavedWindowsShowTheirShownChildren) {
    Word w = m.newWindow(8, 6);
    win::Hwnd h = m.windowHandle(w);
    win::fillClientPixels(h, 0x0000FF);  // red, as 0x00BBGGRR
    win::Hwnd child =
        win::createWindow(0, "GenericClass", "c", win::STYLE_CHILD | win::STYLE_VISIBLE, 2, 1, 3, 2,
                          h, 0, 0, nullptr);
    win::fillClientPixels(child, 0x00FF00);
    // Created without the visible style and as large as the window, so it would turn the whole
    // picture blue if it were drawn.
    win::Hwnd hidden =
        win::createWindow(0, "GenericClass", "c", win::STYLE_CHILD, 0, 0, 8, 6, h, 0, 0, nullptr);
    win::fillClientPixels(hidden, 0xFF0000);
    const std::string path = ::testing::TempDir() + "host_window.png";
    std::string error;
    ASSERT_TRUE(m.savePng(w, path, &error)) << error;
    int pw = 0, ph = 0;
    std::vector<std::uint8_t> px = image_files::readPng(path, &pw, &ph);
    ASSERT_EQ(pw, 8);
    ASSERT_EQ(ph, 6);
    // Packs a pixel as 0xRRGGBB, the reverse of the order used for filling: red goes in as
    // 0x0000FF and is read here as 0xFF0000.
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * pw + x) * 3];
        return p[0] << 16 | p[1] << 8 | p[2];
    };
    EXPECT_EQ(at(0, 0), 0xFF0000);  // the window, red; the hidden child is not drawn
    EXPECT_EQ(at(2, 1), 0x00FF00);  // the shown child at (2, 1)
    // The child is 3 by 2 pixels at (2, 1), so (4, 2) is its last pixel, while (5, 2) and (2, 3)
    // lie just outside it.
    EXPECT_EQ(at(4, 2), 0x00FF00);
    EXPECT_EQ(at(5, 2), 0xFF0000);
    EXPECT_EQ(at(2, 3), 0xFF0000);
    std::remove(path.c_str());
    EXPECT_FALSE(m.savePng(tark::IntValue(3), path, &error));
    EXPECT_EQ(error, "not a bitmap or window object");
    // A good bitmap fails too when the file cannot be created.
    EXPECT_FALSE(m.savePng(m.newBitmap(2, 2), "/nonexistent-dir/x.png", &error));
}

TEST_F(HostObjects, FontObjectsHoldTheFontHandleInWordThree) {
    Word f = m.newFont(0);
    ASSERT_TRUE(tark::IsRef(f));
    EXPECT_EQ(m.blockSize(HandleOf(f)), 4);
    EXPECT_EQ(m.fetch(HandleOf(f), 3), NIL_VALUE);
    EXPECT_EQ(record(f)[3], 0u);
    // A font counts as an object of its type even when its font handle is 0.
    EXPECT_EQ(m.objectCount(m.typeId("OBJTYPFONT")), 1);
}

TEST_F(HostObjects, ObjectsSurviveCollectionsAndGoWithTheMachine) {
    m.setStress(true);
    Word b = m.newBitmap(3, 3);
    Word w = m.newWindow(3, 3);
    // The test pins neither object, so the machine itself has to keep them, along with the record
    // that the bitmap's tuple refers to.
    m.collect();
    EXPECT_TRUE(m.isLive(HandleOf(b)));
    EXPECT_TRUE(m.isLive(HandleOf(m.fetch(HandleOf(b), 2))));
    EXPECT_TRUE(m.isLive(HandleOf(w)));
    m.setStress(false);
}

}  // namespace
}  // namespace tark_test
