/*
 * Exercises the drawing layer through its public calls: block copies between memory bitmaps and
 * windows, colour tables, and the rules for selecting, releasing and deleting handles. The copy
 * tests spell pixels as letters: they build a source and a dotted destination, run bitBlt and
 * compare the letters read back. Window tests take a context from getDC and read the result with
 * clientPixel instead. A bitmap must be out of every context before deleteObject accepts it, so
 * the order of clean-up matters.
 */
#include "win32/gdi.h"

#include <climits>
#include <cstring>
#include <memory>

#include "support/dib_canvas_support.h"
#include "window_support.h"

using namespace wintest;
using gdi::Hdc;
using win::Hwnd;

namespace {

using Picture = gditest::Canvas;

using Rows = std::vector<std::string>;

struct BlitCase {
    int x, y, w, h, sx, sy;
    Rows expected;
};

TEST(BitBlt, ClipsToBothSides) {
    const Rows source = {"abcd", "efgh", "ijkl"};
    // With x = -1 and w = 3, source columns a, b and c aim at -1, 0 and 1, so the row reads "bc.":
    // clipping the left edge must move the source start too. From source (-1, -1) it works the
    // other way, and source (0, 0) lands on (1, 1). In the last two rows, simply adding position
    // and size would overflow int.
    const BlitCase cases[] = {
        {0, 0, 4, 3, 0, 0, {"abc", "efg", "ijk"}},
        {-1, 0, 3, 2, 0, 0, {"bc.", "fg.", "..."}},
        {1, 1, 5, 5, 0, 0, {"...", ".ab", ".ef"}},
        {0, 0, 2, 2, -1, -1, {"...", ".a.", "..."}},
        {0, 0, 3, 3, 2, 1, {"gh.", "kl.", "..."}},
        {0, 0, INT_MAX, INT_MAX, 0, 0, {"abc", "efg", "ijk"}},
        {2, 2, 1, 1, 3, 2, {"...", "...", "..l"}},
        {3, 0, 1, 1, 0, 0, {"...", "...", "..."}},
        {0, 3, 1, 1, 0, 0, {"...", "...", "..."}},
        {0, 0, 3, 3, 4, 0, {"...", "...", "..."}},
        {0, 0, 3, 3, 0, -3, {"...", "...", "..."}},
        {-5, 0, 3, 3, 0, 0, {"...", "...", "..."}},
        {0, 0, 0, 3, 0, 0, {"...", "...", "..."}},
        {0, 0, -2, -2, 0, 0, {"...", "...", "..."}},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, {"...", "...", "..."}},
        {INT_MAX, 0, INT_MAX, 1, INT_MIN, 0, {"...", "...", "..."}},
    };
    for (const BlitCase& c : cases) {
        Picture src(source), dst({"...", "...", "..."});
        // An empty intersection and a zero or negative size count as success, so only the pixels
        // show that nothing was drawn.
        EXPECT_TRUE(gdi::bitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, gdi::ROP_SRCCOPY));
        EXPECT_EQ(dst.chars(), c.expected)
            << c.x << " " << c.y << " " << c.w << " " << c.h << " " << c.sx << " " << c.sy;
        EXPECT_TRUE(dst.paddingIntact());
        EXPECT_EQ(src.chars(), source);
    }
}

