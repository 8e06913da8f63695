#include "mix_runs.h"

#include <atomic>
#include <cstring>

#include "dsound/test_hooks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ds::detail {
namespace {

std::atomic<bool> scalarOnly{false};

// ---- the scalar forms

void addRunScalar(const WaveFormat& f, const void* frames, std::uint32_t n, std::int32_t* acc,
                  const FixedGains& g) {
    const std::int32_t gl = g.l, gr = g.r;
    if (f.bitsPerSample == 16) {
        const auto* s = static_cast<const std::int16_t*>(frames);
        if (f.channels == 1) {
            for (std::uint32_t i = 0; i < n; i++) {
                acc[2 * i] += scaleSample(s[i], gl);
                acc[2 * i + 1] += scaleSample(s[i], gr);
            }
        } else if (!g.mono) {
            for (std::uint32_t i = 0; i < n; i++) {
                acc[2 * i] += scaleSample(s[2 * i], gl);
                acc[2 * i + 1] += scaleSample(s[2 * i + 1], gr);
            }
        } else {
            for (std::uint32_t i = 0; i < n; i++) {
                const std::int32_t m = (s[2 * i] + s[2 * i + 1]) >> 1;
                acc[2 * i] += scaleSample(m, gl);
                acc[2 * i + 1] += scaleSample(m, gr);
            }
        }
        return;
    }
    const auto* s = static_cast<const std::uint8_t*>(frames);
    for (std::uint32_t i = 0; i < n; i++) {
        std::int32_t l = (s[i * f.channels] - 128) * 256,
                     r = (s[i * f.channels + f.channels - 1] - 128) * 256;
        if (g.mono) l = r = (l + r) >> 1;
        acc[2 * i] += scaleSample(l, gl);
        acc[2 * i + 1] += scaleSample(r, gr);
    }
}

std::int16_t round16(float v) {
    v = v >= 0 ? v + 0.5f : v - 0.5f;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(v);
}

void convertScalar(const WaveFormat& f, const std::int32_t* stereo, std::uint32_t n, float gl,
                   float gr, std::uint8_t* p) {
    for (std::uint32_t i = 0; i < n; i++) {
        float l = static_cast<float>(stereo[2 * i]) * gl,
              r = static_cast<float>(stereo[2 * i + 1]) * gr;
        if (f.channels == 1) l = r = (l + r) * 0.5f;
        for (int c = 0; c < f.channels; c++) {
            const std::int16_t s = round16(c == 0 ? l : r);
            if (f.bitsPerSample == 16) {
                std::memcpy(p, &s, 2);
                p += 2;
            } else {
                *p++ = static_cast<std::uint8_t>((s >> 8) + 128);
            }
        }
    }
}

#if defined(__SSE2__)
// ---- the SSE2 forms: 16-bit lanes of left and right samples in turn

// A gain per lane, g = 65536 h + l: l (l - 65536 from 32768 on, as pmulhw
// reads it) and a mask of the lanes where g >= 32768.
struct LaneGains {
    __m128i low, high;
};

LaneGains laneGains(const FixedGains& g) {
    const auto low = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFFFu; };
    const auto high = [](std::int32_t v) { return v >= 32768 ? 0xFFFFu : 0u; };
    return {_mm_set1_epi32(static_cast<int>(low(g.r) << 16 | low(g.l))),
            _mm_set1_epi32(static_cast<int>(high(g.r) << 16 | high(g.l)))};
}

// scaleSample in 16-bit lanes: with the product p = 65536 hi + lo (lo
// unsigned), (p + 0x8000) >> 16 is hi plus lo's top bit; for a gain of
// 32768 or more pmulhw took 65536 too little of it, which adds s to hi.
// The result of a 16-bit sample and a gain up to 1.0 fits 16 bits.
inline __m128i scaled(__m128i s, const LaneGains& g) {
    const __m128i lo = _mm_mullo_epi16(s, g.low);
    const __m128i hi = _mm_add_epi16(_mm_mulhi_epi16(s, g.low), _mm_and_si128(s, g.high));
    return _mm_add_epi16(hi, _mm_srli_epi16(lo, 15));
}

// Adds 8 lanes into 8 sums.
inline void addLanes(std::int32_t* acc, __m128i v) {
    auto* a = reinterpret_cast<__m128i*>(acc);
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), lo));
    _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), hi));
}

// Left and right of each frame both replaced by their mean, rounded down:
// (l >> 1) + (r >> 1) + (l & r & 1), which needs no wider lane.
inline __m128i pairMeans(__m128i s) {
    const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(2, 3, 0, 1)),
                                                _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i odd = _mm_and_si128(_mm_and_si128(s, swapped), _mm_set1_epi16(1));
    return _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(s, 1), _mm_srai_epi16(swapped, 1)), odd);
}

// Stereo frames in lanes, four at a time: mixed as they are, or (Mono) as
// one point. The 8-bit frames come eight at a time, each half widened.
template <bool Mono>
std::uint32_t addStereo16(const std::int16_t* s, std::uint32_t n, std::int32_t* acc,
                          const LaneGains& lg) {
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
        addLanes(acc + 2 * i, scaled(Mono ? pairMeans(v) : v, lg));
    }
    return i;
}

