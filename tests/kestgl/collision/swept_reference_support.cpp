#include "swept_reference_support.h"

#include <algorithm>
#include <cmath>

namespace exact_reference {

namespace {

P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(double s, P3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 cross(P3 a, P3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// Squared distance between the segments p0-p1 and q0-q1.
double segmentDistance2(P3 p0, P3 p1, P3 q0, P3 q1) {
    const P3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
    double s = 0, t = 0;
    if (a <= 0 && e <= 0) {
        s = t = 0;
    } else if (a <= 0) {
        t = clamp01(f / e);
    } else {
        const double c = dot(d1, r);
        if (e <= 0) {
            s = clamp01(-c / a);
        } else {
            const double b = dot(d1, d2), denom = a * e - b * b;
            s = denom > 0 ? clamp01((b * f - c * e) / denom) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = clamp01((b - c) / a);
            }
        }
    }
    const P3 gap = (p0 + s * d1) - (q0 + t * d2);
    return dot(gap, gap);
}

// Squared distance from p to the triangle, by the region of the closest
// point (vertex, edge or face).
double pointDistance2(P3 p, const Triangle& t) {
    const P3 a = t[0], b = t[1], c = t[2];
    const P3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    P3 closest;
    if (d1 <= 0 && d2 <= 0) {
        closest = a;
    } else {
        const P3 bp = p - b;
        const double d3 = dot(ab, bp), d4 = dot(ac, bp);
        const P3 cp = p - c;
        const double d5 = dot(ab, cp), d6 = dot(ac, cp);
        const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3) {
            closest = b;
        } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
            closest = a + (d1 / (d1 - d3)) * ab;
        } else if (d6 >= 0 && d5 <= d6) {
            closest = c;
        } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
            closest = a + (d2 / (d2 - d6)) * ac;
        } else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
            closest = b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
        } else {
            const double denom = 1.0 / (va + vb + vc);
            closest = a + (vb * denom) * ab + (vc * denom) * ac;
        }
    }
    const P3 gap = p - closest;
    return dot(gap, gap);
}

// Whether the segment s0-s1 passes through the triangle, crossing its
// plane (a segment lying in the plane is left to the feature distances).
bool segmentCrosses(P3 s0, P3 s1, const Triangle& t) {
    const P3 n = cross(t[1] - t[0], t[2] - t[0]);
    const double d0 = dot(n, s0 - t[0]), d1 = dot(n, s1 - t[0]);
    if ((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0) || (d0 == 0 && d1 == 0)) return false;
    const P3 d = s1 - s0;
    double side[3];
    for (int i = 0; i < 3; i++) side[i] = dot(cross(t[i] - s0, t[(i + 1) % 3] - s0), d);
    return (side[0] >= 0 && side[1] >= 0 && side[2] >= 0) ||
           (side[0] <= 0 && side[1] <= 0 && side[2] <= 0);
}

// The overlap of the two triangles' projections on the direction u (its
// length divided out); negative when they are apart along it.
double overlapAlong(P3 u, const Triangle& a, const Triangle& b) {
    const double len = std::sqrt(dot(u, u));
    double alo = dot(u, a[0]), ahi = alo, blo = dot(u, b[0]), bhi = blo;
    for (int i = 1; i < 3; i++) {
        alo = std::min(alo, dot(u, a[i]));
        ahi = std::max(ahi, dot(u, a[i]));
        blo = std::min(blo, dot(u, b[i]));
        bhi = std::max(bhi, dot(u, b[i]));
    }
    return std::min(ahi - blo, bhi - alo) / len;
}

// The depth of two intersecting triangles: the least overlap over the
// directions that can part them (both normals and the edge pairs; the
// in-plane edge normals for coplanar pairs). Any direction overlaps by at
// least the depth, so a direction too many does no harm.
double depth(const Triangle& a, const Triangle& b) {
    P3 e[3], f[3];
    for (int i = 0; i < 3; i++) {
        e[i] = a[(i + 1) % 3] - a[i];
        f[i] = b[(i + 1) % 3] - b[i];
    }
    const P3 n = cross(e[0], e[1]), m = cross(f[0], f[1]);
    P3 dirs[17];
    int count = 0;
    dirs[count++] = n;
    dirs[count++] = m;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) dirs[count++] = cross(e[i], f[j]);
        dirs[count++] = cross(e[i], n);
        dirs[count++] = cross(f[i], m);
    }
    double least = HUGE_VAL;
    for (int k = 0; k < count; k++) {
        const P3 u = dirs[k];
        // Parallel edges give no direction.
        const double scale = dot(a[1] - a[0], a[1] - a[0]) + dot(b[1] - b[0], b[1] - b[0]);
        if (!(dot(u, u) > 1e-28 * scale * scale)) continue;
        least = std::min(least, overlapAlong(u, a, b));
    }
    return std::max(0.0, least);
}

}  // namespace

bool ZeroArea(const Triangle& t) {
    const P3 n = cross(t[1] - t[0], t[2] - t[0]);
    return n.x == 0 && n.y == 0 && n.z == 0;
}

double Distance(const Triangle& a, const Triangle& b) {
    for (int i = 0; i < 3; i++) {
        if (segmentCrosses(a[i], a[(i + 1) % 3], b)) return 0;
        if (segmentCrosses(b[i], b[(i + 1) % 3], a)) return 0;
    }
    double least = HUGE_VAL;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            least = std::min(least, segmentDistance2(a[i], a[(i + 1) % 3], b[j], b[(j + 1) % 3]));
        least = std::min(least, pointDistance2(a[i], b));
        least = std::min(least, pointDistance2(b[i], a));
    }
    return std::sqrt(least);
}

double SignedDistance(const Triangle& a, const Triangle& b) {
    const double d = Distance(a, b);
    return d > 0 ? d : -depth(a, b);
}

double Sweep::At(double t) const {
    const P3 shift = t * w;
    const Triangle moved = {b[0] + shift, b[1] + shift, b[2] + shift};
    return SignedDistance(a, moved);
}

Lowest LowestOver(const Sweep& s) {
    // Golden section: the signed distance is convex in the time.
    const double g = 0.5 * (std::sqrt(5.0) - 1);
    double lo = 0, hi = 1;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = s.At(x1), f2 = s.At(x2);
    for (int i = 0; i < 40; i++) {
        if (f1 <= f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = s.At(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = s.At(x2);
        }
    }
    Lowest best = f1 <= f2 ? Lowest{x1, f1} : Lowest{x2, f2};
    for (double end : {0.0, 1.0}) {
        const double f = s.At(end);
        if (f < best.value) best = Lowest{end, f};
    }
    return best;
}

double FirstTimeAtMost(const Sweep& s, const Lowest& lowest, double level) {
    if (s.At(0) <= level) return 0;
    if (lowest.value > level) return -1;
    // Above the level at lo, at most it at hi; convexity leaves one crossing.
    double lo = 0, hi = lowest.time;
    for (int i = 0; i < 40; i++) {
        const double mid = 0.5 * (lo + hi);
        (s.At(mid) <= level ? hi : lo) = mid;
    }
    return hi;
}

}  // namespace exact_reference
