/*
 * Checks the scanline rasteriser by feeding it handmade polygons and reading the bitmap back. A
 * test sets the viewport, which empties the row buckets, then adds polygons to the buckets and
 * scans them into a bitmap it has filled beforehand. X counts from the viewport's middle and Y
 * upward from its bottom, and a greater depth value is nearer to the viewer. The cases cover which
 * pixels a span takes, where it is clipped, how overlapping polygons are ordered, and how values
 * run along the edges.
 */
#include "render/soft/scan.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "render/soft/setup.h"
#include "render/soft/spans.h"
#include "render/soft/tables.h"
#include "scene/camera_node.h"
#include "scene/material.h"
#include "scene/world_root.h"
#include "soft_support.h"

namespace {

using soft_test::Bitmap;
using soft_test::MakePolygon;
using soft_test::V;

class ScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildShadeTables();
        soft_test::EnsureDepthRow();
    }
    // Call this before add: it sizes the buckets to the height and drops what they held, so
    // polygons inserted earlier would no longer be drawn.
    void viewport(int width, int height) {
        camera_.viewportWidth = width;
        camera_.viewportHeight = height;
        ResetRowBuckets(root_, height);
    }
    // The bucket gets the address of the stored copy, not of the argument, so temporaries can be
    // passed. Later edits must go through the returned pointer.
    SoftPolygon* add(const SoftPolygon& p) {
        polygons_.push_back(p);
        InsertRowBucket(root_, &polygons_.back());
        return &polygons_.back();
    }
    void scan(Bitmap& bitmap) { RasterizeScanlines(root_, camera_, bitmap.view()); }
    // '#' where the pixel is not the background, '.' where it is.
    static std::string map(Bitmap& b, std::array<int, 3> background) {
        std::string s;
        for (int y = 0; y < b.height(); y++) {
            for (int x = 0; x < b.width(); x++) s += b.bgr(x, y) == background ? '.' : '#';
            s += '\n';
        }
        return s;
    }

    WorldRoot root_{nullptr};
    CameraNode camera_{nullptr};
    // Appending to a deque leaves references to its elements valid, where a growing vector could
    // move polygons that the buckets still point to.
    std::deque<SoftPolygon> polygons_;  // stable addresses
};

std::string BlankRows(int width, int height) {
    std::string s;
    for (int y = 0; y < height; y++) s += std::string(width, '.') + "\n";
    return s;
}

// Counter-clockwise on screen, so the forward edge is the left one.
SoftPolygon Rectangle(float left, float right, int bottom, int top, SpanFunction span, int colour,
                      float depth = 0.5f) {
    return MakePolygon(
        {{left, top, depth}, {left, bottom, depth}, {right, bottom, depth}, {right, top, depth}},
        span, colour);
}

TEST_F(ScanTest, BackgroundFillWritesBlueGreenRed) {
    Bitmap bitmap(5, 3);
    FillBitmap(bitmap.view(), 1, 2, 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) EXPECT_EQ(bitmap.bgr(x, y), (std::array<int, 3>{1, 2, 3}));
    EXPECT_TRUE(bitmap.paddingIntact());
}

TEST_F(ScanTest, TriangleCoversTheRowsItsEdgesCross) {
    viewport(8, 8);
    Bitmap bitmap(8, 8);
    FillBitmap(bitmap.view(), 0, 0, 0);
    // The half width at height Y is (8 - Y) / 2, cut to whole pixels, with the right end left out.
    // At Y = 6 it is 1, giving columns 3 and 4 of stored row 2; at Y = 7 it is 0.5, which is cut
    // to 0 and paints nothing.
    add(MakePolygon({{0, 8}, {-4, 0}, {4, 0}}, SpanFlat, 0x0000FF));
    scan(bitmap);
    EXPECT_EQ(map(bitmap, {0, 0, 0}),
              "........\n"
              "........\n"
              "...##...\n"
              "...##...\n"
              "..####..\n"
              "..####..\n"
              ".######.\n"
              ".######.\n");
    EXPECT_EQ(bitmap.bgr(3, 2), (std::array<int, 3>{255, 0, 0}));
    EXPECT_TRUE(bitmap.paddingIntact());
}

// The rectangle reaches far past both sides, so the gap in column 7 comes from clipping and not
// from the polygon's own edge.
TEST_F(ScanTest, TheViewportsLastColumnKeepsTheBackground) {
    viewport(8, 8);
    Bitmap bitmap(8, 8);
    FillBitmap(bitmap.view(), 7, 7, 7);
    add(Rectangle(-100, 100, -100, 100, SpanFlat, 0x00FF00));
    scan(bitmap);
    const std::string row = "#######.\n";
    EXPECT_EQ(map(bitmap, {7, 7, 7}), row + row + row + row + row + row + row + row);
}

