// Four floats at a time: whether the whole-number layout writes each as an
// integer, and which (M3DformatNumber's quick forms, for the header line).
// Inline, for the writer's hottest line; m3d-internal.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace m3d_whole4 {

// 360 / 65536, exact: the degrees of an angle read from a whole number.
inline constexpr double kTurnToDegrees = 0.0054931640625;

// Two doubles from the high lanes' or the low lanes' 32-bit words w,
// each 2^(w - 1023) once shifted into a double's exponent.
[[gnu::always_inline]] inline __m128d powersOfTwo(__m128i words, bool high) {
    const __m128i shifted = _mm_slli_epi32(words, 20);
    const __m128i zero = _mm_setzero_si128();
    return _mm_castsi128_pd(high ? _mm_unpackhi_epi32(zero, shifted)
                                 : _mm_unpacklo_epi32(zero, shifted));
}

// The test for two values in hundredths (x = v x 100, exact), given 50
// units in the last place of each (`ulp50`) and whether each lies on its
// binade's edge (all ones), where the gap toward zero is half: the value
// holds the whole numbers within half a gap of x, the nearest first.
[[gnu::always_inline]] inline bool hundredthsPair(__m128d x, __m128d ulp50, __m128d edge,
                                                  __m128i* n) {
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d magnitude = _mm_andnot_pd(sign, x);
    if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(2147483647.0))) != 3) return false;
    *n = _mm_cvtpd_epi32(x);  // to the nearest, ties to even
    // The candidate's distance from the product, away from zero positive.
    const __m128d off = _mm_xor_pd(_mm_sub_pd(_mm_cvtepi32_pd(*n), x), _mm_and_pd(x, sign));
    const __m128d toward = _mm_sub_pd(ulp50, _mm_and_pd(edge, _mm_mul_pd(ulp50, _mm_set1_pd(0.5))));
    const __m128d inside = _mm_and_pd(_mm_cmplt_pd(off, ulp50),
                                      _mm_cmpgt_pd(off, _mm_sub_pd(_mm_setzero_pd(), toward)));
    // Near a half, the full search decides.
    const __m128d clear = _mm_cmplt_pd(_mm_andnot_pd(sign, off), _mm_set1_pd(0.5 - 0x1p-20));
    return _mm_movemask_pd(_mm_and_pd(inside, clear)) == 3;
}

// The same for two angles: n x kTurnToDegrees to the nearest float is v.
[[gnu::always_inline]] inline bool anglePair(__m128 v, __m128i* n) {
    const __m128d d = _mm_cvtps_pd(v);
    const __m128d scaled = _mm_mul_pd(d, _mm_set1_pd(1.0 / kTurnToDegrees));
    if (_mm_movemask_pd(
            _mm_cmplt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), scaled), _mm_set1_pd(2147483647.0))) != 3)
        return false;
    *n = _mm_cvtpd_epi32(scaled);
    const __m128d whole = _mm_cvtepi32_pd(*n);
    const __m128d clear = _mm_cmplt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(whole, scaled)),
                                       _mm_set1_pd(0.5 - 0x1p-20));
    const __m128 read = _mm_cvtpd_ps(_mm_mul_pd(whole, _mm_set1_pd(kTurnToDegrees)));
    const int same = _mm_movemask_ps(_mm_cmpeq_ps(read, v)) & 3;
    return same == 3 && _mm_movemask_pd(clear) == 3;
}

}  // namespace m3d_whole4

// Four values in hundredths: true when each is written as the whole number
// in its lane of *n. False leaves them to M3DformatNumber.
[[gnu::always_inline]] inline bool M3DwholeHundredths4(__m128 values, __m128i* n) {
    using namespace m3d_whole4;
    const __m128i bits = _mm_castps_si128(values);
    // The exponent fields, at least 1 (a subnormal's unit), and each unit
    // x 2^-150 as a double's exponent: 2^(e - 150) is e + 873 there.
    __m128i e = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff));
    e = _mm_sub_epi32(e, _mm_cmpeq_epi32(e, _mm_setzero_si128()));
    const __m128i fields = _mm_add_epi32(e, _mm_set1_epi32(873));
    const __m128i edge32 =
        _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7fffff)), _mm_setzero_si128());
    const __m128d fifty = _mm_set1_pd(50.0);
    __m128i low, high;
    if (!hundredthsPair(_mm_mul_pd(_mm_cvtps_pd(values), _mm_set1_pd(100.0)),
                        _mm_mul_pd(powersOfTwo(fields, false), fifty),
                        _mm_castsi128_pd(_mm_unpacklo_epi32(edge32, edge32)), &low) ||
        !hundredthsPair(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(values, values)), _mm_set1_pd(100.0)),
                        _mm_mul_pd(powersOfTwo(fields, true), fifty),
                        _mm_castsi128_pd(_mm_unpackhi_epi32(edge32, edge32)), &high))
        return false;
    *n = _mm_unpacklo_epi64(low, high);
    return true;
}

// The same for four angles.
[[gnu::always_inline]] inline bool M3DwholeAngles4(__m128 values, __m128i* n) {
    using namespace m3d_whole4;
    __m128i low, high;
    if (!anglePair(values, &low) || !anglePair(_mm_movehl_ps(values, values), &high)) return false;
    *n = _mm_unpacklo_epi64(low, high);
    return true;
}

// The lengths of "%d" of four integers: a digit, one more at each power of
// ten reached (compared unsigned: the magnitude of INT32_MIN is 2^31), and
// the minus sign.
[[gnu::always_inline]] inline __m128i M3DintLengths4(__m128i v) {
    const __m128i sign = _mm_srai_epi32(v, 31);
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i m = _mm_xor_si128(_mm_sub_epi32(_mm_xor_si128(v, sign), sign), bias);
    // Each comparison against 10^k - 1, biased, is -1 where reached; summed
    // as a tree, which keeps the chain short.
    auto reached = [&m](std::uint32_t below) {
        return _mm_cmpgt_epi32(m, _mm_set1_epi32(static_cast<std::int32_t>(below ^ 0x80000000u)));
    };
    const __m128i a = _mm_add_epi32(reached(9u), reached(99u));
    const __m128i b = _mm_add_epi32(reached(999u), reached(9999u));
    const __m128i c = _mm_add_epi32(reached(99999u), reached(999999u));
    const __m128i d = _mm_add_epi32(reached(9999999u), reached(99999999u));
    const __m128i e = _mm_add_epi32(reached(999999999u), sign);
    const __m128i all = _mm_add_epi32(_mm_add_epi32(a, b), _mm_add_epi32(_mm_add_epi32(c, d), e));
    return _mm_sub_epi32(_mm_set1_epi32(1), all);
}
