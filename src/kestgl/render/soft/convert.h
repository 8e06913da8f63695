// Conversions of the software rasterizer's hot paths, each giving exactly
// what the general helpers give, without their cost on a 32-bit build.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// Truncation toward zero; NaN and values beyond the 32-bit range give the
// most negative integer, as TruncateToInt does (the processor's own answer).
inline std::int32_t TruncateFloat(float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }

// a - b as a float, rounded once from the exact difference: both fit a
// double exactly and so does their difference, which the conversion then
// rounds as a 64-bit integer difference would be.
inline float IntDifference(std::int32_t a, std::int32_t b) {
    return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
}

// floor and ceil, exact, without the library's general path: floats of
// magnitude 2^23 and above are integers already (as are infinities), and
// NaN stays NaN. Only the sign of a zero result may differ.
inline float FloorFloat(float x) {
    if (!(x < 8388608.0f && x > -8388608.0f)) return x;
    const float t = static_cast<float>(_mm_cvttss_si32(_mm_set_ss(x)));
    return t > x ? t - 1.0f : t;
}
inline float CeilFloat(float x) {
    if (!(x < 8388608.0f && x > -8388608.0f)) return x;
    const float t = static_cast<float>(_mm_cvttss_si32(_mm_set_ss(x)));
    return t < x ? t + 1.0f : t;
}
