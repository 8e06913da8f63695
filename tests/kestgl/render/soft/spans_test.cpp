/*
 * Calls the flat, translucent and textured span functions directly on one bitmap row and compares
 * the pixel bytes and depths with values worked out by hand. A test makes a polygon with
 * RowPolygon or texturedRow, draws columns x0 up to but not including x1 through run, and reads
 * back with px and depthAt. The shade tables must be built before drawing, since polygons point
 * into them by default. The depth row persists between runs of one test, so a later opaque span
 * shows only where its depth is larger than what is stored.
 */
#include "render/soft/spans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/soft/tables.h"
#include "scene/material.h"
#include "soft_support.h"

namespace {

using soft_test::Bitmap;
using soft_test::MakePolygon;

// One bitmap row, x = 0 at column 20, and its depth row.
class SpanTest : public ::testing::Test {
protected:
    // Spans address pixels relative to x = 0, so starting at column 20 lets tests use negative x.
    // With 48 columns, x has to stay within -20 to 27.
    static constexpr int kCentre = 20;
    void SetUp() override {
        BuildShadeTables();
        // Larger depth is nearer, so a row of zeros lets any span of positive depth through.
        std::fill(std::begin(depth_), std::end(depth_), 0.0f);
    }
    std::uint8_t* centre() { return bitmap_.at(kCentre, 0); }
    // The depth row is shifted one entry against the bitmap: x = 0 is pixel column 20 but depth
    // entry 21. The offset handed to the span in run has to match this one.
    float& depthAt(int x) { return depth_[kCentre + 1 + x]; }
    // The default row is even, which gives a dither offset of 0 at even columns and a half at odd
    // ones. A whole level such as 31 is not changed by either.
    void run(SpanFunction span, const SoftPolygon& p, int x0, int x1, float d0, float d1,
             int row = 2) {
        span(centre(), depth_, kCentre + 1, &p, x0, x1, d0, d1, row);
    }
    std::array<int, 3> px(int x) { return bitmap_.bgr(kCentre + x, 0); }

