// How near two objects must come in a swept test to count as touching, and
// the double-precision vectors the tests judge that with.
#pragma once

#include <cfloat>
#include <cmath>

// A contact that lasts an instant (faces meeting flat, a corner passing a
// corner, a sphere grazing a sphere) enters and leaves at one time, which
// computed on different axes may put its entry a rounding past its exit.
// The swept tests judge such a pair in double precision and count it as
// meeting when it comes within this share of the coordinates where the two
// objects meet: a few units in their last place in single precision,
// however long the motion and however far it started.
constexpr double kInstantContactShare = 8.0 * FLT_EPSILON;
// What the double-precision judgement itself may be off by, as a share of
// the lengths it projects: far below any single-precision coordinate's
// last place.
constexpr double kWideRoundingShare = 64.0 * DBL_EPSILON;

struct WideVector {
    double x, y, z;
};

inline WideVector WideSub(const WideVector& a, const WideVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline double WideDot(const WideVector& a, const WideVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline WideVector WideCross(const WideVector& a, const WideVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The dot product of the magnitudes: how much of the lengths b the axis a
// takes in, whichever way each points.
inline double WideMagnitudeDot(const WideVector& a, const WideVector& b) {
    return std::fabs(a.x) * std::fabs(b.x) + std::fabs(a.y) * std::fabs(b.y) +
           std::fabs(a.z) * std::fabs(b.z);
}
