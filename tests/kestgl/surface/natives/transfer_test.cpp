// Fills and copies read back from the OpenGL buffer of surfaces and from
// host bitmaps, in both modes.
#include <GL/gl.h>

#include <cstdio>
#include <functional>

#include "kestgl/surface/surface_support.h"
#include "support/forged_bitmap_support.h"
#include "support/image_files_support.h"
#include "support/refusal_support.h"

namespace surfaces_test {
namespace {

// Surfaces here are drawn through OpenGL and read back with glRgb. The two sides order colours
// differently: _FILLsurface takes blue << 16 | green << 8 | red, while glRgb gives red << 16 |
// green << 8 | blue, so a fill with 0x804020 reads back as 0x204080.
class HardwareTransfers : public SurfaceTest {
protected:
    void fill(const tark::Root& s, int colour) {
        call("_FILLsurface", {Val::word(s.word()), colour});
    }
};

TEST_F(HardwareTransfers, FillClearsTheBackBufferInRedGreenBlueOrder) {
    tark::Root s = surface(6, 4);
    EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(s.word()), 0x0000FF}), s.word());
    EXPECT_EQ(glRgb(windowOf(s), 0, 0), 0xFF0000u);  // pure red
    // The last pixel of the 6 x 4 surface, to show that the clear reaches the far corner too.
    EXPECT_EQ(glRgb(windowOf(s), 5, 3), 0xFF0000u);
    fill(s, 0x804020);
    EXPECT_EQ(glRgb(windowOf(s), 2, 2), 0x204080u);
    GLint drawBuffer = 0;
    // The query goes to the context current on this thread, so it has to follow calls that leave
    // the surface's context current.
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_BACK);
    EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(s.word()), Val()}), s.word());  // nothing done
    EXPECT_EQ(glRgb(windowOf(s), 2, 2), 0x204080u);
}

TEST_F(HardwareTransfers, BitmapToSurfacePlacesRowsTopFirstAndSkipsTheKey) {
    tark::Root s = surface(20, 10);
    fill(s, 0);
    tark::Root b = patternBitmap(8, 6);
    EXPECT_EQ(copy("_Bitmap2Surface", s, 3, 2, b, 1, 1, 4, 3), s.word());
    win::Hwnd w = windowOf(s);
    for (int y = 0; y < 10; y++) {
        for (int x = 0; x < 20; x++) {
            bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            // Destination (3, 2) takes source (1, 1), so a pixel inside shows pattern(x - 3 + 1, y
            // - 2 + 1). All the others must keep the black of the fill.
            EXPECT_EQ(glRgb(w, x, y), inside ? pattern(x - 2, y - 1) : 0u) << x << "," << y;
        }
    }
    // Green goes underneath so that a skipped pixel can be told from one painted with the key
    // colour.
    fill(s, 0x00FF00);
    setBitmapRgb(b, 2, 2, 0x123456);
    copy("_Bitmap2Surface", s, 0, 0, b, 0, 0, 8, 6, bitmapKey(0x123456));
    EXPECT_EQ(glRgb(w, 2, 2), 0x00FF00u);  // the key pixel left the surface as it was
    EXPECT_EQ(glRgb(w, 1, 2), pattern(1, 2));
    EXPECT_EQ(glRgb(w, 3, 2), pattern(3, 2));
    // -1 is no key: every pixel is copied.
    copy("_Bitmap2Surface", s, 0, 0, b, 0, 0, 8, 6, -1);
    EXPECT_EQ(glRgb(w, 2, 2), 0x123456u);
}

TEST_F(HardwareTransfers, BitmapToSurfaceNeverDrawsTheLastRowButSurfaceToSurfaceDoes) {
    tark::Root s = surface(20, 10);
    fill(s, 0);
    tark::Root white = bitmap(20, 10);
    fillBitmapRgb(white, 0xFFFFFF);
    // The rectangle covers the whole surface, yet row 8 turns white and row 9 stays black. Tests
    // that fill a surface from a bitmap of equal height have to count on that bottom row keeping
    // its old colour.
    copy("_Bitmap2Surface", s, 0, 0, white, 0, 0, 20, 10);
    EXPECT_EQ(glRgb(windowOf(s), 10, 8), 0xFFFFFFu);
    EXPECT_EQ(glRgb(windowOf(s), 10, 9), 0u);

    tark::Root t = surface(20, 10);
    fill(t, 0x0000FF);
    // The same full rectangle, this time from a surface: row 9 is now painted as well.
    EXPECT_EQ(copy("_Surface2Surface", s, 0, 0, t, 0, 0, 20, 10), s.word());
    EXPECT_EQ(glRgb(windowOf(s), 10, 9), 0xFF0000u);
    EXPECT_EQ(glRgb(windowOf(s), 0, 0), 0xFF0000u);
}

TEST_F(HardwareTransfers, NegativeDestinationMovesTheSourceStartLeft) {
    tark::Root s = surface(20, 4);
    fill(s, 0);
    tark::Root b = patternBitmap(30, 4);
    // Source x 2 - 10 = -8: the width loses 8 and the copy starts at column 0.
    copy("_Bitmap2Surface", s, -10, 0, b, 2, 0, 15, 1);
    // The width of 15 less 8 leaves columns 0 to 6, and column 7 stays black. Software mode
    // differs: there a negative destination skips source columns instead of moving the source
    // start to the left.
    for (int x = 0; x < 7; x++) EXPECT_EQ(glRgb(windowOf(s), x, 0), pattern(x, 0)) << x;
    EXPECT_EQ(glRgb(windowOf(s), 7, 0), 0u);
}

