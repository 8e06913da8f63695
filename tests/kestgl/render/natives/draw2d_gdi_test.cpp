// The 2D drawing natives in software mode: shapes and text drawn with GDI on
// the machine's bitmaps and windows, read back from their bytes.
#include <gtest/gtest.h>

#include <string>

#include "draw2d_support.h"
#include "support/dib_canvas_support.h"
#include "win32/gdi.h"

namespace {

using draw2d_test::SoftwareDraw2dTest;
using tark::Root;
using tark::Val;
using tark::Word;
using draw2d_test::kBlue;
using draw2d_test::kGreen;
using draw2d_test::kRed;
using draw2d_test::kWhite;

using Rows = std::vector<std::string>;

// Checks the shape natives by comparing a whole bitmap, read back as rows of characters, with a
// drawing of the expected result. A stray pixel outside a shape fails a test just as a missing one
// does.
class Draw2dGdi : public SoftwareDraw2dTest {
protected:
    // '.' black, '#' red, 'o' green, 'b' blue, '?' anything else.
    Rows picture(const Root& b) {
        tark::HostBitmapInfo i = info(b);
        // Rows start at the top of the bitmap, so out[y][x] is the pixel at x, y and an expected
        // picture reads as it would look on screen.
        Rows out(i.height, std::string(i.width, '?'));
        for (int y = 0; y < i.height; ++y)
            for (int x = 0; x < i.width; ++x) {
                const std::uint32_t c = colourAt(b, x, y);
                // Black counts as untouched, so a shape drawn in black could not be told from the
                // background. White has no letter here and comes out as '?', which drawnText
                // relies on.
                out[y][x] = c == 0        ? '.'
                            : c == kRed   ? '#'
                            : c == kGreen ? 'o'
                            : c == kBlue  ? 'b'
                                          : '?';
            }
        return out;
    }
    Val draw(const char* native, const Root& target, std::vector<Val> args) {
        // The target goes in front as a raw word, so the argument lists in the tests start at the
        // native's second parameter. The natives hand the target back, which is why results are
        // compared with Val::word of the same object.
        args.insert(args.begin(), Val::word(target.word()));
        return answer(native, args);
    }
};

// The arguments are x, y, width, height, then style, width and colour of the outline, then style
// and colour of the fill. From 1, 1 a size of 4 by 3 covers columns 1 to 4 and rows 1 to 3. The
// outline lies inside that area, leaving two green pixels in the middle row. Outline style 2 or
// width 0 gives the whole area to the fill, and fill style 2 leaves the inside untouched.
TEST_F(Draw2dGdi, RectangleStylesAndWidths) {
    struct Case {
        const char* name;
        int outlineStyle, outlineWidth, fillStyle;
        Rows expected;
    } cases[] = {
        {"outline 2, fill 1: filled, no outline",
         2,
         1,
         1,
         {"......", ".oooo.", ".oooo.", ".oooo.", "......"}},
        {"style 0 draws in GDI", 0, 1, 0, {"......", ".####.", ".#oo#.", ".####.", "......"}},
        {"width 0 means no outline", 1, 0, 1, {"......", ".oooo.", ".oooo.", ".oooo.", "......"}},
        {"no fill", 1, 1, 2, {"......", ".####.", ".#..#.", ".####.", "......"}},
        {"nothing", 2, 3, 2, {"......", "......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        // A new bitmap for every case, as the cases without outline or fill would otherwise show
        // what an earlier one drew.
        Root b = bitmap24(6, 5);
        EXPECT_EQ(draw("_SDRAWrectangle", b,
                       {1, 1, 4, 3, c.outlineStyle, c.outlineWidth, kRed, c.fillStyle, kGreen}),
                  Val::word(b.word()))
            << c.name;
        EXPECT_EQ(picture(b), c.expected) << c.name;
    }
}

TEST_F(Draw2dGdi, ColoursAreUsedAsTheyCome) {
    Root b = bitmap24(4, 4);
    // The outline is switched off by style 2, so the pixel read at 2, 2 comes from the fill alone.
    // The colour holds red in its low byte and blue in bits 16 to 23, as a GDI COLORREF does, so
    // 0x00123456 has blue 0x12, green 0x34 and red 0x56.
    draw("_SDRAWrectangle", b, {0, 0, 4, 4, 2, 0, 0, 1, 0x00123456});
    const std::uint8_t* p = pixel(b, 2, 2);
    EXPECT_EQ(p[0], 0x12);  // blue byte first in memory
    EXPECT_EQ(p[1], 0x34);
    EXPECT_EQ(p[2], 0x56);
}

TEST_F(Draw2dGdi, CirclesAreEllipsesInTheirSquare) {
    Root b = bitmap24(10, 10);
    // Centre 4, 4 and radius 4 give the square from 0 to 8. Its right and bottom edges are left
    // out, as GDI does for an ellipse, so the circle fills columns and rows 0 to 7 and the last
    // two of both stay black.
    EXPECT_EQ(draw("_SDRAWcircle", b, {4, 4, 4, 1, 1, kRed, 1, kGreen}), Val::word(b.word()));
    EXPECT_EQ(picture(b),
              (Rows{"..####....", ".#oooo#...", "#oooooo#..", "#oooooo#..", "#oooooo#..",
                    "#oooooo#..", ".#oooo#...", "..####....", "..........", ".........."}));
}

TEST_F(Draw2dGdi, LinesAndSinglePixels) {
    Root b = bitmap24(8, 5);
    // Both ends are drawn: the line from 1, 1 to 6, 3 covers columns 1 to 6, two pixels in each of
    // three rows. GDI's LineTo by itself leaves out the end point, so the pixel at 6, 3 matters
    // here.
    EXPECT_EQ(draw("_SDRAWline", b, {1, 1, 6, 3, 1, 1, kRed}), Val::word(b.word()));
    EXPECT_EQ(picture(b), (Rows{"........", ".##.....", "...##...", ".....##.", "........"}));
    // Equal ends set one pixel, even with a pen that draws nothing.
    draw("_SDRAWline", b, {7, 0, 7, 0, 2, 0, kBlue});
    EXPECT_EQ(colourAt(b, 7, 0), kBlue);
    // Style 2 or no width: no line.
    draw("_SDRAWline", b, {0, 4, 7, 4, 2, 1, kGreen});
    // The line above fails on its style and this one on its width, so each condition is tested
    // with the other one valid.
    draw("_SDRAWline", b, {0, 4, 7, 4, 1, 0, kGreen});
    EXPECT_EQ(count24(b, kGreen), 0);
}

// A zigzag that stays inside an 8 by 8 bitmap however many points it has. From x0 = 0 it runs 0,0
// then 5,6 then 0,6 then 5,0 then 0,6 then 5,6, and repeats after these six.
Val points(int n, int x0 = 0) {
    std::vector<Val> items;
    for (int i = 0; i < n; ++i) items.push_back(Val::tuple({x0 + (i % 2) * 5, i % 3 == 0 ? 0 : 6}));
    return Val::tuple(items);
}

TEST_F(Draw2dGdi, PolygonsAreCheckedAgainstTheirArray) {
    Root b = bitmap24(8, 8);
    const Val triangle = Val::tuple({Val::tuple({0, 0}), Val::tuple({6, 0}), Val::tuple({0, 6})});
    // The point count comes before the array and is checked against it. Without an outline, row y
    // of the triangle has 5 - y pixels: five in row 0, one in row 4 and none in row 5.
    EXPECT_EQ(draw("_SDRAWpoly", b, {3, triangle, 2, 1, 0, 1, kGreen}), Val::word(b.word()));
    EXPECT_EQ(picture(b), (Rows{"ooooo...", "oooo....", "ooo.....", "oo......", "o.......",
                                "........", "........", "........"}));
    // Two points: a line with the pen.
    draw("_SDRAWpoly", b,
         {2, Val::tuple({Val::tuple({1, 7}), Val::tuple({6, 7})}), 1, 1, kRed, 1, kGreen});
    // The end point at column 6 is included, as with the line native.
    EXPECT_EQ(picture(b)[7], ".######.");

    // 1024 points draw; 1025 are refused with the size line.
    Root big = bitmap24(8, 8);
    machine().clearLog();
    draw("_SDRAWpoly", big, {1024, points(1024), 1, 1, kRed, 2, 0});
    EXPECT_GT(count24(big, kRed), 0);
    Root other = bitmap24(8, 8);
    draw("_SDRAWpoly", other, {1025, points(1025), 1, 1, kRed, 2, 0});
    EXPECT_EQ(count24(other, kRed), 0);
    EXPECT_EQ(
        countLines("(ERR) _Drawpoly : polygon size is wrong. ARRAY SIZE = 1025 , POINTS = 1025 \n"),
        1);
    // Zero, a negative count and one more than the three points in the array are all refused. The
    // count is part of the message, so each pass finds exactly its own line in the log.
    for (int n : {0, -3, 4}) {
        draw("_SDRAWpoly", other, {n, triangle, 1, 1, kRed, 1, kRed});
        EXPECT_EQ(countLines("(ERR) _Drawpoly : polygon size is wrong. ARRAY SIZE = 3 , POINTS = " +
                             std::to_string(n) + " \n"),
                  1)
            << n;
    }
    // Nil or short points draw nothing at all.
    for (const Val& bad :
         {Val::tuple({Val::tuple({0, 0}), Val(), Val::tuple({0, 6})}),
          Val::tuple({Val::tuple({0, 0}), Val::tuple({6}), Val::tuple({0, 6})}),
          Val::tuple({Val::tuple({0, 0}), Val::tuple({"x", 1}), Val::tuple({0, 6})})}) {
        // These arrays do hold three items, so they pass the size check and must be turned down
        // for what an item contains: nil, a single coordinate, or a string for x.
        draw("_SDRAWpoly", other, {3, bad, 1, 1, kRed, 1, kRed});
        EXPECT_EQ(count24(other, kRed), 0);
    }
    EXPECT_EQ(count24(other, kRed), 0);

    // A nil array or target: the nil line, and nil.
    machine().clearLog();
    EXPECT_TRUE(draw("_SDRAWpoly", other, {3, Val(), 1, 1, kRed, 1, kRed}).isNil());
    // This call bypasses draw, which needs an object as its target. It logs the same line as the
    // nil array above, hence the count of two.
    EXPECT_TRUE(answer("_SDRAWpoly", {Val(), 3, triangle, 1, 1, kRed, 1, kRed}).isNil());
    EXPECT_EQ(countLines("(ERR) _DRAWpoly: Array of points empty or object bitmap nil\n"), 2);
    // Windows are not polygon targets.
    Root window(machine(), machine().newWindow(8, 8));
    // The window is still returned. The triangle would cover 1, 1 with its fill, so a zero there
    // shows that nothing was drawn.
    EXPECT_EQ(answer("_SDRAWpoly", {Val::word(window.word()), 3, triangle, 1, 1, kRed, 1, kRed}),
              Val::word(window.word()));
    EXPECT_EQ(win::clientPixel(machine().windowHandle(window.word()), 1, 1), 0);
}

TEST_F(Draw2dGdi, WindowsAreDrawnThroughTheirContext) {
    Root window(machine(), machine().newWindow(12, 10));
    const win::Hwnd hwnd = machine().windowHandle(window.word());
    EXPECT_EQ(draw("_SDRAWrectangle", window, {2, 2, 5, 4, 1, 1, kRed, 1, kGreen}),
              Val::word(window.word()));
    EXPECT_EQ(win::clientPixel(hwnd, 2, 2), static_cast<std::int32_t>(kRed));
    EXPECT_EQ(win::clientPixel(hwnd, 4, 3), static_cast<std::int32_t>(kGreen));
    // The rectangle starts at column 2 and is 5 wide, so its last column is 6 and column 7 is the
    // first one outside.
    EXPECT_EQ(win::clientPixel(hwnd, 7, 3), 0);
    draw("_SDRAWline", window, {9, 9, 9, 9, 1, 1, kBlue});
    EXPECT_EQ(win::clientPixel(hwnd, 9, 9), static_cast<std::int32_t>(kBlue));
}

TEST_F(Draw2dGdi, NilAndForeignTargets) {
    machine().clearLog();
    // A nil target makes all four natives return nil, whatever the other arguments are.
    EXPECT_TRUE(answer("_SDRAWrectangle", {Val(), 0, 0, 1, 1, 1, 1, 0, 1, 0}).isNil());
    EXPECT_TRUE(answer("_SDRAWcircle", {Val(), 0, 0, 1, 1, 1, 0, 1, 0}).isNil());
    EXPECT_TRUE(answer("_SDRAWline", {Val(), 0, 0, 1, 1, 1, 1, 0}).isNil());
    Root f = font(12);
    EXPECT_TRUE(answer("_SDRAWtext", {Val(), Val::word(f.word()), 0, 0, 0, 0, "x"}).isNil());
    EXPECT_EQ(countLines("DrawRectangle : Buffer is NIL\n"), 1);
    EXPECT_EQ(countLines("DrawCircle : Buffer is NIL\n"), 1);
    // Holds for all the lines logged so far, including any that the line and text natives wrote
    // and that are not matched by text above.
    for (const auto& l : machine().log()) EXPECT_EQ(l.level, 1) << l.text;

    // Something else: the text native names its kind.
    const Val tuple = Val::tuple({7, Val(), Val(), Val()});
    // The kind in the message is the tuple's first item, here 7. The result is not nil, unlike for
    // a nil target.
    EXPECT_FALSE(answer("_SDRAWtext", {tuple, Val::word(f.word()), 0, 0, 0, 0, "x"}).isNil());
    EXPECT_EQ(countLines("TextOut : Parameter Win/Bitmap is type 7\n"), 1);
    // An integer as target is reported as kind -1 and comes back unchanged, from the rectangle
    // native below as well.
    EXPECT_EQ(call("_SDRAWtext", {12, Val::word(f.word()), 0, 0, 0, 0, "x"}).word(),
              tark::IntValue(12));
    EXPECT_EQ(countLines("TextOut : Parameter Win/Bitmap is type -1\n"), 1);
    EXPECT_EQ(call("_SDRAWrectangle", {12, 0, 0, 1, 1, 1, 1, 0, 1, 0}).word(), tark::IntValue(12));
}

// Checks the text native against a direct textOut call on a separate canvas with the same size,
// font and position. No glyph shapes are written into the tests, so they do not depend on how a
// font looks on the machine that runs them.
class Draw2dGdiText : public Draw2dGdi {
protected:
    // What textOut draws with the font (or the stock font) at (x, y) with an
    // alignment, white on blue.
    Rows expected(Word fontHandle, int w, int h, int x, int y, std::uint32_t align,
                  const std::string& s) {
        gditest::Canvas canvas(w, h);
        canvas.fill(gditest::kBlue);
        const gdi::Hdc dc = canvas.dc;
        // A handle of 0 leaves the context's own font selected. previousFont is then 0 too, and
        // nothing is put back at the end.
        gdi::Hgdiobj previousFont = fontHandle ? gdi::selectObject(dc, fontHandle) : 0;
        gdi::setBkMode(dc, gdi::BK_TRANSPARENT);
        gdi::setTextColor(dc, kWhite);
        gdi::setTextAlign(dc, align);
        EXPECT_TRUE(gdi::textOut(dc, x, y, s.data(), static_cast<int>(s.size())));
        // The caller's font outlives this canvas, so it is taken out of the context again; GDI
        // does not delete a font that is still selected.
        if (previousFont) gdi::selectObject(dc, previousFont);
        Rows out(h, std::string(w, '?'));
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const std::uint8_t* p =
                    &canvas.memory[static_cast<std::size_t>(py) * canvas.stride + px * 3];
                // White is tested first because its blue byte is full as well. A blend of white
                // and blue would be 'b' here but '?' in drawnText, so the two pictures agree only
                // when the text is drawn without smoothed edges.
                out[py][px] = p[0] == 0xFF && p[1] == 0xFF ? 'w' : p[0] == 0xFF ? 'b' : '?';
            }
        return out;
    }
    Rows drawnText(const Root& b) {
        // Starts from picture, which turns white into '?', and then marks the white pixels, so the
        // result uses the same letters as expected.
        Rows out = picture(b);
        for (int y = 0; y < static_cast<int>(out.size()); ++y)
            for (int x = 0; x < static_cast<int>(out[y].size()); ++x)
                if (colourAt(b, x, y) == kWhite) out[y][x] = 'w';
        return out;
    }
};

TEST_F(Draw2dGdiText, AlignmentFlagsMapToTextAlignment) {
    Root f = font(14);
    const Word handle = machine().fontHandle(f.word());
    // With a handle of 0, expected would draw in the context's own font and the comparison would
    // say nothing about this one.
    ASSERT_NE(handle, 0u);
    // The native's flags have their own values and must be translated: 8 means centre here, while
    // TA_BOTTOM is 8 in GDI. Flags for the two directions combine, so 0x21 is right (0x20) with
    // baseline (0x01), and 0x0A is centre (0x08) with bottom (0x02).
    struct Case {
        int flags;
        std::uint32_t align;
    } cases[] = {
        {0, gdi::TA_LEFT | gdi::TA_TOP},
        {0x01, gdi::TA_BASELINE},
        {0x02, gdi::TA_BOTTOM},
        {0x08, gdi::TA_CENTER},
        {0x20, gdi::TA_RIGHT},
        {0x21, gdi::TA_RIGHT | gdi::TA_BASELINE},
        {0x0A, gdi::TA_CENTER | gdi::TA_BOTTOM},
    };
    for (const Case& c : cases) {
        Root b = bitmap24(70, 40);
        fill24(b, kBlue);
        EXPECT_EQ(draw("_SDRAWtext", b, {Val::word(f.word()), 35, 20, c.flags, kWhite, "Align me"}),
                  Val::word(b.word()));
        EXPECT_EQ(drawnText(b), expected(handle, 70, 40, 35, 20, c.align, "Align me")) << c.flags;
        // Two blank pictures would also be equal, so some white has to be present.
        EXPECT_GT(count24(b, kWhite), 10);
        EXPECT_EQ(count24(b, kWhite) + count24(b, kBlue), 70 * 40);  // transparent background
    }
}

TEST_F(Draw2dGdiText, NilFontsSelectNoFontAndNilTextIsEmpty) {
    Root b = bitmap24(60, 24);
    fill24(b, kBlue);
    draw("_SDRAWtext", b, {Val(), 2, 2, 0, kWhite, "stock"});
    EXPECT_EQ(drawnText(b), expected(0, 60, 24, 2, 2, 0, "stock"));  // the context's own font
    fill24(b, kBlue);
    // An integer in place of a font is treated like nil.
    draw("_SDRAWtext", b, {Val(42), 2, 2, 0, kWhite, "stock"});
    EXPECT_EQ(drawnText(b), expected(0, 60, 24, 2, 2, 0, "stock"));
    fill24(b, kBlue);
    machine().clearLog();
    Root f = font(10);
    // Nil text still returns the target, leaves every pixel blue and logs no error.
    EXPECT_EQ(draw("_SDRAWtext", b, {Val::word(f.word()), 2, 2, 0, kWhite, Val()}),
              Val::word(b.word()));
    EXPECT_EQ(count24(b, kBlue), 60 * 24);
    EXPECT_EQ(countLines("Error in Text Out\n"), 0);
    EXPECT_EQ(machine().fetch(tark::HandleOf(f.word()), 3), tark::NIL_VALUE);  // GDI keeps no cache
}

TEST_F(Draw2dGdiText, LongTextsAreDrawnWhole) {
    Root f = font(12);
    const Word handle = machine().fontHandle(f.word());
    // Right-aligned at the right edge, only the end of the text shows.
    std::string longText(40000, 'x');
    // At 40,002 characters the text is longer than a signed 16-bit length can express, and the ZW
    // at its end shows up only if none of it is cut off.
    longText += "ZW";
    Root b = bitmap24(50, 20);
    fill24(b, kBlue);
    draw("_SDRAWtext", b, {Val::word(f.word()), 49, 2, 0x20, kWhite, longText});
    // Compared first with a short string that has the same ending, then with the full text drawn
    // by a single textOut call.
    EXPECT_EQ(drawnText(b), expected(handle, 50, 20, 49, 2, gdi::TA_RIGHT, "xxxxxxxxxxZW"));
    EXPECT_EQ(drawnText(b), expected(handle, 50, 20, 49, 2, gdi::TA_RIGHT, longText));
}

TEST_F(Draw2dGdiText, WindowTargetsAndTheFontObject) {
    Root f = font(16);
    // The machine's font object: [.., .., record with the font in word 3, nil].
    ASSERT_EQ(machine().blockSize(tark::HandleOf(f.word())), 4);
    const Word record = machine().fetch(tark::HandleOf(f.word()), 2);
    ASSERT_TRUE(tark::IsRef(record));
    // Reads the handle straight from the object's words, to confirm that fontHandle finds the same
    // one.
    const Word handle = machine().fetch(tark::HandleOf(record), 3);
    EXPECT_EQ(handle, machine().fontHandle(f.word()));
    EXPECT_EQ(machine().fetch(tark::HandleOf(f.word()), 3), tark::NIL_VALUE);
    EXPECT_EQ(machine().newFontOfHeight(0), tark::NIL_VALUE);

    Root window(machine(), machine().newWindow(40, 20));
    EXPECT_EQ(draw("_SDRAWtext", window, {Val::word(f.word()), 1, 1, 0, kWhite, "Hi"}),
              Val::word(window.word()));
    win::ClientPixels pixels;
    ASSERT_TRUE(win::readClientPixels(machine().windowHandle(window.word()), &pixels));
    int white = 0;
    // Pixels take three bytes with blue first. The window starts out black, so a full blue byte
    // can come only from the white text.
    for (std::size_t i = 0; i < pixels.bgr.size(); i += 3) white += pixels.bgr[i] == 0xFF;
    EXPECT_GT(white, 10);
}

}  // namespace
