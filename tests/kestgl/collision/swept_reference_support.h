// A reference for the exact tests, in double precision and its own code:
// the distance between two triangles (feature pairs and edge crossings, no
// separating axes), and along a motion the first time at which it reaches a
// level, found by searching the convex signed distance.
#pragma once

#include <array>

namespace exact_reference {

struct P3 {
    double x, y, z;
};

using Triangle = std::array<P3, 3>;

// Whether the triangle's area is exactly zero in double precision (three
// collinear points): such a triangle never touches anything.
bool ZeroArea(const Triangle& t);

// The distance between the two triangles; 0 when they intersect.
double Distance(const Triangle& a, const Triangle& b);

// The distance while apart, minus the depth of penetration (the shortest
// translation that parts them) while they intersect. Along a motion it is a
// convex function of the time.
double SignedDistance(const Triangle& a, const Triangle& b);

// The second triangle moving by w during the step [0, 1], the first still.
struct Sweep {
    Triangle a, b;
    P3 w;

    double At(double t) const;  // SignedDistance at time t
};

// The least signed distance over the step and when it is reached.
struct Lowest {
    double time, value;
};
Lowest LowestOver(const Sweep& s);

// The first time in [0, 1] at which the signed distance is at most `level`,
// or a negative number when it never is. `lowest` is LowestOver(s).
double FirstTimeAtMost(const Sweep& s, const Lowest& lowest, double level);

}  // namespace exact_reference