TEST_F(HardwareTransfers, HugeRectanglesAreClippedWithoutOverflow) {
    // Sizes and starts whose sums pass 32 bits: each copy is cut to what
    // both sides hold, from where it starts.
    constexpr int kHuge = 0x3FFFFFFF;
    tark::Root s = surface(12, 8);
    tark::Root b = patternBitmap(6, 5);
    fill(s, 0);
    EXPECT_EQ(copy("_Bitmap2Surface", s, 2, 1, b, 0, 0, kHuge, kHuge), s.word());
    EXPECT_EQ(glRgb(windowOf(s), 2, 1), pattern(0, 0));
    // The 6 x 5 bitmap placed at (2, 1) ends at column 2 + 5 = 7 and row 1 + 4 = 5; the next
    // column must be untouched.
    EXPECT_EQ(glRgb(windowOf(s), 7, 5), pattern(5, 4));
    EXPECT_EQ(glRgb(windowOf(s), 8, 1), 0u);
    // Moving the destination to 0 pulls the source start to -kHuge, which uses up the whole width
    // of kHuge.
    EXPECT_EQ(copy("_Bitmap2Surface", s, -kHuge, 0, b, 0, 0, kHuge, kHuge), s.word());
    EXPECT_EQ(glRgb(windowOf(s), 0, 0), 0u);  // nothing left to draw

    tark::Root out = bitmap(4, 3);
    fillBitmapRgb(out, 0x010101);
    // Starting at column 1 leaves 3 of the 4 columns of out, and its height allows 3 rows.
    EXPECT_EQ(copy("_Surface2Bitmap", out, 1, 0, s, 0, 0, kHuge, kHuge), out.word());
    // The window's three bottom rows and left columns, the top row first.
    EXPECT_EQ(bitmapRgb(out, 0, 0), 0x010101u);
    // Row 0 of out is surface row 5, which holds row 4 of the pattern, and column 3 of out is
    // surface column 2, where the pattern begins. Row 2 of out is surface row 7, below the
    // pattern, hence the black.
    EXPECT_EQ(bitmapRgb(out, 3, 0), pattern(0, 4));
    EXPECT_EQ(bitmapRgb(out, 3, 2), 0u);

    tark::Root t = surface(12, 8);
    fill(t, 0x00FF00);
    // From (2, 1) the source still has 12 - 2 = 10 columns and 8 - 1 = 7 rows, so the last pixel
    // written is (9, 6). It turns from green to the black of the source's corner.
    EXPECT_EQ(copy("_Surface2Surface", t, 0, 0, s, 2, 1, kHuge, kHuge), t.word());
    EXPECT_EQ(glRgb(windowOf(t), 0, 0), pattern(0, 0));
    EXPECT_EQ(glRgb(windowOf(t), 9, 6), 0u);
    // A start beyond the destination's edges leaves nothing to copy, yet the destination is still
    // the answer.
    EXPECT_EQ(copy("_Surface2Surface", t, kHuge, kHuge, s, 0, 0, kHuge, kHuge), t.word());
    EXPECT_EQ(glRgb(windowOf(t), 11, 7), 0x00FF00u);
}

TEST_F(HardwareTransfers, SurfaceToBitmapReadsFromTheBottomEdge) {
    tark::Root s = surface(20, 10);
    fill(s, 0x0000FF);
    tark::Root b = patternBitmap(20, 10);
    copy("_Bitmap2Surface", s, 0, 0, b, 0, 0, 20, 10);  // rows 0 to 8
    tark::Root out = bitmap(6, 5);
    fillBitmapRgb(out, 0x010101);
    // Source y 1 is one row above the window's bottom: the rows read are
    // the surface's rows 6 to 8 counted from the top.
    EXPECT_EQ(copy("_Surface2Bitmap", out, 1, 1, s, 2, 1, 4, 3), out.word());
    for (int y = 0; y < 5; y++) {
        for (int x = 0; x < 6; x++) {
            bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
            // Source x 2 lands on column 1, hence x + 1; surface row 6 lands on row 1, hence y +
            // 5. The one-pixel frame around the 4 x 3 area keeps its grey.
            EXPECT_EQ(bitmapRgb(out, x, y), inside ? pattern(x + 1, y + 5) : 0x010101u)
                << x << "," << y;
        }
    }
    // The bottom row of the window is its fill colour; a key equal to that
    // colour, packed blue << 16 | green << 8 | red, leaves those pixels.
    fillBitmapRgb(out, 0x010101);
    copy("_Surface2Bitmap", out, 0, 0, s, 0, 0, 6, 2, bitmapKey(0xFF0000));
    // Two rows from the bottom edge are surface rows 8 and 9. Row 8 comes out first with its
    // pattern, and row 9, still red from the fill, matches the key and is skipped.
    EXPECT_EQ(bitmapRgb(out, 0, 0), pattern(0, 8));
    EXPECT_EQ(bitmapRgb(out, 0, 1), 0x010101u);
    copy("_Surface2Bitmap", out, 0, 0, s, 0, 0, 6, 2, -1);
    EXPECT_EQ(bitmapRgb(out, 0, 1), 0xFF0000u);
}

