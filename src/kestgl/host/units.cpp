#include "host/units.h"

#include <cfloat>
#include <cstring>

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The decimal of fewest places, at most six, near x that `back` takes, or x.
template <class Back>
double fewestPlaces(double x, Back back) {
    if (!std::isfinite(x)) return x;
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    // Below 2^31 a candidate n / 10^k (n a whole of at most 51 bits) lies
    // within a quarter of the sixth place of its double, so "%f" prints its
    // very digits, which a reader takes back to that double. Above, every
    // float is a whole, which the first candidate finds.
    const int most = std::fabs(x) < 2147483648.0 ? 6 : 0;
    for (int k = 0; k <= most; k++) {
        // round keeps the sign of a zero.
        const double candidate = std::round(x * kTens[k]) / kTens[k];
        if (back(candidate)) return candidate;
    }
    return x;
}

}  // namespace

float hundredthsToEngine(double n) {
    const double v = n * 0.01;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

double hundredthsOf(float value) {
    // Exact: 24 bits of the float times the 5 of 100 fit a double.
    return fewestPlaces(static_cast<double>(value) * 100.0, [value](double candidate) {
        return sameBits(hundredthsToEngine(candidate), value);
    });
}

float hundredthsFToEngine(float scriptValue) {
    // A script float has lost its lowest bit: the decimal is the one whose
    // float, so cut, is the script's.
    const tark::Word word = tark::FloatValue(scriptValue);
    const double written = fewestPlaces(static_cast<double>(scriptValue), [word](double c) {
        return tark::FloatValue(static_cast<float>(c)) == word;
    });
    return hundredthsToEngine(written);
}
