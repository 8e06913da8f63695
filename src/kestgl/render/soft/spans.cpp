#include "render/soft/spans.h"

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "render/soft/convert.h"
#include "render/soft/tables.h"

// Levels and texture coordinates step in 32-bit wrapping arithmetic; only
// their low bits (level bits 16..21, coordinate bits 6..15) are ever read.

namespace {

// Depths are positive floats, so their bit patterns order like the floats.
inline bool DepthPasses(float z, const float* stored) {
    return std::bit_cast<std::int32_t>(z) > std::bit_cast<std::int32_t>(*stored);
}

inline std::uint32_t Truncated(float x) { return static_cast<std::uint32_t>(TruncateFloat(x)); }

inline float Difference(std::int32_t a, std::int32_t b) { return IntDifference(a, b); }

// The 16.16 light level at x0 and its step, interpolated along the
// polygon's whole row so that clipping does not move the shading. False
// when the row truncates to a single column. A single pixel at the row's
// start takes the level there, which the step cannot change while it is
// finite, and no step.
struct LevelRamp {
    std::uint32_t level;
    std::uint32_t step;
};

inline bool SetupLevel(const SoftPolygon& p, int x0, int count, LevelRamp* out) {
    const std::int32_t xa = TruncateFloat(p.leftX);
    const std::int32_t xb = TruncateFloat(p.rightX);
    if (xa == xb) return false;
    const float range = (p.rightLevel - p.leftLevel) * 65536.0f;
    if (count == 1 && x0 == xa && std::isfinite(range)) {
        out->level = Truncated(p.leftLevel * 65536.0f);
        out->step = 0;
        return true;
    }
    const float s = range / Difference(xb, xa);
    out->level = Truncated(p.leftLevel * 65536.0f + Difference(x0, xa) * s);
    out->step = Truncated(s);
    return true;
}

// Depth's step along a span; a single pixel takes none.
inline float DepthStep(float depth0, float depth1, int count) {
    return count > 1 ? (depth1 - depth0) / static_cast<float>(count) : 0.0f;
}

enum TexturedMode : int { kOpaque, kKeyed, kKeyedBlend };

struct TexturedSpan {
    std::uint8_t* pixel;
    float* depth;
    const std::uint8_t* texels;
    const std::uint8_t* table;
    const std::uint32_t* dither;  // the row's pair
    std::uint32_t key;
    float z, dz;
    std::uint32_t level, levelStep;
    std::uint32_t u, v;
    float U, V, D;  // carry a factor of the row width
    float dU, dV, dD;
    int count;
};

// The stepped quantities of a textured run, side by side in one register:
// u, v, and the level plus each of the row's two dither offsets. Only the
// low 16 bits of u and v and bits 16..21 of the dithered levels are read,
// so their 16-bit words are what a pixel takes.
constexpr int kLevelEvenWord = 5;  // high word of lane 2
constexpr int kLevelOddWord = 7;   // high word of lane 3

// One pixel of a textured run; a key-coloured texel leaves it alone.
template <int A, int B, int Mode, int LevelWord>
[[gnu::always_inline]] inline void TexelPixel(std::uint8_t* px, float* dp, float z,
                                              const std::uint8_t* texels, const std::uint8_t* table,
                                              std::uint32_t key, __m128i state) {
    const std::uint32_t column =
        static_cast<std::uint32_t>(_mm_extract_epi16(state, 0)) >> (16 - A);
    const std::uint32_t line = static_cast<std::uint32_t>(_mm_extract_epi16(state, 2)) >> (16 - B);
    const std::uint8_t* t = texels + 3 * ((line << A) | column);
    if constexpr (Mode != kOpaque) {
        const std::uint32_t texel = (static_cast<std::uint32_t>(t[2]) << 16) |
                                    (static_cast<std::uint32_t>(t[1]) << 8) | t[0];
        if (texel == key) return;
    }
    if (!DepthPasses(z, dp)) return;
    const std::uint8_t* entry =
        table + ((static_cast<std::uint32_t>(_mm_extract_epi16(state, LevelWord)) & 63u) << 10);
    if constexpr (Mode == kKeyedBlend) {
        px[0] = static_cast<std::uint8_t>((entry[t[2]] + px[0]) >> 1);
        px[1] = static_cast<std::uint8_t>((entry[256 + t[1]] + px[1]) >> 1);
        px[2] = static_cast<std::uint8_t>((entry[512 + t[0]] + px[2]) >> 1);
    } else {
        px[0] = entry[t[2]];
        px[1] = entry[256 + t[1]];
        px[2] = entry[512 + t[0]];
        *dp = z;
    }
}

inline std::int32_t Lane(__m128i v, int bytes) {
    switch (bytes) {
        case 4: return _mm_cvtsi128_si32(_mm_srli_si128(v, 4));
        case 8: return _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
        default: return _mm_cvtsi128_si32(v);
    }
}

// n pixels from the span's current state, which is left after them. Even
// pixels of the run take the first dither offset, odd ones the second.
template <int A, int B, int Mode>
[[gnu::always_inline]] inline void TexelRun(TexturedSpan& s, int n, std::uint32_t du,
                                            std::uint32_t dv) {
    std::uint8_t* px = s.pixel;
    float* dp = s.depth;
    float z = s.z;
    const float dz = s.dz;
    const std::uint8_t* const texels = s.texels;
    const std::uint8_t* const table = s.table;
    const std::uint32_t key = s.key;
    const std::uint32_t d0 = s.dither[0];
    const std::uint32_t d1 = s.dither[1];
    auto word = [](std::uint32_t x) { return static_cast<int>(x); };
    __m128i state = _mm_set_epi32(word(s.level + d1), word(s.level + d0), word(s.v), word(s.u));
    const __m128i step = _mm_set_epi32(word(s.levelStep), word(s.levelStep), word(dv), word(du));
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        TexelPixel<A, B, Mode, kLevelEvenWord>(px, dp, z, texels, table, key, state);
        z += dz;
        state = _mm_add_epi32(state, step);
        TexelPixel<A, B, Mode, kLevelOddWord>(px + 3, dp + 1, z, texels, table, key, state);
        z += dz;
        state = _mm_add_epi32(state, step);
        px += 6;
        dp += 2;
    }
    if (i < n) {
        TexelPixel<A, B, Mode, kLevelEvenWord>(px, dp, z, texels, table, key, state);
        z += dz;
        state = _mm_add_epi32(state, step);
        px += 3;
        dp++;
    }
    s.pixel = px;
    s.depth = dp;
    s.z = z;
    s.u = static_cast<std::uint32_t>(Lane(state, 0));
    s.v = static_cast<std::uint32_t>(Lane(state, 4));
    s.level = static_cast<std::uint32_t>(Lane(state, 8)) - d0;
}