TEST_F(HardwareTransfers, SurfaceToSurfaceCountsSourceYFromTheTopAndTakesTheKeyAsRgb) {
    tark::Root a = surface(16, 12);
    fill(a, 0x0000FF);  // red
    tark::Root p = patternBitmap(16, 12);
    // The patch sits at the same place in both, so surface pixel (x, y) shows pattern(x, y) for
    // columns 4 to 7 and rows 3 to 6, with red all around it.
    copy("_Bitmap2Surface", a, 4, 3, p, 4, 3, 4, 4);  // a patch of pattern
    tark::Root b = surface(16, 12);
    fill(b, 0xFF0000);  // blue
    copy("_Surface2Surface", b, 1, 2, a, 4, 3, 6, 2);
    for (int x = 0; x < 6; x++) {
        // The source spans columns 4 to 9. Its first four hold the pattern and its last two the
        // red around the patch, which is copied like any other colour.
        EXPECT_EQ(glRgb(windowOf(b), 1 + x, 2), x < 4 ? pattern(4 + x, 3) : 0xFF0000u) << x;
        EXPECT_EQ(glRgb(windowOf(b), 1 + x, 3), x < 4 ? pattern(4 + x, 4) : 0xFF0000u) << x;
    }
    // One pixel left of the copied area, and in the next line one row below it: both keep the blue
    // of the fill.
    EXPECT_EQ(glRgb(windowOf(b), 0, 2), 0x0000FFu);
    EXPECT_EQ(glRgb(windowOf(b), 1, 4), 0x0000FFu);

    fill(b, 0xFF0000);
    // The key is written in the order glRgb reports, not in the order _FILLsurface takes: as a
    // fill colour the same number 0xFF0000 is blue.
    copy("_Surface2Surface", b, 0, 0, a, 0, 0, 16, 12, 0xFF0000);  // red as 0xRRGGBB
    EXPECT_EQ(glRgb(windowOf(b), 0, 0), 0x0000FFu);                // red skipped
    EXPECT_EQ(glRgb(windowOf(b), 5, 4), pattern(5, 4));
    // Within one surface.
    fill(a, 0x00FF00);
    copy("_Bitmap2Surface", a, 0, 0, p, 0, 0, 4, 4);
    // Source columns 0 to 3 and destination columns 2 to 5 overlap. If columns already written
    // were read again, (5, 3) would show pattern(1, 3) in place of pattern(3, 3).
    copy("_Surface2Surface", a, 2, 0, a, 0, 0, 4, 4);
    EXPECT_EQ(glRgb(windowOf(a), 2, 1), pattern(0, 1));
    EXPECT_EQ(glRgb(windowOf(a), 5, 3), pattern(3, 3));
}

TEST_F(HardwareTransfers, NilMinusOneAndWrongKindArgumentsCopyNothing) {
    tark::Root s = surface(8, 8);
    fill(s, 0x00FF00);
    tark::Root b = patternBitmap(8, 8);
    const Word sw = s.word(), bw = b.word();
    using namespace refusal_rows;
    const Val S = Val::word(sw), B = Val::word(bw);
    // The copy is left out and the first argument answers, or the call is
    // refused with nil.
    const struct {
        // A Refused entry pairs the good value for an argument with labelled bad ones. A nil or a
        // -1 where a number or a source belongs gives back the first argument, while an object of
        // the wrong kind or a text gives nil. A nil first argument fits both rules, as it is
        // itself nil.
        Row<NoPlace> row;
        Word answer;
    } rows[] = {
        {{"_Bitmap2Surface",
          {S, 0, 0, Refused{B, {{"nil bitmap", Val()}}}, Refused{0, {{"x of -1", -1}}}, 0,
           Refused{8, {{"nil width", Val()}}}, 8, -1}},
         sw},
        {{"_Bitmap2Surface",
          {Refused{S, {{"nil surface", Val()}}}, 0, 0, Refused{B, {{"a surface for a bitmap", S}}},
           0, 0, 8, Refused{8, {{"a text height", "8"}}}, -1}},
         tark::NIL_VALUE},
        {{"_Surface2Bitmap",
          {B, Refused{0, {{"x of -1", -1}}}, 0, S, 0, 0, 8, Refused{8, {{"height of -1", -1}}},
           -1}},
         bw},
        {{"_Surface2Bitmap",
          {Refused{B, {{"a surface for a bitmap", S}}}, 0, 0, S, 0, 0, 8, 8, -1}},
         tark::NIL_VALUE},
        {{"_Surface2Surface", {S, 0, Refused{0, {{"nil y", Val()}}}, S, 0, 0, 8, 8, -1}}, sw},
        {{"_Surface2Surface",
          {S, 0, 0, Refused{S, {{"a bitmap for a surface", B}}}, 0, 0, 8, 8, -1}},
         tark::NIL_VALUE},
    };
    for (const auto& [row, answer] : rows) {
        eachRefusal(row.name, row.args, [&](const std::vector<Val>& args, const std::string& what) {
            EXPECT_EQ(nativeWord(row.name, args), answer) << what;
        });
    }
    // Checked once after all rows: the surface is still green and the bitmap still holds its
    // pattern, so none of the calls copied between them at this corner.
    EXPECT_EQ(glRgb(windowOf(s), 0, 0), 0x00FF00u);
    EXPECT_EQ(bitmapRgb(b, 0, 0), pattern(0, 0));

    // The handle is taken before _DSsurface so that the window can still be asked about after the
    // surface is gone.
    win::Hwnd w = windowOf(s);
    call("_DSsurface", {Val::word(sw)});
    EXPECT_FALSE(win::isWindow(w));
}