TEST_F(ScanTest, SpansStayInsideTheSmallestOfViewportBitmapAndDepthRow) {
    struct Case {
        int viewportWidth, bitmapWidth, firstUnpainted;
    } cases[] = {
        {6, 8, 5},           // viewport narrower: its own last column stays
        {8, 6, 5},           // bitmap narrower: clipped to it
        {2000, 2000, 1598},  // beyond the depth row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewportWidth);
        // The buckets are emptied before the polygons of the previous case are destroyed, so they
        // never hold the address of a destroyed one.
        viewport(c.viewportWidth, 2);
        polygons_.clear();
        Bitmap bitmap(c.bitmapWidth, 2);
        FillBitmap(bitmap.view(), 7, 7, 7);
        add(Rectangle(-5000, 5000, -100, 100, SpanFlat, 0x00FF00));
        scan(bitmap);
        for (int y = 0; y < 2; y++) {
            // The pixel just before the limit must be painted and everything from the limit on
            // must not, which pins the clip to the exact column.
            EXPECT_NE(bitmap.bgr(c.firstUnpainted - 1, y), (std::array<int, 3>{7, 7, 7}));
            for (int x = c.firstUnpainted; x < c.bitmapWidth; x++)
                ASSERT_EQ(bitmap.bgr(x, y), (std::array<int, 3>{7, 7, 7})) << x;
        }
        EXPECT_TRUE(bitmap.paddingIntact());
    }
}

// The viewport has 8 rows and the bitmap only 4, so the scan has to pass over the upper rows
// without storing them. The red strip lies in those rows with a depth of 0.9 against 0.5; if it
// were stored at all it would win over the green and show.
TEST_F(ScanTest, ShortBitmapStartsAtItsHeight) {
    viewport(8, 8);
    Bitmap bitmap(8, 4);
    FillBitmap(bitmap.view(), 7, 7, 7);
    add(Rectangle(-100, 100, -100, 100, SpanFlat, 0x00FF00));
    // Wholly above the bitmap's rows: nothing of it lands below.
    add(Rectangle(-100, 100, 6, 7, SpanFlat, 0xFF0000, 0.9f));
    scan(bitmap);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 7; x++) EXPECT_EQ(bitmap.bgr(x, y), (std::array<int, 3>{0, 255, 0}));
    }
    EXPECT_TRUE(bitmap.paddingIntact());
}

