// Shapes drawn by the GDI layer, read back from the bitmap bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <set>

#include "platform/win32/window_support.h"
#include "support/dib_canvas_support.h"

namespace {

using gditest::Canvas;
using gditest::kBlack;
using gditest::kGreen;
using gditest::kRed;
using gditest::Rows;
using gditest::Tools;

// The box 1, 1, 5, 4 fills columns 1 to 4 and rows 1 to 3. In the pictures '.' is untouched, 'o'
// is the brush and '#' the pen.
TEST(GdiShapes, RectanglesExcludeTheRightAndBottomEdges) {
    struct Case {
        const char* name;
        int l, t, r, b;
        // -1 stands for no pen here, and for no brush in the brush field.
        long pen;
        int width;
        long brush;
        // The pen grows inwards: at width 2 the 6 by 5 box keeps only columns 2 and 3 of its
        // middle row free, and a pen of 5 covers a 3 by 3 box whole. An empty box draws nothing
        // but still succeeds.
        Rows expected;
    } cases[] = {
        {"brush only",
         1,
         1,
         5,
         4,
         -1,
         1,
         kGreen,
         {".......", ".oooo..", ".oooo..", ".oooo..", ".......", "......."}},
        {"pen and brush",
         1,
         1,
         5,
         4,
         kRed,
         1,
         kGreen,
         {".......", ".####..", ".#oo#..", ".####..", ".......", "......."}},
        {"corners in any order",
         5,
         4,
         1,
         1,
         kRed,
         1,
         kGreen,
         {".......", ".####..", ".#oo#..", ".####..", ".......", "......."}},
        {"wide pen inside the shape",
         0,
         0,
         6,
         5,
         kRed,
         2,
         -1,
         {"######.", "######.", "##..##.", "######.", "######.", "......."}},
        {"pen wider than the shape",
         1,
         1,
         4,
         4,
         kRed,
         5,
         kGreen,
         {".......", ".###...", ".###...", ".###...", ".......", "......."}},
        {"empty",
         2,
         2,
         2,
         5,
         kRed,
         1,
         kGreen,
         {".......", ".......", ".......", ".......", ".......", "......."}},
    };
    for (const Case& c : cases) {
        Canvas canvas(7, 6);
        {
            // The inner block ends the tools before the canvas they were made for is read and
            // destroyed.
            Tools tools(canvas.dc, c.pen, c.width, c.brush);
            EXPECT_TRUE(gdi::rectangle(canvas.dc, c.l, c.t, c.r, c.b));
        }
        EXPECT_EQ(canvas.picture(), c.expected) << c.name;
        // Bitmap rows are padded to a multiple of four bytes, and drawing must not spill into
        // those bytes.
        EXPECT_TRUE(canvas.paddingIntact()) << c.name;
    }
}

TEST(GdiShapes, EllipsesAreSymmetricWithTheOutlineInside) {
    Canvas canvas(8, 8);
    {
        Tools tools(canvas.dc, -1, 1, kGreen);
        EXPECT_TRUE(gdi::ellipse(canvas.dc, 0, 0, 8, 8));
    }
    EXPECT_EQ(canvas.picture(), (Rows{"..oooo..", ".oooooo.", "oooooooo", "oooooooo", "oooooooo",
                                      "oooooooo", ".oooooo.", "..oooo.."}));
    canvas.clear();
    {
        // The silhouette must equal the one drawn without a pen: the outline replaces the
        // outermost brush pixels and adds none around them.
        Tools tools(canvas.dc, kRed, 1, kGreen);
        EXPECT_TRUE(gdi::ellipse(canvas.dc, 0, 0, 8, 8));
    }
    EXPECT_EQ(canvas.picture(), (Rows{"..####..", ".#oooo#.", "#oooooo#", "#oooooo#", "#oooooo#",
                                      "#oooooo#", ".#oooo#.", "..####.."}));
}

TEST(GdiShapes, PolygonsFollowTheSameEdgeRuleAsRectangles) {
    Canvas square(7, 6), rect(7, 6);
    {
        // No pen on either canvas, since an outline would cover the edge pixels whose rule is
        // being compared.
        Tools a(square.dc, -1, 1, kGreen), b(rect.dc, -1, 1, kGreen);
        const gdi::Point corners[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
        EXPECT_TRUE(gdi::polygon(square.dc, corners, 4));
        EXPECT_TRUE(gdi::rectangle(rect.dc, 1, 1, 5, 4));
    }
    EXPECT_EQ(square.picture(), rect.picture());

    Canvas triangle(7, 7);
    {
        Tools t(triangle.dc, -1, 1, kGreen);
        // In row 0 the pixel at x = 4 has its centre at 4.5 + 0.5 = 5 and is in. At x = 5 the sum
        // is exactly 6, on the edge, and the pixel is out, which leaves five in that row.
        const gdi::Point corners[] = {{0, 0}, {6, 0}, {0, 6}};
        EXPECT_TRUE(gdi::polygon(triangle.dc, corners, 3));
    }
    // A pixel is in when its centre is left of the hypotenuse x + y = 6.
    EXPECT_EQ(triangle.picture(),
              (Rows{"ooooo..", "oooo...", "ooo....", "oo.....", "o......", ".......", "......."}));
}

TEST(GdiShapes, PolygonsFillByTheEvenOddRule) {
    Canvas canvas(21, 20);
    {
        Tools t(canvas.dc, -1, 1, kGreen);
        // The points jump to every second tip, so the edges cross each other and enclose the
        // centre twice.
        const gdi::Point star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
        EXPECT_TRUE(gdi::polygon(canvas.dc, star, 5));
    }
    // Going right along y = 11.5, the row meets edges at about x = 6.0 and x = 6.4 before this
    // pixel. Two crossings are even, so it is outside.
    EXPECT_EQ(canvas.at(10, 11), kBlack);  // the inner pentagon is crossed twice
    EXPECT_EQ(canvas.at(10, 3), kGreen);   // a tip
    // The pixel centre is at y = 7.5, just below the star's horizontal edge at y = 7, so only one
    // edge lies to its left.
    EXPECT_EQ(canvas.at(2, 7), kGreen);    // another
}

TEST(GdiShapes, TwoPointPolygonsAreLinesIncludingBothEnds) {
    struct Case {
        const char* name;
        gdi::Point a, b;
        // The shallow line rises a third of a pixel per column: x = 1 gives 0.33 and stays in row
        // 0, x = 2 gives 0.67 and goes to row 1. The steep line meets an exact half at y = 2,
        // where x = 6.5 becomes 7. Swapping the ends must not change any pixel.
        Rows expected;
    } cases[] = {
        {"horizontal",
         {1, 2},
         {6, 2},
         {"........", "........", ".######.", "........", "........"}},
        {"diagonal", {0, 0}, {3, 3}, {"#.......", ".#......", "..#.....", "...#....", "........"}},
        {"shallow, rounding half up",
         {0, 0},
         {6, 2},
         {"##......", "..###...", ".....##.", "........", "........"}},
        {"shallow, drawn backwards",
         {6, 2},
         {0, 0},
         {"##......", "..###...", ".....##.", "........", "........"}},
        {"steep", {7, 0}, {6, 4}, {".......#", ".......#", ".......#", "......#.", "......#."}},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 5);
        {
            Tools t(canvas.dc, kRed, 1, kGreen);  // the brush has no area to fill
            const gdi::Point ends[] = {c.a, c.b};
            EXPECT_TRUE(gdi::polygon(canvas.dc, ends, 2));
        }
        EXPECT_EQ(canvas.picture(), c.expected) << c.name;
    }
}

TEST(GdiShapes, PolygonOutlinesCloseAndPointCountsAreChecked) {
    Canvas canvas(6, 6);
    const gdi::Point box[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
    {
        Tools t(canvas.dc, kRed, 1, -1);
        EXPECT_TRUE(gdi::polygon(canvas.dc, box, 4));
        // A polygon needs two points at least and takes 1024 at most. The refused calls must leave
        // no mark in the picture below.
        EXPECT_FALSE(gdi::polygon(canvas.dc, box, 1));
        EXPECT_FALSE(gdi::polygon(canvas.dc, nullptr, 3));
        std::vector<gdi::Point> many(1025, gdi::Point{0, 0});
        EXPECT_FALSE(gdi::polygon(canvas.dc, many.data(), 1025));
        // All 1024 points are the same, so this accepted call leaves the single pen pixel in the
        // top left corner.
        EXPECT_TRUE(gdi::polygon(canvas.dc, many.data(), 1024));
    }
    // The last point is joined to the first by the left side. The outline includes column 4 and
    // row 4, which a rectangle with the same corners would leave out.
    EXPECT_EQ(canvas.picture(), (Rows{"#.....", ".####.", ".#..#.", ".#..#.", ".####.", "......"}));
}

TEST(GdiShapes, WideLinesAreAsThickAsThePen) {
    Canvas exact(9, 7);
    {
        Tools t(exact.dc, kRed, 3, -1);
        // Width 3 takes rows 2 to 4 around row 3, and the caps extend columns 2 to 5 to columns 1
        // to 6.
        const gdi::Point ends[] = {{2, 3}, {5, 3}};
        gdi::polygon(exact.dc, ends, 2);
    }
    // Round caps reach half the width past each end.
    EXPECT_EQ(exact.picture(), (Rows{".........", ".........", ".######..", ".######..",
                                     ".######..", ".........", "........."}));

    for (int width = 1; width <= 6; ++width) {
        for (bool vertical : {false, true}) {
            Canvas canvas(40, 40);
            {
                Tools t(canvas.dc, kRed, width, -1);
                const gdi::Point ends[] = {{10, 20}, {30, 20}};
                const gdi::Point turned[] = {{20, 10}, {20, 30}};
                gdi::polygon(canvas.dc, vertical ? turned : ends, 2);
            }
            // Across the line at its middle: `width` pixels in a run that
            // holds the line's own pixel.
            std::set<int> across;
            // Walks at right angles to the line through its middle and collects the positions with
            // pen colour.
            for (int i = 0; i < 40; ++i)
                if ((vertical ? canvas.at(i, 20) : canvas.at(20, i)) == kRed) across.insert(i);
            SCOPED_TRACE(testing::Message()
                         << "width " << width << (vertical ? " vertical" : " horizontal"));
            // Must stop the test on failure: with an empty set the dereferences below would be
            // undefined.
            ASSERT_EQ(static_cast<int>(across.size()), width);
            // The set is ordered, so last minus first plus one equals the count only when the run
            // has no gaps.
            EXPECT_EQ(*across.rbegin() - *across.begin() + 1, width);
            // An even width cannot be centred on one pixel, so the test asks only that the line's
            // own pixel is covered.
            EXPECT_TRUE(across.count(20));
        }
    }
}

TEST(GdiShapes, EverythingIsClippedAndHugeShapesCostNothing) {
    Canvas canvas(16, 12);
    const auto start = std::chrono::steady_clock::now();
    {
        // A pen this wide, together with the extreme coordinates, makes sums and differences that
        // do not fit in 32 bits: INT_MAX - INT_MIN alone is 4294967295.
        Tools t(canvas.dc, kRed, 1 << 30, kGreen);
        EXPECT_TRUE(gdi::rectangle(canvas.dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX));
        EXPECT_TRUE(gdi::ellipse(canvas.dc, -2000000000, -2000000000, 2000000000, 2000000000));
        const gdi::Point far[] = {{INT_MIN, INT_MIN}, {INT_MAX, 5}, {0, INT_MAX}};
        EXPECT_TRUE(gdi::polygon(canvas.dc, far, 3));
    }
    {
        Tools t(canvas.dc, kGreen, 1, -1);
        const gdi::Point line[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
        EXPECT_TRUE(gdi::polygon(canvas.dc, line, 2));
    }
    // The time must depend on the visible part. Walking billions of rows or columns would break
    // this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(canvas.paddingIntact());
    // Every one of the 192 pixels was painted by one of the two colours, so clipping lost nothing.
    EXPECT_EQ(canvas.count(kRed) + canvas.count(kGreen), 16 * 12);

    // A shape hanging over the edges draws its part inside.
    Canvas part(6, 5);
    {
        Tools t(part.dc, -1, 1, kGreen);
        // Only columns 0 and 1 of rows 0 and 1 are visible. The next rectangle shows columns 4 and
        // 5 of rows 3 and 4.
        gdi::rectangle(part.dc, -3, -3, 2, 2);
        gdi::rectangle(part.dc, 4, 3, 99, 99);
    }
    EXPECT_EQ(part.picture(), (Rows{"oo....", "oo....", "......", "....oo", "....oo"}));
    EXPECT_TRUE(part.paddingIntact());
}

TEST(GdiShapes, SetPixelAnswersTheColourSet) {
    Canvas canvas(4, 3);
    EXPECT_EQ(gdi::setPixel(canvas.dc, 2, 1, 0x123456), 0x123456u);
    EXPECT_EQ(canvas.at(2, 1), 0x123456u);
    EXPECT_EQ(gdi::getPixel(canvas.dc, 2, 1), 0x123456u);
    // Each pair lies one pixel outside the 4 by 3 bitmap, once for each side.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) {
        EXPECT_EQ(gdi::setPixel(canvas.dc, x, y, 0xFF), gdi::CLR_INVALID);
        EXPECT_EQ(gdi::getPixel(canvas.dc, x, y), gdi::CLR_INVALID);
    }
    EXPECT_EQ(gdi::setPixel(0, 0, 0, 0xFF), gdi::CLR_INVALID);
    EXPECT_TRUE(canvas.paddingIntact());
}

TEST(GdiShapes, EightBitBitmapsTakeTheNearestTableEntry) {
    // The entries not set below stay black, and index 0 is also what untouched pixels hold.
    gdi::ColorEntry table[256] = {};
    table[7] = {0, 0, 200, 0};  // red 200
    table[9] = {0, 180, 0, 0};  // green 180
    Canvas canvas(5, 4, 8, table);
    // Red 240 is 40 away from entry 7 but 240 away from black, so entry 7 wins.
    EXPECT_EQ(gdi::setPixel(canvas.dc, 1, 1, 0x0000F0), 0x0000C8u);  // answers entry 7's colour
    EXPECT_EQ(canvas.indexAt(1, 1), 7);
    {
        // Green 192 is nearest to the 180 of entry 9, and reading back gives 180, not the colour
        // asked for.
        Tools t(canvas.dc, -1, 1, 0x00C000);
        gdi::rectangle(canvas.dc, 2, 0, 4, 2);
    }
    EXPECT_EQ(canvas.indexAt(2, 0), 9);
    EXPECT_EQ(canvas.indexAt(3, 1), 9);
    // Column 4 is the excluded right edge and keeps index 0.
    EXPECT_EQ(canvas.indexAt(4, 1), 0);
    EXPECT_EQ(gdi::getPixel(canvas.dc, 3, 1), 0x00B400u);
    EXPECT_TRUE(canvas.paddingIntact());
}

class GdiWindowShapes : public wintest::WindowTest {};

TEST_F(GdiWindowShapes, WindowContextsDrawIntoTheClientStore) {
    // Here the device context belongs to a child window, and the pixels are read back through the
    // window layer instead of a bitmap.
    win::Hwnd w = child(host, 0, 0, 10, 8);
    gdi::Hdc dc = gdi::getDC(w);
    {
        Tools t(dc, kRed, 1, kGreen);
        EXPECT_TRUE(gdi::rectangle(dc, 2, 2, 6, 5));
    }
    EXPECT_EQ(win::clientPixel(w, 2, 2), static_cast<std::int32_t>(kRed));
    EXPECT_EQ(win::clientPixel(w, 3, 3), static_cast<std::int32_t>(kGreen));
    // x = 6 is the excluded right edge, so the store still holds 0 there.
    EXPECT_EQ(win::clientPixel(w, 6, 3), 0);
    // The last pixel of the 10 by 8 client area, to check that its far corner is reachable.
    EXPECT_EQ(gdi::setPixel(dc, 9, 7, kRed), kRed);
    EXPECT_EQ(win::clientPixel(w, 9, 7), static_cast<std::int32_t>(kRed));
    EXPECT_TRUE(gdi::releaseDC(w, dc));
}

}  // namespace