// A surface word that names no live surface, one destroyed or a block of a
// surface's layout that is no surface object of the machine (its words those
// of a live surface), is left alone wherever it stands, and so is the
// surface it copies. A destroyed surface answers as the first argument (b =
// _Surface2Bitmap(b ...) keeps its bitmap); a forged one is no surface, and
// the answer is nil.
TEST_F(HardwareTransfers, DestroyedOrForgedSurfacesChangeNothing) {
    const struct {
        const char* name;
        bool refused;
        // Builds the bad surface from the live one. The destroyed kind ignores its argument; the
        // forged kind copies the live surface's words.
        std::function<tark::Root(const tark::Root& live)> make;
    } kinds[] = {
        {"destroyed", false,
         [&](const tark::Root&) {
             // It has the same 8 x 8 size as the live surface, so only its destruction sets it
             // apart.
             tark::Root dead = surface(8, 8);
             call("_DSsurface", {Val::word(dead.word())});
             return dead;
         }},
        {"forged", true,
         [&](const tark::Root& live) {
             const BlockHandle block = machine().alloc(ObjSurface::kWords, tark::BLOCK_RAW);
             tark::Root forged(machine(), tark::BlockRef(block));
             // Every word is copied, the window among them, so the forged block differs from the
             // live surface only in being another block. A native that trusted the words would
             // paint the live surface's window.
             for (int i = 0; i < ObjSurface::kWords; i++)
                 machine().store(block, i, machine().fetch(tark::HandleOf(live.word()), i));
             return forged;
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        tark::Root live = surface(8, 8);
        fill(live, 0x00FF00);
        tark::Root b = patternBitmap(8, 8);
        const tark::Root bad = kind.make(live);
        struct Case {
            const char* native;
            // These point at the roots of the current round of the loop, so the table is built
            // anew inside it.
            const tark::Root *first, *source;  // no source: a fill
        } cases[] = {
            {"_FILLsurface", &bad, nullptr},   {"_Bitmap2Surface", &bad, &b},
            {"_Surface2Bitmap", &b, &bad},     {"_Surface2Surface", &live, &bad},
            {"_Surface2Surface", &bad, &live}, {"_Surface2Surface", &bad, &bad},
        };
        // Making the destroyed kind runs natives of its own, so the log is emptied after that and
        // holds only what the cases add.
        machine().clearLog();
        for (const Case& c : cases) {
            const Word answered =
                c.source ? copy(c.native, *c.first, 0, 0, *c.source, 0, 0, 8, 8)
                         : nativeWord(c.native, {Val::word(c.first->word()), 0x0000FF});
            // With a destroyed source, _Surface2Surface on the live surface answers the live
            // surface; with a forged one the same call answers nil.
            EXPECT_EQ(answered, kind.refused ? tark::NIL_VALUE : c.first->word()) << c.native;
        }
        // Hardware mode leaves these cases out of the log, whereas a software copy from or to a
        // destroyed bitmap writes lines to it.
        EXPECT_TRUE(machine().log().empty());
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                EXPECT_EQ(glRgb(windowOf(live), x, y), 0x00FF00u) << x << "," << y;
                EXPECT_EQ(bitmapRgb(b, x, y), pattern(x, y)) << x << "," << y;
            }
    }
}

// Tests of _BLTsurface, which shows a surface inside a window of the machine. It makes the
// surface's own window a child of the target and does not copy pixels, so the tests look at
// parent, position, class cursor and lifetime.
class Presenting : public SurfaceTest {
protected:
    tark::Root window(int w, int h) { return tark::Root(machine(), machine().newWindow(w, h)); }
    // The source start is fixed at (0, 0); only the destination and the size vary.
    Word blt(const tark::Root& w, int x, int y, const tark::Root& s, int width, int height) {
        return nativeWord("_BLTsurface",
                          {Val::word(w.word()), x, y, Val::word(s.word()), 0, 0, width, height});
    }
    // Word 11 of a window object's record.
    void setCursorWord(const tark::Root& w, Word cursor) {
        // Two steps lead to the record: the window object's field 2 refers to it, and the cursor
        // word is stored there directly, without a native.
        BlockHandle rec = tark::HandleOf(machine().fetch(tark::HandleOf(w.word()), 2));
        machine().store(rec, 11, cursor);
    }
};

// Reads one pixel as 0xRRGGBB from tightly packed rows of three bytes each, the top row first. The
// caller keeps x below w and y below the height, as nothing is checked here. The cast makes the
// index arithmetic run in size_t.
std::uint32_t pngRgb(const std::vector<std::uint8_t>& px, int w, int x, int y) {
    const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
    return p[0] << 16 | p[1] << 8 | p[2];
}

TEST_F(Presenting, BltMovesTheSurfaceIntoTheWindowAndSavesAsPng) {
    tark::Root target = window(100, 80);
    win::Hwnd W = machine().windowHandle(target.word());
    tark::Root s = surface(20, 10);
    call("_FILLsurface", {Val::word(s.word()), 0xFF0000});  // blue
    EXPECT_EQ(blt(target, 30, 40, s, 20, 10), target.word());
    win::Hwnd sw = windowOf(s);
    EXPECT_EQ(win::getParent(sw), W);
    EXPECT_TRUE(win::isWindowVisible(sw));
    win::Rect r{};
    win::getWindowRect(sw, &r);
    // The surface's window now starts where the blit was aimed.
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(storeRgb(sw, 0, 0), 0x0000FFu);
    EXPECT_EQ(storeRgb(sw, 19, 9), 0x0000FFu);

    const std::string path = ::testing::TempDir() + "surfaces_blt.png";
    std::string error;
    ASSERT_TRUE(machine().savePng(target.word(), path, &error)) << error;
    int w = 0, h = 0;
    std::vector<std::uint8_t> px = image_files::readPng(path, &w, &h);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 80);
    // The surface covers columns 30 to 49 and rows 40 to 49 of the saved picture. The first and
    // last of these pixels are blue, and columns 29 and 50 beside them are black.
    EXPECT_EQ(pngRgb(px, w, 30, 40), 0x0000FFu);
    EXPECT_EQ(pngRgb(px, w, 49, 49), 0x0000FFu);
    EXPECT_EQ(pngRgb(px, w, 29, 40), 0u);
    EXPECT_EQ(pngRgb(px, w, 50, 45), 0u);
    std::remove(path.c_str());

    // A fullscreen surface is not presented this way; bad arguments answer nil.
    EXPECT_EQ(nativeWord("_BLTsurface", {Val(), 0, 0, Val::word(s.word()), 0, 0, 20, 10}),
              tark::NIL_VALUE);
    EXPECT_EQ(nativeWord("_BLTsurface", {Val::word(target.word()), 0, 0, Val(), 0, 0, 20, 10}),
              tark::NIL_VALUE);
    // A negative width is refused with nil here, while the software copies treat one as an empty
    // copy and answer their first argument.
    EXPECT_EQ(nativeWord("_BLTsurface",
                         {Val::word(target.word()), 0, 0, Val::word(s.word()), 0, 0, -2, 10}),
              tark::NIL_VALUE);
    // A surface is not a window of the machine, so it cannot be the target either.
    EXPECT_EQ(
        nativeWord("_BLTsurface", {Val::word(s.word()), 0, 0, Val::word(s.word()), 0, 0, 2, 2}),
        tark::NIL_VALUE);
}

