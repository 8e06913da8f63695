// The rasterizer's fast conversions give what the general ones give.
#include "render/soft/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/float_int.h"

namespace {

// The fixed values sit at the edges of the conversions: 8388607.5 is the largest float with a
// fraction, 2147483520 the largest below 2^31, and -2147483904 the first below the 32-bit integer
// range.
std::vector<float> Samples() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.0f,           -0.0f,
                            0.5f,           -0.5f,
                            1.0f,           -1.0f,
                            0.49999997f,    2.5f,
                            -2.5f,          1e-30f,
                            -1e-30f,        255.99998f,
                            8388607.5f,     -8388607.5f,
                            8388608.0f,     -8388608.0f,
                            16777217.0f,    2147483520.0f,
                            2147483648.0f,  -2147483648.0f,
                            -2147483904.0f, 3e38f,
                            -3e38f,         inf,
                            -inf,           std::numeric_limits<float>::quiet_NaN()};
    // A sweep through fractions of both signs.
    for (int i = -2000; i <= 2000; i += 7) v.push_back(static_cast<float>(i) * 0.013f);
    return v;
}

// NaN, the infinities and values too large for an integer are compared too, so both functions must
// agree on them as well.
TEST(SoftConvert, TruncationMatchesTheGeneralHelper) {
    for (float x : Samples()) EXPECT_EQ(TruncateFloat(x), TruncateToInt(x)) << x;
}

TEST(SoftConvert, FloorAndCeilMatchTheLibraryUpToTheSignOfZero) {
    for (float x : Samples()) {
        const float f = FloorFloat(x), c = CeilFloat(x);
        // NaN compares unequal even to itself, so EXPECT_EQ would fail on a correct result.
        if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(f) && std::isnan(c));
            continue;
        }
        EXPECT_EQ(f, std::floor(x)) << x;
        EXPECT_EQ(c, std::ceil(x)) << x;
    }
}

TEST(SoftConvert, IntegerDifferencesRoundOnceFromTheExactValue) {
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    const std::int32_t small = std::numeric_limits<std::int32_t>::min();
    const std::int32_t pairs[][2] = {{0, 0},          {5, 9},        {big, small},
                                     {small, big},    {16777217, 0}, {16777219, -2},
                                     {-100000001, 3}, {big, -1},     {123456789, 987654321}};
    for (const auto& p : pairs) {
        // The subtraction runs in 64 bits, since big - small overflows 32. Converting each operand
        // first would round twice: 16777219 - (-2) is 16777221, which rounds to 16777220, while
        // 16777219 alone becomes 16777220 and adding 2 gives 16777222.
        const float expected = static_cast<float>(static_cast<std::int64_t>(p[0]) - p[1]);
        EXPECT_EQ(IntDifference(p[0], p[1]), expected) << p[0] << " - " << p[1];
    }
}

}  // namespace
