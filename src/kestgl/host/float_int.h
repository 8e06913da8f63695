// The one conversion from floating point to a 32-bit integer. Anything the
// processor's truncating conversion cannot represent (NaN, infinities, values
// beyond the 32-bit range) gives the most negative integer, as x86 does,
// without undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr std::int32_t kIntegerIndefinite = INT32_MIN;

// Truncation toward zero.
inline std::int32_t TruncateToInt(double x) {
    // NaN fails both comparisons.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return kIntegerIndefinite;
    return static_cast<std::int32_t>(x);
}

// Rounding to the nearest integer with halves toward plus infinity: floor
// when it is strictly nearer, else ceil.
inline std::int32_t roundHalfUp(double x) {
    const double f = std::floor(x);
    const double c = std::ceil(x);
    return TruncateToInt(c - x > x - f ? f : c);
}
