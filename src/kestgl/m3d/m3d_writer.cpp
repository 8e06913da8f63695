#include "m3d/m3d_writer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/float_int.h"
#include "m3d/m3d_lines.h"

// ---- number forms shared by the writer families

std::int32_t M3DnearestInt(double v) {
    return SaturateToInt(RoundHalfUpValue(v), INT32_MIN, INT32_MAX, 0);
}

std::int32_t M3DroundScaled(float value, float factor) {
    const float v = value * factor;
    return M3DnearestInt(v);
}

double M3DwrittenHundredths(float value) {
    // Exact: 24 bits of the float times the 5 of 100 fit a double.
    const double x = static_cast<double>(value) * 100.0;
    if (!std::isfinite(x)) return x;
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    // Below 2^31 a candidate n / 10^k (n a whole of at most 51 bits) lies
    // within a quarter of the sixth place of its double, so "%f" prints its
    // very digits, which the reader takes back to that double. Above, every
    // float x 100 is a whole, which the first candidate finds.
    const int most = std::fabs(x) < 2147483648.0 ? 6 : 0;
    for (int k = 0; k <= most; k++) {
        // round keeps the sign of a zero: -0 is written "-0.000000".
        const double candidate = std::round(x * kTens[k]) / kTens[k];
        const float back = M3DfromHundredths(candidate);
        if (std::memcmp(&back, &value, sizeof back) == 0) return candidate;
    }
    return x;
}

unsigned M3DpackColour(const float* rgb) {
    unsigned packed = 0;
    for (int i = 0; i < 3; i++) {
        const unsigned byte = static_cast<unsigned>(M3DroundScaled(rgb[i], 255.0f)) & 255u;
        packed |= byte << (16 - 8 * i);
    }
    return packed;
}

const char* M3DnameOrMark(const std::string& name) { return name.empty() ? "_" : name.c_str(); }