// Exact coordinates at the end of every 16 pixels and at the span's end;
// integer steps between.
template <int A, int B, int Mode>
void TexturedRun(TexturedSpan& s) {
    while (s.count >= 16) {
        s.U += 16.0f * s.dU;
        s.V += 16.0f * s.dV;
        s.D += 16.0f * s.dD;
        const std::uint32_t ue = Truncated(s.U / s.D);
        const std::uint32_t ve = Truncated(s.V / s.D);
        const std::int32_t du = static_cast<std::int32_t>(ue - s.u) >> 4;
        const std::int32_t dv = static_cast<std::int32_t>(ve - s.v) >> 4;
        TexelRun<A, B, Mode>(s, 16, static_cast<std::uint32_t>(du), static_cast<std::uint32_t>(dv));
        s.count -= 16;
    }
    if (s.count == 1) {
        // The last pixel takes no step.
        TexelRun<A, B, Mode>(s, 1, 0, 0);
    } else if (s.count > 0) {
        const int m = s.count;
        const float fm = static_cast<float>(m);
        const float d = s.D + fm * s.dD;
        const std::uint32_t ue = Truncated((s.U + fm * s.dU) / d);
        const std::uint32_t ve = Truncated((s.V + fm * s.dV) / d);
        const std::int32_t du = static_cast<std::int32_t>(ue - s.u) / m;
        const std::int32_t dv = static_cast<std::int32_t>(ve - s.v) / m;
        TexelRun<A, B, Mode>(s, m, static_cast<std::uint32_t>(du), static_cast<std::uint32_t>(dv));
    }
}