TEST(BitBlt, OverlappingCopiesWithinOneBitmapActLikeMemmove) {
    // A plain left-to-right copy of "abcde" one cell to the right would read cells it had just
    // written and smear the row into "aaaaa". The second case needs the opposite direction, and
    // the third also clips w = 5 to the three columns left.
    const BlitCase cases[] = {
        {1, 0, 4, 1, 0, 0, {"aabcd"}},
        {0, 0, 4, 1, 1, 0, {"bcdee"}},
        {2, 0, 5, 1, 0, 0, {"ababc"}},
    };
    for (const BlitCase& c : cases) {
        Picture p({"abcde"});
        EXPECT_TRUE(gdi::bitBlt(p.dc, c.x, c.y, c.w, c.h, p.dc, c.sx, c.sy, gdi::ROP_SRCCOPY));
        EXPECT_EQ(p.chars(), c.expected);
    }
    // The same hazard between rows: row 0 goes to row 1 while row 1 is still the source for row 2,
    // so the bottom row has to move first. The second copy goes up and needs the top row first.
    Picture q({"abc", "def", "ghi"});
    EXPECT_TRUE(gdi::bitBlt(q.dc, 1, 1, 2, 2, q.dc, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_EQ(q.chars(), (Rows{"abc", "dab", "gde"}));
    EXPECT_TRUE(gdi::bitBlt(q.dc, 0, 0, 2, 2, q.dc, 1, 1, gdi::ROP_SRCCOPY));
    EXPECT_EQ(q.chars(), (Rows{"abc", "deb", "gde"}));
}

TEST(BitBlt, OnlySourceCopyIsDone) {
    Picture src({"ab"}), dst({".."});
    EXPECT_FALSE(gdi::bitBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 0x00EE0086));  // an OR
    EXPECT_FALSE(gdi::bitBlt(dst.dc, 0, 0, 2, 1, 0, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_EQ(dst.chars(), Rows{".."});
}

TEST(DibBitmaps, LieOverTheCallersMemory) {
    Picture src({"ab", "cd"}), dst({"..", ".."});
    // Overwrites the three bytes of pixel (1, 1), one stride down and 3 bytes across. The copy
    // then reads 'z' with no call in between, so the bitmap keeps no pixels of its own.
    src.memory[src.stride + 3] = src.memory[src.stride + 4] = src.memory[src.stride + 5] = 'z';
    ASSERT_TRUE(gdi::bitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_EQ(dst.chars(), (Rows{"ab", "cz"}));
    gdi::BitmapInfo info;
    ASSERT_TRUE(gdi::getBitmapInfo(src.bitmap, &info));
    EXPECT_EQ(info.pixels, src.memory.data());
    EXPECT_EQ(info.stride, src.stride);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitsPerPixel, 24);
}

TEST(DibBitmaps, BadDescriptionsAreRefused) {
    std::uint8_t mem[64];
    // Sizes must be positive, a row of 4 pixels needs a stride of at least 12 at 24 bits or 4 at 8
    // bits, and depths 32 and 16 are refused. The last two entries have products beyond 32 bits: 3
    // bytes times the width, and the stride times the height.
    const gdi::DibDescription bad[] = {
        {0, 4, 24, 12},
        {4, 0, 24, 12},
        {-1, 4, 24, 12},
        {4, 4, 24, 11},
        {4, 4, 32, 16},
        {4, 4, 16, 8},
        {4, 4, 8, 3},
        {0x7FFFFFFF, 1, 24, 0x7FFFFFFF},
        {4, 0x7FFFFFFF, 8, 0x7FFFFFFF},
    };
    for (const auto& d : bad)
        EXPECT_EQ(gdi::createDibBitmap(d, mem), 0u) << d.width << " " << d.bitsPerPixel;
    EXPECT_EQ(gdi::createDibBitmap({4, 4, 24, 12}, nullptr), 0u);
}

// 8-bit bitmaps with a colour table.
struct Indexed : gditest::Canvas {
    // Callers pass ramp() as a temporary that dies after construction, so later reads rely on the
    // entries having been copied by then.
    Indexed(int w, int h, const std::vector<gdi::ColorEntry>& colours)
        : gditest::Canvas(w, h, 8, colours.data()) {}
};

// Gives each index its own colour, with channels that run differently, so a swapped channel or
// shifted index shows: entry 10 is blue 10, green 245, red 5. The 99 in the reserved byte proves
// that it reads back as 0.
std::vector<gdi::ColorEntry> ramp() {
    std::vector<gdi::ColorEntry> t(256);
    for (int i = 0; i < 256; ++i)
        t[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                static_cast<std::uint8_t>(i / 2), 99};
    return t;
}

TEST(ColourTables, AreReadFromTheSelectedBitmap) {
    Indexed eight(4, 2, ramp());
    gdi::ColorEntry out[256];
    std::memset(out, 0xAB, sizeof(out));
    ASSERT_EQ(gdi::getDIBColorTable(eight.dc, 0, 256, out), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(out[i].blue, i);
        EXPECT_EQ(out[i].green, 255 - i);
        EXPECT_EQ(out[i].red, i / 2);
        EXPECT_EQ(out[i].reserved, 0);  // the table is kept as {B,G,R,0}
    }
    // The count is cut at the end of the table: from 250 only 256 - 250 = 6 entries remain, and
    // they are written from out[0].
    EXPECT_EQ(gdi::getDIBColorTable(eight.dc, 250, 100, out), 6u);
    EXPECT_EQ(out[0].blue, 250);
    EXPECT_EQ(gdi::getDIBColorTable(eight.dc, 256, 1, out), 0u);
    EXPECT_EQ(gdi::getDIBColorTable(eight.dc, 0, 256, nullptr), 0u);

    Picture rgb({"ab"});
    EXPECT_EQ(gdi::getDIBColorTable(rgb.dc, 0, 256, out), 0u);
    // A live context with no indexed bitmap selected gives the same 0 as the deleted, null and nil
    // handles after it.
    Hdc empty = gdi::createCompatibleDC(0);
    EXPECT_EQ(gdi::getDIBColorTable(empty, 0, 256, out), 0u);
    gdi::deleteDC(empty);
    EXPECT_EQ(gdi::getDIBColorTable(empty, 0, 256, out), 0u);
    EXPECT_EQ(gdi::getDIBColorTable(0, 0, 256, out), 0u);
    EXPECT_EQ(gdi::getDIBColorTable(0xFFFFFFFFu, 0, 256, out), 0u);

    // A null table gives the grey ramp.
    std::uint8_t mem[4];
    gdi::Hbitmap grey = gdi::createDibBitmap({4, 1, 8, 4, nullptr}, mem);
    Hdc dc = gdi::createCompatibleDC(0);
    gdi::Hgdiobj old = gdi::selectObject(dc, grey);
    ASSERT_EQ(gdi::getDIBColorTable(dc, 0, 256, out), 256u);
    EXPECT_EQ(out[77].blue, 77);
    EXPECT_EQ(out[77].green, 77);
    EXPECT_EQ(out[77].red, 77);
    // The old bitmap goes back first, so that grey is no longer selected when it is deleted.
    gdi::selectObject(dc, old);
    gdi::deleteDC(dc);
    gdi::deleteObject(grey);
}

TEST(ColourTables, ConvertBetweenDepths) {
    Indexed src(3, 1, ramp());
    // These are indices: 10, 200 and 0 stand for ramp entries (10, 245, 5), (200, 55, 100) and (0,
    // 255, 0), in the blue, green, red order of a 24-bit row.
    src.memory[0] = 10;
    src.memory[1] = 200;
    src.memory[2] = 0;
    Picture rgb({"..."});
    ASSERT_TRUE(gdi::bitBlt(rgb.dc, 0, 0, 3, 1, src.dc, 0, 0, gdi::ROP_SRCCOPY));
    const std::uint8_t expected[] = {10, 245, 5, 200, 55, 100, 0, 255, 0};
    EXPECT_EQ(0, std::memcmp(rgb.memory.data(), expected, sizeof(expected)));

    // 24 to 8 takes the nearest entry.
    std::vector<gdi::ColorEntry> sparse(256, {0, 0, 0, 0});
    sparse[7] = {0, 0, 255, 0};    // red
    sparse[9] = {255, 0, 0, 0};    // blue
    sparse[12] = {10, 245, 5, 0};  // exactly the first pixel
    Indexed dst(3, 1, sparse);
    ASSERT_TRUE(gdi::bitBlt(dst.dc, 0, 0, 3, 1, rgb.dc, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_EQ(dst.memory[0], 12);
    // Squared distances from this pixel are 55*55 + 55*55 + 100*100 = 16050 to blue, 53025 to
    // black, 67050 to red and 81225 to entry 12.
    EXPECT_EQ(dst.memory[1], 9);   // (200, 55, 100) is nearest blue
    EXPECT_EQ(dst.memory[2], 12);  // (0, 255, 0) is nearest (10, 245, 5)

    // 8 to 8 with the same table copies the indices, even between equal colours.
    std::vector<gdi::ColorEntry> twins(256, {1, 2, 3, 0});
    // With 256 equal entries a nearest-colour search could not tell 5 from 250, so getting both
    // back proves that no search took place.
    Indexed a(2, 1, twins), b(2, 1, twins);
    a.memory[0] = 5;
    a.memory[1] = 250;
    ASSERT_TRUE(gdi::bitBlt(b.dc, 0, 0, 2, 1, a.dc, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_EQ(b.memory[0], 5);
    EXPECT_EQ(b.memory[1], 250);
}

class WindowDC : public WindowTest {};

TEST_F(WindowDC, DrawsIntoTheClientStoreInEveryDirection) {
    Hwnd w = child(host, 0, 0, 4, 2);
    Hdc wdc = gdi::getDC(w);
    ASSERT_NE(wdc, 0u);
    EXPECT_EQ(gdi::windowFromDC(wdc), w);
    EXPECT_FALSE(gdi::isMemoryDC(wdc));
    Picture src({"ab", "cd"});
    ASSERT_TRUE(gdi::bitBlt(wdc, 1, 0, 2, 2, src.dc, 0, 0, gdi::ROP_SRCCOPY));
    // Three equal bytes make the value independent of channel order: 'a' is 0x61 and gives
    // 0x616161.
    auto grey = [](char c) {
        return static_cast<std::int32_t>(static_cast<std::uint8_t>(c) * 0x010101);
    };
    EXPECT_EQ(win::clientPixel(w, 0, 0), 0);
    EXPECT_EQ(win::clientPixel(w, 1, 0), grey('a'));
    EXPECT_EQ(win::clientPixel(w, 2, 1), grey('d'));
    // Window to window, overlapping within one store.
    ASSERT_TRUE(gdi::bitBlt(wdc, 2, 0, 2, 2, wdc, 1, 0, gdi::ROP_SRCCOPY));
    // The rows were ".ab." and ".cd."; moving columns 1 and 2 to 2 and 3 makes them ".aab" and
    // ".ccd". Column 2 is both read and written.
    EXPECT_EQ(win::clientPixel(w, 2, 0), grey('a'));
    EXPECT_EQ(win::clientPixel(w, 3, 0), grey('b'));
    EXPECT_EQ(win::clientPixel(w, 1, 1), grey('c'));
    // Window to memory.
    Picture back({"....", "...."});
    ASSERT_TRUE(gdi::bitBlt(back.dc, 0, 0, 4, 2, wdc, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_EQ(back.chars()[0].substr(1), "aab");
    // Bitmaps go into memory contexts only.
    std::uint8_t spare[12];
    gdi::Hbitmap loose = gdi::createDibBitmap({2, 2, 24, 6}, spare);
    ASSERT_NE(loose, 0u);
    EXPECT_EQ(gdi::selectObject(wdc, loose), 0u);
    EXPECT_TRUE(gdi::deleteObject(loose));
    // Another window of another size, through its own context.
    Hwnd other = child(host, 10, 10, 3, 3);
    Hdc odc = gdi::getDC(other);
    // The offset of -1 puts source (1, 1), a 'c', on (0, 0). Pixel (2, 2) would need source (3,
    // 3), below the two rows of the first window, and keeps its 0.
    ASSERT_TRUE(gdi::bitBlt(odc, -1, -1, 4, 4, wdc, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_EQ(win::clientPixel(other, 0, 0), grey('c'));
    EXPECT_EQ(win::clientPixel(other, 2, 2), 0);
    EXPECT_TRUE(gdi::releaseDC(other, odc));
    EXPECT_TRUE(gdi::releaseDC(w, wdc));
}

TEST_F(WindowDC, ReleaseFailsForAnotherWindowsContext) {
    Hwnd a = child(host, 0, 0, 2, 2);
    Hwnd b = child(host, 0, 0, 2, 2);
    Hdc da = gdi::getDC(a);
    Hdc mem = gdi::createCompatibleDC(da);
    ASSERT_NE(mem, 0u);
    // Window and context must belong together. A refused release leaves da usable, as the matching
    // release below shows.
    EXPECT_FALSE(gdi::releaseDC(b, da));
    EXPECT_FALSE(gdi::releaseDC(a, mem));
    EXPECT_FALSE(gdi::deleteDC(da));  // a window context is released, not deleted
    EXPECT_TRUE(gdi::releaseDC(a, da));
    EXPECT_FALSE(gdi::releaseDC(a, da));
    EXPECT_TRUE(gdi::deleteDC(mem));
    EXPECT_FALSE(gdi::deleteDC(mem));
    EXPECT_EQ(gdi::getDC(0), 0u);
    EXPECT_EQ(gdi::createCompatibleDC(da), 0u);  // stale reference
}

TEST_F(WindowDC, ContextsGoWithTheirWindow) {
    Hwnd a = child(host, 0, 0, 2, 2);
    Hdc da = gdi::getDC(a);
    Picture src({"ab"});
    // Destroying the window ends da without a releaseDC, so it then fails as either end of a copy.
    win::destroyWindow(a);
    EXPECT_EQ(gdi::windowFromDC(da), 0u);
    EXPECT_FALSE(gdi::bitBlt(da, 0, 0, 1, 1, src.dc, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_FALSE(gdi::bitBlt(src.dc, 0, 0, 1, 1, da, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_FALSE(gdi::releaseDC(a, da));
}

TEST_F(WindowDC, ZeroSizedWindowsDrawNothing) {
    Hwnd a = child(host, 0, 0, 0, 0);
    Hdc da = gdi::getDC(a);
    Picture src({"ab"});
    EXPECT_TRUE(gdi::bitBlt(da, 0, 0, 2, 1, src.dc, 0, 0, gdi::ROP_SRCCOPY));
    win::moveWindow(a, 0, 0, 2, 1, true);  // the context follows the resize
    EXPECT_TRUE(gdi::bitBlt(da, 0, 0, 2, 1, src.dc, 0, 0, gdi::ROP_SRCCOPY));
    EXPECT_EQ(win::clientPixel(a, 1, 0), 'b' * 0x010101);
    gdi::releaseDC(a, da);
}

TEST(SelectObject, AnswersThePreviousObject) {
    std::uint8_t m1[12], m2[12];
    gdi::Hbitmap b1 = gdi::createDibBitmap({2, 2, 24, 6}, m1);
    gdi::Hbitmap b2 = gdi::createDibBitmap({2, 2, 24, 6}, m2);
    Hdc dc = gdi::createCompatibleDC(0);
    Hdc other = gdi::createCompatibleDC(dc);
    // Fresh contexts share one stock bitmap, since other answers the same handle below. It is
    // exempt from the one-context rule that keeps b2 from being selected twice.
    gdi::Hgdiobj stockBitmap = gdi::getCurrentObject(dc, win::HandleKind::Bitmap);
    ASSERT_NE(stockBitmap, 0u);
    EXPECT_EQ(gdi::selectObject(dc, b1), stockBitmap);
    EXPECT_EQ(gdi::selectObject(dc, b2), b1);
    EXPECT_EQ(gdi::selectObject(other, b2), 0u);  // one context at a time
    EXPECT_EQ(gdi::selectObject(other, b1), stockBitmap);
    // b1 now sits in other, and deletion is refused until the stock bitmap takes its place.
    EXPECT_FALSE(gdi::deleteObject(b1));  // still selected
    EXPECT_EQ(gdi::selectObject(other, stockBitmap), b1);
    EXPECT_TRUE(gdi::deleteObject(b1));
    EXPECT_EQ(gdi::selectObject(other, b1), 0u);  // stale

    gdi::Hpen pen = gdi::createPen(gdi::PEN_SOLID, 1, 0x0000FF);
    gdi::Hbrush brush = gdi::createSolidBrush(0x00FF00);
    gdi::Hgdiobj oldPen = gdi::selectObject(dc, pen);
    EXPECT_EQ(oldPen, gdi::getStockObject(gdi::STOCK_BLACK_PEN));
    EXPECT_EQ(gdi::selectObject(dc, gdi::getStockObject(gdi::STOCK_NULL_PEN)), pen);
    gdi::Hgdiobj oldBrush = gdi::selectObject(dc, brush);
    EXPECT_EQ(oldBrush, gdi::getStockObject(gdi::STOCK_WHITE_BRUSH));
    EXPECT_FALSE(gdi::deleteObject(brush));
    EXPECT_EQ(gdi::selectObject(dc, gdi::getStockObject(gdi::STOCK_NULL_BRUSH)), brush);
    EXPECT_TRUE(gdi::deleteObject(brush));
    EXPECT_TRUE(gdi::deleteObject(pen));
    EXPECT_TRUE(gdi::deleteObject(gdi::getStockObject(gdi::STOCK_NULL_PEN)));  // stock objects stay
    EXPECT_NE(gdi::selectObject(dc, gdi::getStockObject(gdi::STOCK_NULL_PEN)), 0u);
    EXPECT_EQ(gdi::getStockObject(1), 0u);
    EXPECT_EQ(gdi::getStockObject(-1), 0u);
    EXPECT_EQ(gdi::getStockObject(9), 0u);

    EXPECT_EQ(gdi::selectObject(dc, dc), 0u);  // not an object
    EXPECT_EQ(gdi::selectObject(dc, 0), 0u);
    // Takes b2 out of dc, so no context holds it when it is deleted at the end.
    EXPECT_EQ(gdi::selectObject(dc, stockBitmap), b2);
    EXPECT_TRUE(gdi::deleteDC(dc));
    EXPECT_TRUE(gdi::deleteDC(other));
    EXPECT_TRUE(gdi::deleteObject(b2));  // freed with its context
}

}  // namespace
