/*
 * Checks the light and fog tables entry by entry, then the dither pattern, both as a table and
 * through a flat span. BuildShadeTables runs before each table test and fills the unfogged block
 * as well as fog blocks toward white; BuildFogTables then redoes the fogged blocks for another
 * background. The tables are shared by the whole program, so what one call builds stays in place
 * until a later build replaces it.
 */
#include "render/soft/tables.h"

#include <gtest/gtest.h>

#include "render/soft/spans.h"
#include "soft_support.h"

namespace {

using soft_test::Bitmap;
using soft_test::MakePolygon;

// Reads one table byte. Channels follow the pixel's byte order, so 0 is blue and 2 is red.
int Shade(int fog, int level, int channel, int value) {
    return ShadeTableBlock(fog)[level * kShadeEntryBytes + channel * 256 + value];
}

class ShadeTablesTest : public ::testing::Test {
protected:
    void SetUp() override { BuildShadeTables(); }
};

TEST_F(ShadeTablesTest, FogBlockZeroAddsFourPerLevelAndKeepsBlack) {
    struct Case {
        int level, value, expected;
    } cases[] = {
        {31, 1, 1},     {31, 128, 128}, {31, 255, 255},  // neutral level is the identity
        {63, 100, 228}, {63, 127, 255}, {63, 1, 129},    // +128, clamped at 255
        {0, 200, 76},   {0, 124, 0},    {0, 125, 1},     // -124, clamped at 0
        {32, 10, 14},   {30, 10, 6},
    };
    for (const Case& c : cases) {
        for (int channel = 0; channel < 3; channel++) {
            EXPECT_EQ(Shade(0, c.level, channel, c.value), c.expected)
                << "level " << c.level << " value " << c.value << " channel " << channel;
        }
    }
    for (int level = 0; level < kLightLevels; level++) {
        for (int fog = 0; fog < kFogLevels; fog++) {
            // Slot 3 of every entry stays zero.
            EXPECT_EQ(Shade(fog, level, 3, 77), 0);
        }
        // Black is an exception to the four per level: at level 63 the sum would give 128, yet the
        // entry stays 0.
        EXPECT_EQ(Shade(0, level, 0, 0), 0) << level;
    }
}

TEST_F(ShadeTablesTest, LoadBuildsFogTowardWhite) {
    for (int level : {0, 31, 63}) {
        for (int value : {0, 1, 100, 255}) {
            // The unfogged block treats the three channels alike, so channel 0 serves as the
            // starting value for each of them. Value 100 at level 31 with fog 8 gives (100 * 8 +
            // 255 * 8) >> 4 = 177.
            const int t0 = Shade(0, level, 0, value);
            for (int fog : {1, 8, 15}) {
                for (int channel = 0; channel < 3; channel++) {
                    EXPECT_EQ(Shade(fog, level, channel, value),
                              (t0 * (16 - fog) + 255 * fog) >> 4);
                }
            }
        }
    }
}

TEST_F(ShadeTablesTest, RedBackgroundFadesOnlyTheRedChannelTowardFull) {
    BuildFogTables(0x0000FF);  // PackedColour: red in the low byte
    for (int level = 0; level < kLightLevels; level++) {
        for (int value = 0; value < 256; value++) {
            const int t0 = Shade(0, level, 0, value);
            EXPECT_EQ(Shade(15, level, 2, value), (t0 + 15 * 255) >> 4);
            // Even a black entry gets 15 * 255 >> 4 = 239, as the strongest fog block leaves one
            // sixteenth of the unfogged value.
            EXPECT_GE(Shade(15, level, 2, value), 239);
            EXPECT_EQ(Shade(15, level, 0, value), t0 >> 4);
            EXPECT_EQ(Shade(15, level, 1, value), t0 >> 4);
        }
    }
    // Blue is the high byte of the colour and goes to pixel byte 0.
    BuildFogTables(0x7F0000);
    // Works out to 1024 >> 4 = 64; red has no background share, so its 8 >> 4 is 0.
    EXPECT_EQ(Shade(8, 31, 0, 1), (1 * 8 + 0x7F * 8) >> 4);
    EXPECT_EQ(Shade(8, 31, 2, 1), (1 * 8) >> 4);
}

TEST_F(ShadeTablesTest, TheSameColourRebuildsOnce) {
    BuildFogTables(0x112233);
    // Points at red value 40 at the neutral level of fog block 5. Spoiling this byte makes a
    // rebuild visible, since a rebuild would overwrite it.
    std::uint8_t* probe = ShadeTableBlock(5) + 31 * kShadeEntryBytes + 2 * 256 + 40;
    const std::uint8_t built = *probe;
    *probe = static_cast<std::uint8_t>(built ^ 0x5A);
    BuildFogTables(0x112233);
    EXPECT_EQ(*probe, built ^ 0x5A) << "rebuilt although the colour did not change";
    // Another colour has to come in between to force a rebuild; going back to the first one then
    // restores the spoiled byte for later tests too.
    BuildFogTables(0x112234);
    BuildFogTables(0x112233);
    EXPECT_EQ(*probe, built);
}

TEST(kDitherOffsets, TableByRowAndColumnParity) {
    // The index is twice the row's parity plus the column's, and the offsets are 16-bit fractions
    // of a level: 0, 0.5, 0.75 and 0.25.
    EXPECT_EQ(kDitherOffsets[0], 0u);
    EXPECT_EQ(kDitherOffsets[1], 0x8000u);
    EXPECT_EQ(kDitherOffsets[2], 0xC000u);
    EXPECT_EQ(kDitherOffsets[3], 0x4000u);
}

// A level of 30.5 lands on 30 or 31 by the 2 x 2 pattern: value 100 stays
// 100 at level 31 and becomes 96 at level 30.
TEST_F(ShadeTablesTest, HalfLevelDithersByRowAndColumn) {
    float depth[32] = {};
    for (int row : {2, 3}) {
        Bitmap bitmap(16, 1);
        SoftPolygon p = MakePolygon({{-8, 0}, {8, 0}, {8, 0}}, SpanFlat, 0x646464);
        p.leftX = -8.0f;
        p.rightX = 8.0f;
        p.leftLevel = p.rightLevel = 30.5f;
        // Both rows are drawn at depth 0.5, and a tie fails, so the second pass would draw nothing
        // on the first one's depths.
        for (float& d : depth) d = 0.0f;
        SpanFlat(bitmap.at(8, 0), depth, 9, &p, -4, 4, 0.5f, 0.5f, row);
        for (int x = -4; x < 4; x++) {
            const bool oddColumn = (x & 1) != 0;
            const bool oddRow = (row & 1) != 0;
            // At 30.5 the offsets 0.5 and 0.75 reach level 31, while 0 and 0.25 stay in level 30.
            // The former belong to the pixels whose row and column parity differ.
            const int expected = (oddColumn != oddRow) ? 100 : 96;
            EXPECT_EQ(bitmap.bgr(8 + x, 0)[0], expected) << "row " << row << " x " << x;
        }
    }
}

}  // namespace