using TexturedRunFn = void (*)(TexturedSpan&);

// One copy of the loop per supported size, shifts and masks fixed.
template <int Mode>
TexturedRunFn SelectRun(int width, int height) {
    switch (width) {
        case 1024:
            if (height == 1024) return &TexturedRun<10, 10, Mode>;
            if (height == 512) return &TexturedRun<10, 9, Mode>;
            break;
        case 512:
            if (height == 1024) return &TexturedRun<9, 10, Mode>;
            if (height == 512) return &TexturedRun<9, 9, Mode>;
            if (height == 256) return &TexturedRun<9, 8, Mode>;
            break;
        case 256:
            if (height == 512) return &TexturedRun<8, 9, Mode>;
            if (height == 256) return &TexturedRun<8, 8, Mode>;
            if (height == 128) return &TexturedRun<8, 7, Mode>;
            break;
        case 128:
            if (height == 256) return &TexturedRun<7, 8, Mode>;
            if (height == 128) return &TexturedRun<7, 7, Mode>;
            if (height == 64) return &TexturedRun<7, 6, Mode>;
            break;
        case 64:
            if (height == 128) return &TexturedRun<6, 7, Mode>;
            if (height == 64) return &TexturedRun<6, 6, Mode>;
            if (height == 32) return &TexturedRun<6, 5, Mode>;
            break;
        case 32:
            if (height == 64) return &TexturedRun<5, 6, Mode>;
            if (height == 32) return &TexturedRun<5, 5, Mode>;
            break;
        default: break;
    }
    return nullptr;
}

template <int Mode>
void SpanTexturedMode(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                      const SoftPolygon* polygon, int x0, int x1, float depth0, float depth1,
                      int row) {
    if (x1 <= x0) return;
    const SoftPolygon& p = *polygon;
    if (!p.texels || !p.shadeTable) return;
    const TexturedRunFn run = SelectRun<Mode>(p.textureWidth, p.textureHeight);
    if (!run) return;
    LevelRamp ramp;
    if (!SetupLevel(p, x0, x1 - x0, &ramp)) return;
    const std::int32_t xa = TruncateFloat(p.leftX);
    const std::int32_t xb = TruncateFloat(p.rightX);
    const float width = Difference(xb, xa);
    const float k = Difference(x0, xa);

    TexturedSpan s;
    s.pixel = rowCentre + 3 * x0;
    s.depth = depthRow + depthCentre + x0;
    s.texels = p.texels;
    s.table = p.shadeTable;
    s.dither = kDitherOffsets + (row & 1) * 2;
    s.key = static_cast<std::uint32_t>(p.colour);
    s.z = depth0;
    s.dz = DepthStep(depth0, depth1, x1 - x0);
    s.level = ramp.level;
    s.levelStep = ramp.step;
    s.dU = (p.rightU - p.leftU) * 256.0f;
    s.U = k * s.dU + width * p.leftU * 256.0f;
    s.dV = (p.rightV - p.leftV) * 256.0f;
    s.V = k * s.dV + width * p.leftV * 256.0f;
    s.dD = p.rightDepth - p.leftDepth;
    s.D = k * s.dD + width * p.leftDepth;
    s.u = Truncated(s.U / s.D);
    s.v = Truncated(s.V / s.D);
    s.count = x1 - x0;
    run(s);
}

}  // namespace

