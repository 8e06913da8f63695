/*
 * Checks the line drawing of the software renderer pixel by pixel, first through DrawLine24 and
 * last through RasterizeWire, which draws the edges of bucketed polygons. X is measured from the
 * middle of the bitmap and Y upward from its bottom, so a point lands in column x + W / 2 and
 * stored row H - y. Lines are clipped to columns 1 to W - 1 and Y 1 to H - 1, which leaves column
 * 0 and stored row 0 untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "render/soft/scan.h"
#include "render/soft/setup.h"
#include "scene/world_root.h"
#include "soft_support.h"

namespace {

using soft_test::Bitmap;
using soft_test::MakePolygon;

// '#' where the line drew (stored rows top first), '.' elsewhere.
std::string Map(Bitmap& b) {
    // Only the blue byte is looked at, so a line must have some blue in its colour to show up in
    // the map.
    std::string s;
    for (int y = 0; y < b.height(); y++) {
        for (int x = 0; x < b.width(); x++) s += b.bgr(x, y)[0] == 0 ? '.' : '#';
        s += '\n';
    }
    return s;
}

Bitmap Blank(int w, int h) {
    Bitmap b(w, h);
    b.fill(0, 0, 0);
    return b;
}

TEST(DrawLine24, HorizontalLineIsClippedToColumnOneOnward) {
    Bitmap b = Blank(100, 100);
    DrawLine24(b.view(), -1000, 10, 1000, 10, 0x0000FF);
    // Y = 10 in a bitmap 100 high is stored row 100 - 10 = 90. The count below proves that the 99
    // pixels of this row are the only ones painted.
    for (int x = 0; x < 100; x++) EXPECT_EQ(b.bgr(x, 90)[0], x == 0 ? 0 : 255) << x;
    int painted = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) painted += b.bgr(x, y)[0] != 0;
    EXPECT_EQ(painted, 99);
}

// A line with a NaN or infinite coordinate is dropped whole, even if its other end lies inside the
// bitmap, as (10, 10) does here. The finite cases sit just past each border: x = 50 is column 100,
// one beyond the last column 99.
TEST(DrawLine24, LinesOutsideTheBitmapDrawNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x0, y0, x1, y1;
    } cases[] = {
        {-1000, 0, 1000, 0},      // both below Y = 1
        {-1000, 100, 1000, 100},  // both above H - 1
        {-60, 5, -51, 50},        // both left of X = 1
        {50, 5, 70, 50},          // both right of W - 1
        {nan, 5, 10, 10},        {0, 5, 10, inf}, {-inf, 5, 10, 10}, {0, nan, 0, nan},
    };
    Bitmap blank = Blank(100, 100);
    const std::string empty = Map(blank);
    for (const Case& c : cases) {
        Bitmap b = Blank(100, 100);
        DrawLine24(b.view(), c.x0, c.y0, c.x1, c.y1, 0xFFFFFF);
        EXPECT_EQ(Map(b), empty) << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
    }
}

TEST(DrawLine24, WritesTheMaterialColourLowByteFirst) {
    Bitmap b = Blank(10, 10);
    // Both ends coincide, and the line still paints its single pixel: column 0 + 5, row 10 - 5.
    DrawLine24(b.view(), 0, 5, 0, 5, 0x123456);
    EXPECT_EQ(b.bgr(5, 5), (std::array<int, 3>{0x56, 0x34, 0x12}));
}

TEST(DrawLine24, DiagonalAndSteepLinesStepByTheError) {
    Bitmap d = Blank(10, 10);
    DrawLine24(d.view(), -3, 2, 3, 8, 0xFFFFFF);
    EXPECT_EQ(Map(d),
              "..........\n"
              "..........\n"
              "........#.\n"
              ".......#..\n"
              "......#...\n"
              ".....#....\n"
              "....#.....\n"
              "...#......\n"
              "..#.......\n"
              "..........\n");
    // Drawn from the other end: the same pixels.
    Bitmap r = Blank(10, 10);
    // Swapping the ends reverses the direction of stepping, which must not shift any pixel.
    DrawLine24(r.view(), 3, 8, -3, 2, 0xFFFFFF);
    EXPECT_EQ(Map(r), Map(d));

    Bitmap s = Blank(10, 10);
    // The line climbs 8 rows while moving 2 columns, so the exact column is 5 + k / 4 after k
    // rows. Halves stay on the lower column: k = 2 gives 5.5 and paints column 5, k = 3 gives 5.75
    // and paints column 6. This yields runs of 3, 4 and 2 pixels from the bottom up.
    DrawLine24(s.view(), 0, 1, 2, 9, 0xFFFFFF);
    EXPECT_EQ(Map(s),
              "..........\n"
              ".......#..\n"
              ".......#..\n"
              "......#...\n"
              "......#...\n"
              "......#...\n"
              "......#...\n"
              ".....#....\n"
              ".....#....\n"
              ".....#....\n");
}

// The random generator has a fixed seed, and the index printed on failure tells which line broke
// the rule. Intact padding shows that no write ran past the end of a row.
TEST(DrawLine24, NeverTouchesRowZeroColumnZeroOrOutside) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
    std::uniform_real_distribution<float> huge(-3e38f, 3e38f);
    for (int i = 0; i < 400; i++) {
        Bitmap b = Blank(23, 17);
        const bool far = i % 4 == 0;
        const float x0 = far ? huge(random) : coordinate(random);
        const float y0 = far ? huge(random) : coordinate(random);
        DrawLine24(b.view(), x0, y0, coordinate(random), coordinate(random), 0xFFFFFF);
        for (int x = 0; x < 23; x++) ASSERT_EQ(b.bgr(x, 0)[0], 0) << i;
        for (int y = 0; y < 17; y++) ASSERT_EQ(b.bgr(0, y)[0], 0) << i;
        ASSERT_TRUE(b.paddingIntact()) << i;
    }
}

TEST(RasterizeWire, DrawsEveryEdgeInThePolygonColour) {
    WorldRoot root(nullptr);
    // The buckets must be sized for the rows before a polygon is inserted.
    ResetRowBuckets(root, 10);
    // The span function is null, so wire drawing must not call it. The buckets refer to this
    // polygon by address, so it has to live until the drawing is done.
    const SoftPolygon triangle = MakePolygon({{-3, 2}, {3, 2}, {3, 8}}, nullptr, 0x00FF00);
    InsertRowBucket(root, &triangle);
    Bitmap b = Blank(10, 10);
    RasterizeWire(root, b.view());
    EXPECT_EQ(b.bgr(2, 8), (std::array<int, 3>{0, 255, 0}));  // first corner
    EXPECT_EQ(b.bgr(8, 8), (std::array<int, 3>{0, 255, 0}));  // bottom edge end
    EXPECT_EQ(b.bgr(8, 2), (std::array<int, 3>{0, 255, 0}));  // right edge top
    EXPECT_EQ(b.bgr(5, 5), (std::array<int, 3>{0, 255, 0}));  // closing diagonal
    EXPECT_EQ(b.bgr(5, 8), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(b.bgr(8, 5), (std::array<int, 3>{0, 255, 0}));
}

}  // namespace
