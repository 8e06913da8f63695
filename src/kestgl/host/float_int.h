// The conversions from floating point to integers. TruncateToInt is the
// processor's own truncation: anything it cannot represent (NaN, infinities,
// values beyond the 32-bit range) gives the most negative integer, as x86
// does, without undefined behaviour. Integers that a script or a written
// text receives saturate instead (ScriptIntOf, SaturateToInt).
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr std::int32_t kIntegerIndefinite = INT32_MIN;

// Script integers are held in 31 bits: beyond these they would wrap.
inline constexpr std::int32_t kScriptIntMax = (1 << 30) - 1;
inline constexpr std::int32_t kScriptIntMin = -(1 << 30);
// What ScriptIntOf answers for NaN, which no integer stands for: outside the
// script range, so that the answer helpers can give nil in its place.
inline constexpr std::int32_t kNoScriptInt = INT32_MIN;

// Truncation toward zero.
inline std::int32_t TruncateToInt(double x) {
    // NaN fails both comparisons.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return kIntegerIndefinite;
    return static_cast<std::int32_t>(x);
}

// The whole number nearest to x, halves toward plus infinity: floor when it
// is strictly nearer, else ceil. NaN and infinities stay as they are.
inline double RoundHalfUpValue(double x) {
    const double f = std::floor(x);
    const double c = std::ceil(x);
    return c - x > x - f ? f : c;
}

// Rounding to the nearest integer with halves toward plus infinity.
inline std::int32_t RoundHalfUp(double x) { return TruncateToInt(RoundHalfUpValue(x)); }

// Truncation toward zero, saturated at [low, high]; NaN gives `nan`.
inline std::int32_t SaturateToInt(double x, std::int32_t low, std::int32_t high, std::int32_t nan) {
    if (std::isnan(x)) return nan;
    if (x <= static_cast<double>(low)) return low;
    if (x >= static_cast<double>(high)) return high;
    return static_cast<std::int32_t>(x);
}

// Every float that becomes a script integer goes through here: truncated
// toward zero, saturated at the script range (infinities included), and
// kNoScriptInt for NaN.
inline std::int32_t ScriptIntOf(double x) {
    return SaturateToInt(x, kScriptIntMin, kScriptIntMax, kNoScriptInt);
}
// The same after rounding with halves upward.
inline std::int32_t ScriptRoundHalfUp(double x) { return ScriptIntOf(RoundHalfUpValue(x)); }