TEST_F(Presenting, ClassCursorFollowsTheWindowWhileTheCursorIsOverTheSurface) {
    tark::Root target = window(100, 80);
    tark::Root s = surface(20, 10);
    win::Hwnd sw = windowOf(s);
    const std::uint32_t arrow = win::loadCursor(0, win::CURSOR_ARROW);
    ASSERT_EQ(static_cast<std::uint32_t>(win::getClassLong(sw, win::CLASS_LONG_CURSOR)), arrow);
    setCursorWord(target, 0x5550);
    win::setCursorPos(5, 5);  // over the window, not the surface
    // The surface covers (30, 40) to (49, 49), so the cursor at (5, 5) is outside it and the class
    // cursor stays the arrow.
    blt(target, 30, 40, s, 20, 10);
    EXPECT_EQ(static_cast<std::uint32_t>(win::getClassLong(sw, win::CLASS_LONG_CURSOR)), arrow);
    // Now inside that area. The blit, not the cursor's move, brings the window's cursor word over,
    // so each change in this test is followed by another blt.
    win::setCursorPos(35, 45);
    blt(target, 30, 40, s, 20, 10);
    EXPECT_EQ(static_cast<std::uint32_t>(win::getClassLong(sw, win::CLASS_LONG_CURSOR)), 0x5550u);
    setCursorWord(target, 0);  // 0 is the arrow
    blt(target, 30, 40, s, 20, 10);
    EXPECT_EQ(static_cast<std::uint32_t>(win::getClassLong(sw, win::CLASS_LONG_CURSOR)), arrow);
}

TEST_F(Presenting, DestroyingTheTargetWindowTakesTheSurfaceWithIt) {
    tark::Root target = window(50, 50);
    tark::Root s = surface(10, 10);
    // This blit ties the two together: without it the surface's window would not be a child of the
    // target and would not go down with it.
    blt(target, 0, 0, s, 10, 10);
    machine().closeChannel(machine().defaultChannel());  // destroys the window object
    EXPECT_EQ(machine().windowHandle(target.word()), 0u);
    // The surface object outlives its window, and its window word must be nil so that later
    // natives do not use a dead handle.
    EXPECT_EQ(word(s, ObjSurface::kWindow), tark::NIL_VALUE);
    EXPECT_EQ(state(), 2);
}

// In this mode a surface is a host bitmap, so the tests read and write its pixel bytes directly,
// and each of the copying natives can be given bitmaps on both sides.
class SoftwareTransfers : public SoftwareSurfaceTest {
protected:
    tark::Root bitmap8(int w, int h, const std::uint8_t* palette) {
        return tark::Root(machine(), machine().newBitmap8(w, h, palette));
    }
    // The reference points into the bitmap's own pixels, so it serves for reading and for writing
    // and holds only while the bitmap lives. It suits 8-bit bitmaps alone, where one byte is one
    // pixel.
    std::uint8_t& index(const tark::Root& b, int x, int y) {
        tark::HostBitmapInfo i = info(b);
        return i.pixels[y * i.stride + x];
    }
    static constexpr const char* kCopies[] = {"_Bitmap2Surface", "_Surface2Bitmap",
                                              "_Surface2Surface"};
};