// 16 bytes of 8-bit samples as two vectors of 16-bit ones: (s - 128) * 256
// is the byte with its top bit flipped, as the high byte of a lane.
inline void widen8(const std::uint8_t* s, __m128i* lo, __m128i* hi) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                                    _mm_set1_epi8(static_cast<char>(0x80)));
    *lo = _mm_unpacklo_epi8(_mm_setzero_si128(), v);
    *hi = _mm_unpackhi_epi8(_mm_setzero_si128(), v);
}

template <bool Mono>
std::uint32_t addStereo8(const std::uint8_t* s, std::uint32_t n, std::int32_t* acc,
                         const LaneGains& lg) {
    std::uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i a, b;
        widen8(s + 2 * i, &a, &b);
        addLanes(acc + 2 * i, scaled(Mono ? pairMeans(a) : a, lg));
        addLanes(acc + 2 * i + 8, scaled(Mono ? pairMeans(b) : b, lg));
    }
    return i;
}

// Eight samples of one channel heard on both sides (a channel is its own
// mean): eight stereo frames.
inline void addBothSides(std::int32_t* acc, __m128i v, const LaneGains& lg) {
    addLanes(acc, scaled(_mm_unpacklo_epi16(v, v), lg));
    addLanes(acc + 8, scaled(_mm_unpackhi_epi16(v, v), lg));
}

std::uint32_t addMono16(const std::int16_t* s, std::uint32_t n, std::int32_t* acc,
                        const LaneGains& lg) {
    std::uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        addBothSides(acc + 2 * i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), lg);
    }
    return i;
}

std::uint32_t addMono8(const std::uint8_t* s, std::uint32_t n, std::int32_t* acc,
                       const LaneGains& lg) {
    std::uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i a, b;
        widen8(s + i, &a, &b);
        addBothSides(acc + 2 * i, a, lg);
        addBothSides(acc + 2 * i + 16, b, lg);
    }
    return i;
}

// The frames done in vectors; the rest is left to the scalar form.
std::uint32_t addRunSse2(const WaveFormat& f, const void* frames, std::uint32_t n,
                         std::int32_t* acc, const FixedGains& g) {
    const LaneGains lg = laneGains(g);
    if (f.bitsPerSample == 16) {
        const auto* s = static_cast<const std::int16_t*>(frames);
        if (f.channels == 1) return addMono16(s, n, acc, lg);
        return g.mono ? addStereo16<true>(s, n, acc, lg) : addStereo16<false>(s, n, acc, lg);
    }
    const auto* s = static_cast<const std::uint8_t*>(frames);
    if (f.channels == 1) return addMono8(s, n, acc, lg);
    return g.mono ? addStereo8<true>(s, n, acc, lg) : addStereo8<false>(s, n, acc, lg);
}

// 16-bit stereo output, four frames at a time: round16 in lanes (the same
// float products, the half added with the value's sign, then the clamp and
// the truncation).
std::uint32_t convertSse2(const WaveFormat& f, const std::int32_t* stereo, std::uint32_t n,
                          float gl, float gr, std::uint8_t* out) {
    if (f.bitsPerSample != 16 || f.channels != 2) return 0;
    const __m128 gains = _mm_setr_ps(gl, gr, gl, gr);
    const __m128 half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f);
    const __m128 top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
    const auto round = [&](const std::int32_t* p) {
        const __m128 v = _mm_mul_ps(
            _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), gains);
        const __m128 w = _mm_add_ps(v, _mm_or_ps(half, _mm_and_ps(v, sign)));
        return _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(w, top), bottom));
    };
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_packs_epi32(round(stereo + 2 * i), round(stereo + 2 * i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), s);
    }
    return i;
}
#endif

}  // namespace

bool scalarMixer() { return scalarOnly.load(std::memory_order_relaxed); }

void addRun(const WaveFormat& f, const void* frames, std::uint32_t n, std::int32_t* acc,
            const FixedGains& g) {
    std::uint32_t done = 0;
#if defined(__SSE2__)
    if (!scalarMixer()) done = addRunSse2(f, frames, n, acc, g);
#endif
    if (done < n) {
        addRunScalar(f, static_cast<const std::uint8_t*>(frames) + std::size_t{done} * f.blockAlign,
                     n - done, acc + 2 * done, g);
    }
}

void convertSums(const WaveFormat& f, const std::int32_t* stereo, std::uint32_t n, float gl,
                 float gr, std::uint8_t* out) {
    std::uint32_t done = 0;
#if defined(__SSE2__)
    if (!scalarMixer()) done = convertSse2(f, stereo, n, gl, gr, out);
#endif
    if (done < n) {
        convertScalar(f, stereo + 2 * done, n - done, gl, gr,
                      out + std::size_t{done} * f.blockAlign);
    }
}

}  // namespace ds::detail

namespace ds::test {

void useScalarMixer(bool on) { detail::scalarOnly.store(on); }

}  // namespace ds::test