TEST_F(ScanTest, EqualDepthKeepsThePolygonFirstInTheActiveList) {
    viewport(8, 4);
    Bitmap bitmap(8, 4);
    FillBitmap(bitmap.view(), 0, 0, 0);
    // Inserting puts a polygon at the head of its bucket, so the red one added second is met
    // first. The other has the same depth and only a greater one would replace it, so red stays.
    add(Rectangle(-100, 100, -100, 100, SpanFlat, 0x0000FF));
    add(Rectangle(-100, 100, -100, 100, SpanFlat, 0xFF0000));  // made last: first in the bucket
    scan(bitmap);
    EXPECT_EQ(bitmap.bgr(2, 1), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(ScanTest, FlatAndBackFacingPolygonsDrawNothing) {
    viewport(8, 8);
    Bitmap bitmap(8, 8);
    FillBitmap(bitmap.view(), 0, 0, 0);
    add(MakePolygon({{-3, 3}, {3, 3}, {0, 3}}, SpanFlat, 0xFFFFFF));  // one row high
    // Seen clockwise, the edge taken as the left one runs down the right side, so the span ends
    // before it starts and nothing is painted.
    add(MakePolygon({{0, 7}, {3, 1}, {-3, 1}}, SpanFlat, 0xFFFFFF));  // clockwise
    scan(bitmap);
    EXPECT_EQ(map(bitmap, {0, 0, 0}), BlankRows(8, 8));
}

// Pass order: opaque, then keyed, then translucent whatever the list order.
TEST_F(ScanTest, TranslucentSpansBlendAfterOpaqueAndShowThroughKeyedHoles) {
    viewport(8, 2);
    Bitmap bitmap(8, 2);
    FillBitmap(bitmap.view(), 0, 0, 0);

    std::vector<std::uint8_t> blend(kBlendTableBytes);
    BuildBlendTable(0xFFFFFF, 128, blend.data());
    // Texture: green on its left half, the key (black) on the right half.
    std::vector<std::uint8_t> texels(32 * 32 * 3, 0);
    // Three bytes make a texel and offset 1 is green, so columns 0 to 15 become (0, 200, 0) and
    // the others stay at the black key.
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 16; c++) texels[3 * (r * 32 + c) + 1] = 200;

    SoftPolygon red = Rectangle(-100, 100, -100, 100, SpanFlat, 0xFF0000, 0.2f);
    SoftPolygon glass = Rectangle(-100, 100, -100, 100, SpanTranslucent, 0, 0.5f);
    // The flag takes the polygon out of the opaque pass. The keyed one below carries it too,
    // although its texels replace the pixel instead of blending.
    glass.translucent = 1;
    // The polygon only borrows the table, as the keyed one borrows its texels, so both vectors
    // have to outlive the scan.
    glass.shadeTable = blend.data();
    // u from 0 at x = -4 to 1 at x = 4, in 256ths.
    SoftPolygon keyed = MakePolygon({{-4, 10, 0.8f, 0},
                                     {-4, -10, 0.8f, 0},
                                     {4, -10, 0.8f, 256 * 0.8f},
                                     {4, 10, 0.8f, 256 * 0.8f}},
                                    SpanTexturedKeyed, 0);
    keyed.translucent = 1;
    keyed.texels = texels.data();
    keyed.textureWidth = keyed.textureHeight = 32;
    // Bucket heads come out in reverse: the glass ends first in the list.
    add(red);
    // The list ends up as glass, keyed, red. Drawn in that order the glass would blend with the
    // black background, so the right result proves that the passes decide.
    add(keyed);
    add(glass);
    scan(bitmap);
    const std::array<int, 3> greenTexel{0, 200, 0};
    // The glass mixes half white with what lies beneath. Over red, blue and green become 255 * 128
    // >> 8 = 127, while red becomes 65280 >> 8 = 255.
    const std::array<int, 3> glassOverRed{(255 * 128) >> 8, (255 * 128) >> 8,
                                          (255 * 128 + 255 * 128) >> 8};
    for (int y = 0; y < 2; y++) {
        // Column 4 is x = 0, where u is one half and the texture reaches its first key texel,
        // number 16. Left of it the green at depth 0.8 hides the glass at 0.5; right of it the
        // skipped texels must leave no depth behind, or the glass would be hidden there as well.
        for (int x = 0; x < 4; x++) EXPECT_EQ(bitmap.bgr(x, y), greenTexel) << x;
        for (int x = 4; x < 7; x++) EXPECT_EQ(bitmap.bgr(x, y), glassOverRed) << x;
    }
}

TEST_F(ScanTest, EdgesInterpolateLevelsDownTheRows) {
    // Left edge level 63 at the top to 0 at the bottom; right edge the same.
    viewport(4, 8);
    Bitmap bitmap(4, 8);
    FillBitmap(bitmap.view(), 0, 0, 0);
    add(MakePolygon({{-100, 8, 0.5f, 0, 0, 63},
                     {-100, 0, 0.5f, 0, 0, 0},
                     {100, 0, 0.5f, 0, 0, 0},
                     {100, 8, 0.5f, 0, 0, 63}},
                    SpanFlat, 0x808080));
    scan(bitmap);
    for (int row = 8; row >= 1; row--) {
        // The level falls evenly with height: row 4 gives 63 * 4 / 8 = 31.5.
        const float level = 63.0f * row / 8.0f;
        const int storedRow = 8 - row;
        const int byte = bitmap.bgr(1, storedRow)[0];  // x = -1: odd column
        // Level 31 leaves the colour as it is and each level away from it shifts a byte by 4. The
        // span may raise the level by up to 0.75 before cutting it, so two neighbouring levels are
        // accepted: at row 4 they are 31 and 32, giving 128 to 132.
        const int lo = std::clamp(128 + 4 * (static_cast<int>(level) - 31), 0, 255);
        const int hi = std::clamp(128 + 4 * (static_cast<int>(level + 0.75f) - 31), 0, 255);
        EXPECT_GE(byte, lo) << row;
        EXPECT_LE(byte, hi) << row;
    }
}

TEST_F(ScanTest, NothingIsDrawnWithoutRowsOrColumns) {
    for (auto [w, h] : {std::pair{0, 8}, std::pair{8, 0}, std::pair{-4, 8}}) {
        viewport(w, h);
        polygons_.clear();
        Bitmap bitmap(8, 8);
        FillBitmap(bitmap.view(), 7, 7, 7);
        // A viewport without rows has no buckets to insert into, so the polygon is left out there.
        // In the cases with a width of 0 or -4 it is inserted, and the scan itself has to draw
        // nothing.
        if (SoftScratchOf(root_).bucketCount > 0) add(Rectangle(-100, 100, -100, 100, SpanFlat, 0));
        scan(bitmap);
        EXPECT_EQ(map(bitmap, {7, 7, 7}), BlankRows(8, 8));
    }
}

}  // namespace