TEST_F(SoftwareTransfers, FillWritesBlueGreenRedBytes) {
    tark::Root s = surface(5, 3);
    EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(s.word()), 0x0000FF}), s.word());
    tark::HostBitmapInfo i = info(s);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            // Rows are found by the stride and not by 3 * 5 = 15 bytes, since a row may be padded.
            // The red of 0x0000FF lands in the third byte.
            const std::uint8_t* p = i.pixels + y * i.stride + 3 * x;
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 255);
        }
    EXPECT_EQ(answer("_FILLsurface", {Val(), 0}), Val());
    tark::Root eight = bitmap8(4, 4, nullptr);
    index(eight, 1, 1) = 9;
    EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(eight.word()), 0x0000FF}), eight.word());
    EXPECT_EQ(index(eight, 1, 1), 9);  // only 24-bit bitmaps are filled
    // A destroyed surface is not an error for a fill: it comes back as the answer.
    call("_DSsurface", {Val::word(s.word())});
    EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(s.word()), 0}), s.word());
}

TEST_F(SoftwareTransfers, AllThreeNativesShareTheClippedCopy) {
    for (const char* native : kCopies) {
        SCOPED_TRACE(native);
        tark::Root src = patternBitmap(10, 8);
        tark::Root dst = bitmap(12, 6);
        fillBitmapRgb(dst, 0x111111);
        EXPECT_EQ(copy(native, dst, 2, 1, src, 3, 2, 4, 3), dst.word());
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 12; x++) {
                bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
                // Source (3, 2) lands on (2, 1), so both coordinates differ by one: pattern(x - 2
                // + 3, y - 1 + 2).
                EXPECT_EQ(bitmapRgb(dst, x, y), inside ? pattern(x + 1, y + 1) : 0x111111u)
                    << x << "," << y;
            }
        // A negative destination skips the first source columns; the copy is
        // clipped at the far edges of both bitmaps.
        fillBitmapRgb(dst, 0x111111);
        // Three columns and one row are skipped. The source then has 10 - 3 = 7 columns left,
        // which fill 0 to 6, and 7 rows, of which the destination takes 6, so (6, 5) shows
        // pattern(9, 6).
        copy(native, dst, -3, -1, src, 0, 0, 20, 20);
        EXPECT_EQ(bitmapRgb(dst, 0, 0), pattern(3, 1));
        EXPECT_EQ(bitmapRgb(dst, 6, 5), pattern(9, 6));
        EXPECT_EQ(bitmapRgb(dst, 7, 0), 0x111111u);  // past the source's right edge
        // A width clipped to 0 copies nothing.
        fillBitmapRgb(dst, 0x111111);
        EXPECT_EQ(copy(native, dst, 0, 0, src, 0, 0, -2, 3), dst.word());
        // Column 12 is the first one past the 12-wide destination, so this copy is empty as well.
        EXPECT_EQ(copy(native, dst, 12, 0, src, 0, 0, 4, 3), dst.word());
        EXPECT_EQ(bitmapRgb(dst, 0, 0), 0x111111u);
        // The key is the packed bytes of a pixel; -1 and nil are no key.
        setBitmapRgb(src, 1, 1, 0xABCDEF);
        copy(native, dst, 0, 0, src, 0, 0, 3, 3, bitmapKey(0xABCDEF));
        // The key pixel keeps the grey from the last fill, and its neighbour shows that the rest
        // was copied.
        EXPECT_EQ(bitmapRgb(dst, 1, 1), 0x111111u);
        EXPECT_EQ(bitmapRgb(dst, 0, 1), pattern(0, 1));
        copy(native, dst, 0, 0, src, 0, 0, 3, 3, Val());
        EXPECT_EQ(bitmapRgb(dst, 1, 1), 0xABCDEFu);
    }
}

TEST_F(SoftwareTransfers, CopyWithinOneBitmapDoesNotSmear) {
    tark::Root b = patternBitmap(10, 4);
    // Rows 1 and 2 are both read and written. Copied from the top down in place, row 1 would be
    // overwritten before it is read, and (8, 3) would not show pattern(7, 2).
    copy("_Surface2Surface", b, 1, 1, b, 0, 0, 8, 3);
    for (int x = 1; x < 9; x++) EXPECT_EQ(bitmapRgb(b, x, 1), pattern(x - 1, 0)) << x;
    EXPECT_EQ(bitmapRgb(b, 8, 3), pattern(7, 2));
    // The opposite direction, where copying from the bottom up would do the damage. It also moves
    // the block back, so the first pixels return to their old places.
    copy("_Surface2Surface", b, 0, 0, b, 1, 1, 8, 3);
    EXPECT_EQ(bitmapRgb(b, 0, 0), pattern(0, 0));
    EXPECT_EQ(bitmapRgb(b, 7, 2), pattern(7, 2));
}

