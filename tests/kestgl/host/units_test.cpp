/*
 * Pins down how numbers cross between script and engine, with fixed inputs that mostly sit on a
 * tie or at the edge of a range. Plain rounding and truncation to int come first, then the same
 * two operations held to the narrower script range. The last test sends vectors, angles, ranges,
 * colours and levels to the engine's units and mostly back again. The tests share no state and
 * need no machine, so each can run alone.
 */
#include "host/units.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "handles/vector_units.h"
#include "host/float_int.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// INT_MIN doubles as the answer for whatever does not fit an int, NaN and the infinities included.
// 2147483647.5 is such a case: the tie goes up to 2147483648, one past INT_MAX.
TEST(Units, RoundHalfUpSendsTiesTowardPlusInfinity) {
    struct Case {
        double x;
        int want;
    } cases[] = {
        {2.5, 3},
        {-2.5, -2},
        {1.5, 2},
        {-1.5, -1},
        {0.5, 1},
        {-0.5, 0},
        {2.4999, 2},
        {-2.5001, -3},
        {0.0, 0},
        {-0.0, 0},
        {7.0, 7},
        {-7.0, -7},
        {2147483647.0, INT_MAX},
        {-2147483648.0, INT_MIN},
        {2147483647.5, INT_MIN},
        {3e9, INT_MIN},
        {-3e9, INT_MIN},
        {kNaN, INT_MIN},
        {kInf, INT_MIN},
        {-kInf, INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundHalfUp(c.x), c.want) << c.x;
}

TEST(Units, TruncationAndIntegerWords) {
    EXPECT_EQ(TruncateToInt(2.9), 2);
    EXPECT_EQ(TruncateToInt(-2.9), -2);
    // The fraction is dropped before the range counts, so -2147483648.9 still fits as INT_MIN,
    // while 2147483648.0 is one too many.
    EXPECT_EQ(TruncateToInt(-2147483648.9), INT_MIN);
    EXPECT_EQ(TruncateToInt(2147483647.9), INT_MAX);
    EXPECT_EQ(TruncateToInt(2147483648.0), INT_MIN);
    EXPECT_EQ(TruncateToInt(kNaN), INT_MIN);
    // An integer word is the value shifted left by one, which loses the top bit: 21 gives 42, and
    // INT_MAX gives the same word as -1.
    EXPECT_EQ(tark::IntValue(-1), 0xFFFFFFFEu);
    EXPECT_EQ(tark::IntValue(INT_MIN), 0u);
    EXPECT_EQ(tark::IntValue(INT_MAX), 0xFFFFFFFEu);
    EXPECT_EQ(tark::IntValue(21), 42u);
}

// Unlike the plain conversions, these stop at the nearest end of the range, and only NaN gets the
// separate answer kNoScriptInt.
TEST(Units, ScriptIntegersSaturateAtThirtyOneBits) {
    constexpr int kMax = (1 << 30) - 1, kMin = -(1 << 30);
    struct Case {
        double x;
        int rounded, truncated;
    } cases[] = {
        {1073741822.5, kMax, 1073741822},
        {1073741823.5, kMax, kMax},
        {3e9, kMax, kMax},
        {kInf, kMax, kMax},
        {-1073741823.5, -1073741823, -1073741823},
        {-1073741824.5, kMin, kMin},
        {-3e9, kMin, kMin},
        {-kInf, kMin, kMin},
        {kNaN, kNoScriptInt, kNoScriptInt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptRoundHalfUp(c.x), c.rounded) << c.x;
        EXPECT_EQ(ScriptIntOf(c.x), c.truncated) << c.x;
    }
    // 1.1e7 units are 1.1e9 hundredths, above kMax of 1073741823. As a z the value is negated
    // first and so stops at kMin.
    EXPECT_EQ(lengthToScript(1.1e7f), kMax);
    EXPECT_EQ(vectorToScript(KVector3(0.0f, 0.0f, 1.1e7f)).z, kMin);
}

TEST(Units, ScriptAndEngineRoundTrips) {
    // z is reversed; 100 hundredths are one unit.
    const KVector3 v = vectorToEngine(250, -50, 100);
    EXPECT_FLOAT_EQ(v.x, 2.5f);
    EXPECT_FLOAT_EQ(v.y, -0.5f);
    EXPECT_FLOAT_EQ(v.z, -1.0f);
    const ScriptVector back = vectorToScript(v);
    EXPECT_EQ(back.x, 250);
    EXPECT_EQ(back.y, -50);
    EXPECT_EQ(back.z, 100);
    // The z of an answer is negated before it is rounded.
    EXPECT_EQ(vectorToScript(KVector3(0.025f, -0.025f, 0.025f)).z, -2);
    // -0.025 turns into 2.5 and rounds up to 3; rounding before negating would give 2.
    EXPECT_EQ(vectorToScript(KVector3(0.025f, -0.025f, -0.025f)).z, 3);
    const ScriptVectorF f = vectorFToScript(vectorFToEngine(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(f.z, 3.0f);

    // [16384 0 0] turns 90 degrees about Y.
    const KVector3 a = anglesToEngine(16384, 0, 0);
    EXPECT_EQ(a.y, 90.0f);
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(anglesToScript(a).aboutY, 16384);
    EXPECT_EQ(anglesToEngine(0, 32768, 0).x, 180.0f);

    EXPECT_EQ(rangeToEngine(units::kRangeInfinity), -10.0f);
    EXPECT_EQ(rangeToScript(-10.0f), units::kRangeInfinity);
    // The engine side holds the square of the distance: 300 is 3 units, hence 9, and 250.9 is cut
    // to 250, hence 6.25.
    EXPECT_FLOAT_EQ(rangeToEngine(300), 9.0f);
    EXPECT_EQ(rangeToScript(rangeToEngine(300)), 300);
    // The float twin: -20 (after truncation) is infinite, and reads back as -20.
    EXPECT_EQ(rangeFToEngine(-20.7f), -10.0f);
    EXPECT_EQ(rangeFToScript(rangeFToEngine(-20.0f)), -20.0f);
    EXPECT_FLOAT_EQ(rangeFToEngine(250.9f), 6.25f);

    EXPECT_EQ(colourToScript(colourToEngine(255)), 255);
    EXPECT_EQ(colourToScript(colourToEngine(128)), 128);
    EXPECT_EQ(blendToEngine(0x1ff), colourToEngine(255));
    EXPECT_EQ(levelToEngine(32), 0.5f);
    EXPECT_EQ(levelToScript(0.5f), 32);
    EXPECT_EQ(matrixToScript(matrixToEngine(-65536)), -65536);
    EXPECT_FLOAT_EQ(angleFToEngine(3.14159265f), 180.0f);
}

}  // namespace