    Bitmap bitmap_{48, 1};
    float depth_[64];
};

// A span whose whole row runs from x = a to x = b.
SoftPolygon RowPolygon(SpanFunction span, float a, float b, std::int32_t colour = 0xFFFFFF) {
    // MakePolygon fills in only the vertices and general fields, so the row's ends, levels and
    // depths are set by hand here. Level 31 is the neutral one, at which colours come out
    // unchanged.
    SoftPolygon p = MakePolygon({{a, 0}, {b, 0}, {b, 0}}, span, colour);
    p.leftX = a;
    p.rightX = b;
    p.leftLevel = p.rightLevel = 31.0f;
    p.leftDepth = p.rightDepth = 1.0f;
    return p;
}

TEST_F(SpanTest, FlatWritesBlueGreenRedOfTheMaterialColour) {
    bitmap_.fill(9, 9, 9);
    // A flat colour holds red in the high byte and blue in the low one, while pixels are stored
    // blue first: 0x123456 below becomes the bytes 0x56, 0x34, 0x12.
    SoftPolygon p = RowPolygon(SpanFlat, -10, 10, 0x0000FF);  // pure blue
    run(SpanFlat, p, -3, 3, 0.5f, 0.5f);
    for (int x = -3; x < 3; x++) EXPECT_EQ(px(x), (std::array<int, 3>{255, 0, 0})) << x;
    EXPECT_EQ(px(3), (std::array<int, 3>{9, 9, 9})) << "the right end is excluded";
    EXPECT_EQ(px(-4), (std::array<int, 3>{9, 9, 9}));
    EXPECT_FLOAT_EQ(depthAt(0), 0.5f);

    p = RowPolygon(SpanFlat, -10, 10, 0x123456);
    // Depth 0.75 is needed to replace the pixels that the first span left at 0.5.
    run(SpanFlat, p, -3, 3, 0.75f, 0.75f);
    EXPECT_EQ(px(0), (std::array<int, 3>{0x56, 0x34, 0x12}));
}

TEST_F(SpanTest, FlatColourAboveTwentyFourBitsDrawsNothing) {
    bitmap_.fill(9, 9, 9);
    SoftPolygon p = RowPolygon(SpanFlat, -10, 10, 0x1000000);
    run(SpanFlat, p, -3, 3, 0.5f, 0.5f);
    EXPECT_EQ(px(0), (std::array<int, 3>{9, 9, 9}));
    EXPECT_EQ(depthAt(0), 0.0f);
}

TEST_F(SpanTest, EdgesTruncatingToOneColumnDrawNothing) {
    bitmap_.fill(9, 9, 9);
    // Both ends truncate to column 2, so the row has no width to spread the level over and the
    // span is dropped, although run asks for columns -3 to 2.
    SoftPolygon p = RowPolygon(SpanFlat, 2.2f, 2.9f, 0x0000FF);
    run(SpanFlat, p, -3, 3, 0.5f, 0.5f);
    EXPECT_EQ(px(0), (std::array<int, 3>{9, 9, 9}));
}

TEST_F(SpanTest, DepthTiesKeepTheFirstPolygon) {
    bitmap_.fill(9, 9, 9);
    run(SpanFlat, RowPolygon(SpanFlat, -10, 10, 0x0000FF), -4, 4, 0.5f, 0.5f);
    // Same depth: fails; nearer on the right half only.
    run(SpanFlat, RowPolygon(SpanFlat, -10, 10, 0xFF0000), -4, 4, 0.5f, 0.5f);
    // At 0.25 this span is farther than the stored 0.5 and must fail; the next one, at a depth
    // barely above 0.5, must pass and turn the right half green. The left half stays blue because
    // the red span only tied.
    run(SpanFlat, RowPolygon(SpanFlat, -10, 10, 0x00FF00), 0, 4, 0.25f, 0.25f);
    run(SpanFlat, RowPolygon(SpanFlat, -10, 10, 0x00FF00), 0, 4, 0.5000001f, 0.5000001f);
    for (int x = -4; x < 0; x++) EXPECT_EQ(px(x), (std::array<int, 3>{255, 0, 0})) << x;
    for (int x = 0; x < 4; x++) EXPECT_EQ(px(x), (std::array<int, 3>{0, 255, 0})) << x;
    EXPECT_FLOAT_EQ(depthAt(1), 0.5000001f);
}

TEST_F(SpanTest, DepthInterpolatesAcrossTheSpan) {
    // The second depth belongs to the excluded end column: 0.8 over 8 columns is 0.1 a step, so x
    // = -4 gets 0.1, x = 3 gets 0.8, and 0.9 is never stored.
    run(SpanFlat, RowPolygon(SpanFlat, -10, 10), -4, 4, 0.1f, 0.9f);
    for (int x = -4; x < 4; x++) EXPECT_NEAR(depthAt(x), 0.1f + 0.1f * (x + 4), 1e-6f) << x;
    EXPECT_EQ(depthAt(4), 0.0f);
}

TEST_F(SpanTest, LevelRunsAlongTheWholeRowNotTheClippedSpan) {
    // Level 0 at x = -32, 63 at x = 32: at x = 0 about 31.5.
    SoftPolygon p = RowPolygon(SpanFlat, -32, 32, 0x646464);
    p.leftLevel = 0.0f;
    p.rightLevel = 63.0f;
    run(SpanFlat, p, 0, 8, 0.5f, 0.5f, 2);
    // s = 63 * 65536 / 64; L(x) = s * (x + 32), dithered by x & 1 on an even row.
    for (int x = 0; x < 8; x++) {
        // For x = 1 this is 63 / 64 * 33 + 0.5 = 32.98, so level 32 and a byte of 104. Had the
        // level run along the clipped span instead, x = 0 would have level 0 and come out black
        // rather than 100.
        const double level = 63.0 / 64.0 * (x + 32) + ((x & 1) ? 0.5 : 0.0);
        const int index = static_cast<int>(level);
        EXPECT_EQ(px(x)[0], std::clamp(100 + 4 * (index - 31), 0, 255)) << x;
    }
}

TEST_F(SpanTest, TranslucentRemapsEveryByteAndKeepsDepth) {
    std::vector<std::uint8_t> blend(kBlendTableBytes);
    BuildBlendTable(0x204080, 128, blend.data());  // half of the pixel plus half of the colour
    bitmap_.fill(200, 100, 0);
    SoftPolygon p = RowPolygon(SpanTranslucent, -10, 10);
    // The blend table takes the place of the shade table and is indexed by the bytes already in
    // the bitmap. The polygon only points at it, so the vector has to outlive the run.
    p.shadeTable = blend.data();
    depthAt(2) = 0.9f;  // a nearer opaque pixel
    run(SpanTranslucent, p, 0, 4, 0.5f, 0.5f);
    // The expected bytes are 164, 82 and 16; for byte 0, (128 * 128 + 200 * 128) >> 8 = 164.
    EXPECT_EQ(px(0), (std::array<int, 3>{(0x80 * 128 + 200 * 128) >> 8,
                                         (0x40 * 128 + 100 * 128) >> 8, (0x20 * 128) >> 8}));
    EXPECT_EQ(px(2), (std::array<int, 3>{200, 100, 0})) << "hidden by the nearer pixel";
    EXPECT_EQ(depthAt(0), 0.0f) << "translucent spans write no depth";
    EXPECT_EQ(px(-1), (std::array<int, 3>{200, 100, 0}));
}

// A 32 x 32 texture, texel (column c, row r) = red 8c, green 8r, blue 4 + c.
class TexturedSpanTest : public SpanTest {
protected:
    void SetUp() override {
        SpanTest::SetUp();
        texels_.resize(32 * 32 * 3);
        for (int r = 0; r < 32; r++)
            for (int c = 0; c < 32; c++) {
                // Texels are stored red first, the reverse of pixels. Red encodes the column and
                // green the row, so a drawn pixel tells which texel it came from.
                std::uint8_t* t = &texels_[3 * (r * 32 + c)];
                t[0] = static_cast<std::uint8_t>(8 * c);
                t[1] = static_cast<std::uint8_t>(8 * r);
                t[2] = static_cast<std::uint8_t>(4 + c);
            }
    }
    // Row from x = 0 to 32 covering u 0..1 (256ths times depth), v fixed.
    SoftPolygon texturedRow(SpanFunction span, float leftU, float rightU, float v,
                            float leftDepth = 1.0f, float rightDepth = 1.0f) {
        // U and V are stored multiplied by the depth at their end, so that they run linearly
        // across the row and dividing by the interpolated depth gives the true coordinate back. A
        // coordinate of 256 is one full texture, hence 8 units to a texel here.
        SoftPolygon p = RowPolygon(span, 0, 32);
        p.texels = texels_.data();
        p.textureWidth = p.textureHeight = 32;
        p.leftDepth = leftDepth;
        p.rightDepth = rightDepth;
        p.leftU = leftU * leftDepth;
        p.rightU = rightU * rightDepth;
        p.leftV = v * leftDepth;
        p.rightV = v * rightDepth;
        p.colour = 0x7F7F7F;  // no texel has this key
        return p;
    }
    // Pixel bytes of texel (c, r) at the neutral level.
    static std::array<int, 3> texel(int c, int r) { return {4 + c, 8 * r, 8 * c}; }
    std::vector<std::uint8_t> texels_;
};

TEST_F(TexturedSpanTest, AffineRowMapsOneTexelPerPixelReversingTheBytes) {
    // With equal depths u grows by 8 a pixel, which is one column. A v of 41 lies just inside row
    // 5, as 41 / 8 = 5.125.
    SoftPolygon p = texturedRow(SpanTextured, 0.0f, 256.0f, 5 * 8.0f + 1.0f);
    run(SpanTextured, p, 0, 20, 1.0f, 1.0f);  // one block of 16 and 4 more
    for (int x = 0; x < 20; x++) EXPECT_EQ(px(x), texel(x, 5)) << x;
    EXPECT_FLOAT_EQ(depthAt(7), 1.0f);
}

TEST_F(TexturedSpanTest, ClippedStartKeepsTheMapping) {
    SoftPolygon p = texturedRow(SpanTextured, 0.0f, 256.0f, 0.0f);
    // The mapping must be taken from the row's left end at x = 0, not from the first drawn pixel:
    // at x = 7, u is 56 and the column 7.
    run(SpanTextured, p, 7, 29, 1.0f, 1.0f);
    for (int x = 7; x < 29; x++) EXPECT_EQ(px(x), texel(x, 0)) << x;
}

TEST_F(TexturedSpanTest, CoordinatesWrapAroundTheTexture) {
    // u = 1.0 addresses column 0 again.
    SoftPolygon p = texturedRow(SpanTextured, 256.0f, 512.0f, 0.0f);
    run(SpanTextured, p, 0, 8, 1.0f, 1.0f);
    for (int x = 0; x < 8; x++) EXPECT_EQ(px(x), texel(x, 0)) << x;
    // u = -1/65536 addresses the last column.
    const float minusOne = -1.0f / 256.0f;
    p = texturedRow(SpanTextured, minusOne, minusOne, 0.0f);
    // Depth 2 gets past the 1 stored by the first run. The tiny negative u must round down to
    // column -1, which wraps to 31; rounding toward zero would give column 0.
    run(SpanTextured, p, 0, 3, 2.0f, 2.0f);
    for (int x = 0; x < 3; x++) EXPECT_EQ(px(x), texel(31, 0)) << x;
}

TEST_F(TexturedSpanTest, PerspectiveIsExactAtBlockEnds) {
    // Depth 1 on the left, 0.25 on the right: u = 256 s / (4 - 3 s) at s = x / 32.
    SoftPolygon p = texturedRow(SpanTextured, 0.0f, 256.0f, 0.0f, 1.0f, 0.25f);
    run(SpanTextured, p, 0, 32, 1.0f, 0.25f);
    // One texture width is 65536 in this fixed-point form and a texel 2048. At x = 16, s = 0.5
    // gives 13107.2 / 2048 = 6.4, so column 6, where an affine mapping would give 16.
    auto columnAt = [](int x) {
        const double s = x / 32.0;
        return static_cast<int>(std::floor(65536.0 * s / (4.0 - 3.0 * s) / 2048.0));
    };
    EXPECT_EQ(px(0), texel(0, 0));
    EXPECT_EQ(px(16), texel(columnAt(16), 0));
    int previous = 0;
    for (int x = 0; x < 32; x++) {
        // Red is 8 times the column, so dividing it by 8 recovers the column that was sampled.
        const int column = px(x)[2] / 8;
        EXPECT_GE(column, previous) << x;
        // Inside a block the steps are linear toward the exact end value.
        if (x < 16) {
            EXPECT_LE(std::abs(column - columnAt(x)), 1) << x;
        }
        previous = column;
    }
    EXPECT_LT(columnAt(8), 8) << "the fixture must be far from affine";
}

TEST_F(TexturedSpanTest, UnsupportedSizesDrawNothing) {
    bitmap_.fill(9, 9, 9);
    std::vector<std::uint8_t> big(100 * 100 * 3, 50);
    SoftPolygon p = texturedRow(SpanTextured, 0.0f, 256.0f, 0.0f);
    p.texels = big.data();
    p.textureWidth = p.textureHeight = 100;
    run(SpanTextured, p, 0, 8, 1.0f, 1.0f);
    EXPECT_EQ(px(0), (std::array<int, 3>{9, 9, 9}));
    // The refused pairs are a size that is no power of two and two shapes of 4 to 1; the accepted
    // ones are square or 2 to 1.
    EXPECT_FALSE(SoftTextureSizeSupported(100, 100));
    EXPECT_FALSE(SoftTextureSizeSupported(1024, 256));
    EXPECT_FALSE(SoftTextureSizeSupported(32, 128));
    EXPECT_TRUE(SoftTextureSizeSupported(1024, 512));
    EXPECT_TRUE(SoftTextureSizeSupported(32, 32));
    EXPECT_TRUE(SoftTextureSizeSupported(512, 1024));
}

TEST_F(TexturedSpanTest, DitherFollowsTheSpanStartNotTheColumn) {
    // Level 30.5 on an even row: the first pixel of a textured span takes the
    // even-column offset wherever it starts; a flat span follows the column.
    for (int start : {3, 4}) {
        bitmap_.fill(0, 0, 0);
        // Without this reset the depth of 2 left by the flat span of the first pass would hide the
        // textured span of the second, which is drawn at 1.
        std::fill(std::begin(depth_), std::end(depth_), 0.0f);
        SoftPolygon t = texturedRow(SpanTextured, 0.0f, 256.0f, 0.0f);
        t.leftLevel = t.rightLevel = 30.5f;
        run(SpanTextured, t, start, start + 2, 1.0f, 1.0f, 2);
        // Level 30 takes 4 from a byte: for start 3 the red of column 3 is 24 and becomes 20. One
        // pixel on, 30.5 + 0.5 reaches level 31 and the texel is unchanged.
        EXPECT_EQ(px(start)[2], 8 * start - 4) << "level 30 at the span's first pixel";
        EXPECT_EQ(px(start + 1)[2], 8 * (start + 1)) << "level 31 at its second";

        SoftPolygon f = RowPolygon(SpanFlat, 0, 32, 0x646464);
        f.leftLevel = f.rightLevel = 30.5f;
        run(SpanFlat, f, start, start + 2, 2.0f, 2.0f, 2);
        // Column 3 is odd and reaches level 31, giving 100; when the span starts at 4 it is not
        // drawn and keeps the 0 of the fill.
        EXPECT_EQ(px(3)[0], start == 3 ? 100 : 0);
        EXPECT_EQ(px(4)[0], 96);
    }
}

TEST_F(TexturedSpanTest, KeyedTexelsLeaveHoles) {
    // Key: texel column 2 of row 0 (red 16, green 0, blue 6).
    bitmap_.fill(9, 9, 9);
    depthAt(2) = 0.0f;
    SoftPolygon p = texturedRow(SpanTexturedKeyed, 0.0f, 256.0f, 0.0f);
    // The key has red in its low byte, the opposite order to a flat polygon's colour.
    p.colour = (6 << 16) | (0 << 8) | 16;  // blue << 16 | green << 8 | red
    run(SpanTexturedKeyed, p, 0, 5, 0.5f, 0.5f);
    EXPECT_EQ(px(1), texel(1, 0));
    EXPECT_EQ(px(2), (std::array<int, 3>{9, 9, 9}));
    EXPECT_EQ(depthAt(2), 0.0f) << "the hole writes no depth";
    EXPECT_FLOAT_EQ(depthAt(3), 0.5f);
    // The same texture unkeyed fills the hole.
    run(SpanTextured, texturedRow(SpanTextured, 0.0f, 256.0f, 0.0f), 0, 5, 0.75f, 0.75f);
    EXPECT_EQ(px(2), texel(2, 0));
}

TEST_F(TexturedSpanTest, KeyedBlendAveragesWithThePixelAndKeepsDepth) {
    // Uniform texel 100, 100, 100.
    std::fill(texels_.begin(), texels_.end(), 100);
    texels_[0] = texels_[1] = texels_[2] = 0;  // column 0 of row 0: the key (black)
    SoftPolygon p = texturedRow(SpanTexturedKeyedBlend, 0.0f, 256.0f, 0.0f);
    p.colour = 0;
    // The odd 201 shows that the average rounds down: (100 + 201) / 2 gives 150, not 151.
    bitmap_.fill(200, 201, 0);
    run(SpanTexturedKeyedBlend, p, 0, 4, 0.5f, 0.5f);
    EXPECT_EQ(px(0), (std::array<int, 3>{200, 201, 0})) << "keyed texel";
    EXPECT_EQ(px(1), (std::array<int, 3>{150, 150, 50}));
    EXPECT_EQ(depthAt(1), 0.0f);
    // Behind a nearer pixel nothing is blended.
    depthAt(3) = 0.9f;
    // Column 3 already holds the blend of the first run. A second blend would give (100 + 150) / 2
    // = 125 in byte 0, so an unchanged 150 proves that the depth test held.
    run(SpanTexturedKeyedBlend, p, 3, 4, 0.5f, 0.5f);
    EXPECT_EQ(px(3), (std::array<int, 3>{150, 150, 50}));
}

TEST_F(TexturedSpanTest, FogBlockShadesTexels) {
    BuildFogTables(0x000000);
    SoftPolygon p = texturedRow(SpanTextured, 0.0f, 256.0f, 0.0f);
    // Block 8 of 16 toward black halves the texel: the bytes 14, 0, 80 become 7, 0, 40.
    p.shadeTable = ShadeTableBlock(8);
    run(SpanTextured, p, 10, 11, 1.0f, 1.0f);
    const std::array<int, 3> t = texel(10, 0);
    EXPECT_EQ(px(10), (std::array<int, 3>{t[0] * 8 >> 4, t[1] * 8 >> 4, t[2] * 8 >> 4}));
}

}  // namespace