TEST_F(SoftwareTransfers, EightBitSourcesCopyIndicesOrPaletteColours) {
    std::uint8_t palette[256 * 3];
    for (int i = 0; i < 256; i++) {
        // Three bytes per entry in the order red, green, blue. The red byte equals the index, so
        // each index has a colour of its own.
        palette[3 * i] = static_cast<std::uint8_t>(i);
        palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        palette[3 * i + 2] = 0x40;
    }
    tark::Root src = bitmap8(6, 3, palette);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++) index(src, x, y) = static_cast<std::uint8_t>(10 * y + x);
    tark::Root dst8 = bitmap8(6, 3, palette);
    // For an 8-bit source the key is an index and not a colour: 11 is the pixel at (1, 1), since
    // each one holds 10 * y + x.
    copy("_Bitmap2Surface", dst8, 0, 0, src, 0, 0, 6, 3, 11);
    EXPECT_EQ(index(dst8, 0, 1), 10);
    EXPECT_EQ(index(dst8, 1, 1), 0);  // the key index is skipped
    EXPECT_EQ(index(dst8, 5, 2), 25);

    tark::Root dst24 = bitmap(6, 3);
    fillBitmapRgb(dst24, 0x777777);
    // Columns shift right by one, so (5, 2) comes from index 10 * 2 + 4 = 24 and (3, 1) from index
    // 12, the key. The indices turn into palette colours because the destination has 24 bits.
    copy("_Surface2Bitmap", dst24, 1, 0, src, 0, 0, 5, 3, 12);
    EXPECT_EQ(bitmapRgb(dst24, 0, 0), 0x777777u);
    EXPECT_EQ(bitmapRgb(dst24, 1, 0), 0x00FF40u);  // index 0: red 0, green 255, blue 0x40
    EXPECT_EQ(bitmapRgb(dst24, 5, 2),
              static_cast<std::uint32_t>(24 << 16 | (255 - 24) << 8 | 0x40));
    EXPECT_EQ(bitmapRgb(dst24, 3, 1), 0x777777u);  // index 12 is the key
    // No 8-bit destination for 24-bit pixels: nothing is copied.
    tark::Root src24 = patternBitmap(6, 3);
    copy("_Surface2Surface", dst8, 0, 0, src24, 0, 0, 6, 3);
    // Index 25 is left from the first copy.
    EXPECT_EQ(index(dst8, 5, 2), 25);
}

TEST_F(SoftwareTransfers, NilAndDestroyedBitmapsAreReported) {
    tark::Root a = surface(4, 4);
    tark::Root b = surface(4, 4);
    machine().clearLog();
    // A nil source still answers the destination, while a nil destination answers nil. Each call
    // adds one line to the log, in this order.
    EXPECT_EQ(nativeWord("_Bitmap2Surface", {Val::word(a.word()), 0, 0, Val(), 0, 0, 4, 4, -1}),
              a.word());
    EXPECT_EQ(nativeWord("_Surface2Bitmap", {Val(), 0, 0, Val::word(a.word()), 0, 0, 4, 4, -1}),
              tark::NIL_VALUE);
    ASSERT_EQ(machine().log().size(), 2u);
    EXPECT_EQ(machine().log()[0].level, 1);
    EXPECT_EQ(machine().log()[0].text, "PaintBuffer : Buffer object is NIL\n");
    EXPECT_EQ(machine().log()[1].text, "PaintBuffer : Window object is NIL\n");

    // The handle is noted before the bitmap is destroyed, because the expected messages name it in
    // hexadecimal.
    tark::HostBitmapInfo bi = info(b);
    call("_DSsurface", {Val::word(b.word())});
    machine().clearLog();
    // A destroyed source leaves two lines in the log, the second naming the handle; a destroyed
    // destination, tried below, leaves only one.
    EXPECT_EQ(copy("_Surface2Surface", a, 0, 0, b, 0, 0, 4, 4), a.word());
    ASSERT_EQ(machine().log().size(), 2u);
    EXPECT_EQ(machine().log()[0].level, 0x10);
    EXPECT_EQ(machine().log()[0].text, "bitmap is _CRbitmap\n");
    EXPECT_EQ(machine().log()[1].level, 8);
    char line[80];
    std::snprintf(line, sizeof line, "COPYbitmap : Source Bitmap already destroyed %x\n",
                  bi.handle);
    EXPECT_EQ(machine().log()[1].text, line);
    machine().clearLog();
    EXPECT_EQ(copy("_Surface2Surface", b, 0, 0, a, 0, 0, 4, 4), b.word());
    ASSERT_EQ(machine().log().size(), 1u);
    std::snprintf(line, sizeof line, "COPYbitmap : Dest Bitmap already destroyed %x\n", bi.handle);
    EXPECT_EQ(machine().log()[0].text, line);
}

// In software mode a surface is a bitmap: a destroyed one, on either side
// of a copy or filled, is left alone and the first argument answers.
TEST_F(SoftwareTransfers, ADestroyedBitmapChangesNothingAndTheFirstArgumentAnswers) {
    tark::Root live = patternBitmap(6, 4);
    // It has the size of the live bitmap, so clipping is not what keeps the copies from happening.
    tark::Root dead = surface(6, 4);
    call("_DSsurface", {Val::word(dead.word())});
    EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(dead.word()), 0x0000FF}), dead.word());
    for (const char* native : kCopies) {
        SCOPED_TRACE(native);
        EXPECT_EQ(copy(native, live, 0, 0, dead, 0, 0, 6, 4), live.word());
        EXPECT_EQ(copy(native, dead, 0, 0, live, 0, 0, 6, 4), dead.word());
    }
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++)
            EXPECT_EQ(bitmapRgb(live, x, y), pattern(x, y)) << x << "," << y;
}