bool SoftTextureSizeSupported(int width, int height) {
    return SelectRun<kOpaque>(width, height) != nullptr;
}

void SpanFlat(std::uint8_t* rowCentre, float* depthRow, int depthCentre, const SoftPolygon* polygon,
              int x0, int x1, float depth0, float depth1, int row) {
    if (x1 <= x0) return;
    const SoftPolygon& p = *polygon;
    if (p.colour > 0xFFFFFF || !p.shadeTable) return;
    const std::uint32_t b = static_cast<std::uint32_t>(p.colour) & 0xFF;
    const std::uint32_t g = (static_cast<std::uint32_t>(p.colour) >> 8) & 0xFF;
    const std::uint32_t r = (static_cast<std::uint32_t>(p.colour) >> 16) & 0xFF;
    LevelRamp ramp;
    if (!SetupLevel(p, x0, x1 - x0, &ramp)) return;
    const float dz = DepthStep(depth0, depth1, x1 - x0);
    // The pattern follows the column itself, so neighbouring spans agree.
    const std::uint32_t* dither = kDitherOffsets + (row & 1) * 2;
    const std::uint32_t evenDither = dither[0];
    const std::uint32_t oddDither = dither[1];
    // One pointer per channel into the entry of level 0; a level adds e << 10.
    const std::uint8_t* const blue = p.shadeTable + b;
    const std::uint8_t* const green = p.shadeTable + 256 + g;
    const std::uint8_t* const red = p.shadeTable + 512 + r;
    const std::uint32_t step = ramp.step;
    std::uint8_t* px = rowCentre + 3 * x0;
    float* dp = depthRow + depthCentre + x0;
    float z = depth0;
    std::uint32_t level = ramp.level;
    for (int x = x0; x < x1; x++) {
        if (DepthPasses(z, dp)) {
            const std::uint32_t e = (((level + ((x & 1) ? oddDither : evenDither)) >> 16) & 63u)
                                    << 10;
            px[0] = blue[e];
            px[1] = green[e];
            px[2] = red[e];
            *dp = z;
        }
        px += 3;
        dp++;
        level += step;
        z += dz;
    }
}

void SpanTranslucent(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                     const SoftPolygon* polygon, int x0, int x1, float depth0, float depth1,
                     int /*row*/) {
    if (x1 <= x0) return;
    const std::uint8_t* blend = polygon->shadeTable;
    if (!blend) return;
    const float dz = DepthStep(depth0, depth1, x1 - x0);
    std::uint8_t* px = rowCentre + 3 * x0;
    float* dp = depthRow + depthCentre + x0;
    float z = depth0;
    for (int x = x0; x < x1; x++) {
        if (DepthPasses(z, dp)) {
            px[0] = blend[px[0]];
            px[1] = blend[256 + px[1]];
            px[2] = blend[512 + px[2]];
        }
        px += 3;
        dp++;
        z += dz;
    }
}

void SpanTextured(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                  const SoftPolygon* polygon, int x0, int x1, float depth0, float depth1, int row) {
    SpanTexturedMode<kOpaque>(rowCentre, depthRow, depthCentre, polygon, x0, x1, depth0, depth1,
                              row);
}

void SpanTexturedKeyed(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                       const SoftPolygon* polygon, int x0, int x1, float depth0, float depth1,
                       int row) {
    SpanTexturedMode<kKeyed>(rowCentre, depthRow, depthCentre, polygon, x0, x1, depth0, depth1,
                             row);
}

void SpanTexturedKeyedBlend(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                            const SoftPolygon* polygon, int x0, int x1, float depth0, float depth1,
                            int row) {
    SpanTexturedMode<kKeyedBlend>(rowCentre, depthRow, depthCentre, polygon, x0, x1, depth0, depth1,
                                  row);
}