// A tuple of a bitmap's layout that no bitmap object of the machine is, its
// record a copy of a live bitmap's, is no bitmap: nothing is written through
// the pointers it holds, and the answer is nil.
TEST_F(SoftwareTransfers, AForgedBitmapIsRefused) {
    tark::Root victim = patternBitmap(6, 4);
    tark::Root other = bitmap(6, 4);
    fillBitmapRgb(other, 0x123456);
    const testing_support::ForgedBitmap forgedBitmap =
        testing_support::ForgeBitmap(machine(), victim);
    // The record behind this tuple holds the victim's pixel pointer, so a write through it would
    // show in the victim, and a copy out of it would show in the other bitmap.
    const tark::Root& forged = forgedBitmap.tuple;

    // Run after each call, so that a failure points to the native that wrote.
    auto unchanged = [&] {
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 6; x++) {
                EXPECT_EQ(bitmapRgb(victim, x, y), pattern(x, y)) << x << "," << y;
                EXPECT_EQ(bitmapRgb(other, x, y), 0x123456u) << x << "," << y;
            }
    };
    EXPECT_EQ(nativeWord("_FILLsurface", {Val::word(forged.word()), 0x0000FF}), tark::NIL_VALUE);
    unchanged();
    for (const char* native : kCopies) {
        SCOPED_TRACE(native);
        EXPECT_EQ(copy(native, forged, 0, 0, other, 0, 0, 6, 4), tark::NIL_VALUE);
        unchanged();
        EXPECT_EQ(copy(native, other, 0, 0, forged, 0, 0, 6, 4), tark::NIL_VALUE);
        unchanged();
    }
}

TEST_F(SoftwareTransfers, MalformedRecordsAreRefused) {
    tark::Root a = surface(4, 4);
    tark::Root b = surface(4, 4);
    // Field 2 of the bitmap object refers to its record, whose words are then changed directly.
    BlockHandle rec = tark::HandleOf(machine().fetch(tark::HandleOf(b.word()), 2));
    const Word width = machine().fetch(rec, BitmapRecord::kWidth);
    const Word stride = machine().fetch(rec, BitmapRecord::kStride);
    struct Change {
        int word;
        // Each value breaks the record in one way: a row of 100000 pixels cannot fit the stride,
        // and a stride of 3 bytes is less than the 4 * 3 = 12 that a row needs.
        Word value;
    } changes[] = {{BitmapRecord::kWidth, 100000},
                   {BitmapRecord::kWidth, 0},
                   {BitmapRecord::kStride, 3},
                   {BitmapRecord::kBits, 16},
                   {BitmapRecord::kHeight, 0}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.word);
        const Word old = machine().fetch(rec, c.word);
        machine().store(rec, c.word, c.value);
        // A broken source answers nil, although the destination is good; a destroyed one would
        // have answered the destination.
        EXPECT_EQ(copy("_Surface2Surface", a, 0, 0, b, 0, 0, 4, 4), tark::NIL_VALUE);
        EXPECT_EQ(answer("_FILLsurface", {Val::word(b.word()), 0}), Val());
        EXPECT_EQ(answer("_GETsurfaceSize", {Val::word(b.word())}), Val());
        // The old value goes back before the next row, so that only one word is wrong at a time.
        machine().store(rec, c.word, old);
    }
    EXPECT_EQ(machine().fetch(rec, BitmapRecord::kWidth), width);
    EXPECT_EQ(machine().fetch(rec, BitmapRecord::kStride), stride);
    // With every word restored the same copy succeeds, so the refusals came from the changed words
    // alone.
    EXPECT_EQ(copy("_Surface2Surface", a, 0, 0, b, 0, 0, 4, 4), a.word());
}

TEST_F(SoftwareTransfers, BltCopiesTheBitmapIntoTheWindow) {
    tark::Root target(machine(), machine().newWindow(40, 30));
    win::Hwnd W = machine().windowHandle(target.word());
    tark::Root b = patternBitmap(20, 10);
    EXPECT_EQ(nativeWord("_BLTsurface",
                         {Val::word(target.word()), 5, 6, Val::word(b.word()), 2, 3, 8, 4}),
              target.word());
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) {
            bool inside = x >= 5 && x < 13 && y >= 6 && y < 10;
            // Software mode copies pixels into the window itself. Source (2, 3) lands on (5, 6),
            // which gives x - 5 + 2 and y - 6 + 3, and the rest of the window stays black.
            EXPECT_EQ(storeRgb(W, x, y), inside ? pattern(x - 3, y - 3) : 0u) << x << "," << y;
        }
    EXPECT_EQ(nativeWord("_BLTsurface", {Val(), 5, 6, Val::word(b.word()), 2, 3, 8, 4}),
              tark::NIL_VALUE);
    // A nil bitmap answers the window here, whereas in hardware mode a nil surface answers nil.
    EXPECT_EQ(nativeWord("_BLTsurface", {Val::word(target.word()), 5, 6, Val(), 2, 3, 8, 4}),
              target.word());
    const std::string path = ::testing::TempDir() + "surfaces_bitmap.png";
    ASSERT_TRUE(machine().savePng(b.word(), path));
    int w = 0, h = 0;
    std::vector<std::uint8_t> px = image_files::readPng(path, &w, &h);
    ASSERT_EQ(w, 20);
    EXPECT_EQ(pngRgb(px, w, 7, 4), pattern(7, 4));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace surfaces_test
