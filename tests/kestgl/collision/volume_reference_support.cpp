/*
 * Sweep reduces a pair of volumes to the offset between their centres and a motion, then picks a
 * solver. Two spheres go to a quadratic in time. Any other pair becomes a list of axes with summed
 * radii, from which onAxes takes the latest entry and the earliest exit. Response turns the
 * resulting verdict into a displacement, and gives zero without a contact or a normal.
 */
#include "volume_reference_support.h"

#include <cmath>
#include <vector>

namespace volume_reference {

namespace {

P3 minus(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 cross(P3 a, P3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double extent(P3 l, const P3 axes[3]) {
    return std::fabs(dot(l, axes[0])) + std::fabs(dot(l, axes[1])) + std::fabs(dot(l, axes[2]));
}

// One axis l with the sum r of the two projected radii (both in units of
// |l|): the offset e - t m projects to p - t v, and the projections
// overlap while |p - t v| <= r.
struct Axis {
    P3 l;
    double r;
};

Verdict onAxes(const std::vector<Axis>& axes, P3 e, P3 m, double grow, Rule rule) {
    double latest = -HUGE_VAL, earliestExit = HUGE_VAL;
    P3 normal{};
    for (const Axis& a : axes) {
        const double len = std::sqrt(dot(a.l, a.l));
        // Axes are not normalised, so p, v and a.r all carry a factor |l| and grow must take it
        // too. Parallel edges give l = 0, which passes as overlapping with v = 0 and so constrains
        // nothing.
        const double p = dot(e, a.l), v = dot(m, a.l), r = a.r + grow * len;
        if (std::fabs(p) <= r) {  // overlapping at the start
            if (v != 0) earliestExit = std::fmin(earliestExit, p / v + r / std::fabs(v));
            continue;
        }
        if (!(p * v > 0)) return Verdict{};  // never approaching on this axis
        const double entry = p / v - r / std::fabs(v), exit = p / v + r / std::fabs(v);
        if (entry > latest) {
            latest = entry;
            normal = a.l;
        }
        earliestExit = std::fmin(earliestExit, exit);
    }
    if (rule == Rule::EntriesOnly) earliestExit = HUGE_VAL;
    if (latest == -HUGE_VAL) return Verdict{-1, -1, {}};
    // Equality counts as contact: offset (4, 0, 0), motion (4, -4, 0) and unit boxes enter x at
    // 0.5 just as y is left at 0.5.
    if (latest > earliestExit || latest >= 1) return Verdict{};
    return Verdict{1, latest, normal};
}

Verdict spheres(const Volume& a, const Volume& b, P3 e, P3 m, double grow) {
    const double r = a.radius + b.radius + grow;
    const double c = dot(e, e) - r * r;
    if (c < 0) return Verdict{-1, -1, {}};
    // |e - t m|^2 = r^2: the first root, when the centres approach.
    const double qa = dot(m, m), qb = -2 * dot(e, m);
    // This also catches zero motion, so qa is positive in the division below.
    if (qb >= 0) return Verdict{};
    const double disc = qb * qb - 4 * qa * c;
    if (disc < 0) return Verdict{};
    const double t = (-qb - std::sqrt(disc)) / (2 * qa);
    if (t >= 1) return Verdict{};
    return Verdict{1, t, {}};
}

}  // namespace

Verdict Sweep(const Volume& a, const Volume& b, P3 motion, double grow, Rule rule) {
    const P3 e = minus(b.centre, a.centre);
    if (a.sphere && b.sphere) return spheres(a, b, e, motion, grow);
    std::vector<Axis> axes;
    if (a.sphere != b.sphere) {
        const Volume& box = a.sphere ? b : a;
        const double r = a.sphere ? a.radius : b.radius;
        for (const P3& u : box.axes) axes.push_back({u, dot(u, u) + std::sqrt(dot(u, u)) * r});
    } else {
        // A box's own half axis u projects to u·u only because its axes are perpendicular.
        for (const P3& u : a.axes) axes.push_back({u, dot(u, u) + extent(u, b.axes)});
        for (const P3& u : b.axes) axes.push_back({u, extent(u, a.axes) + dot(u, u)});
        for (const P3& u : a.axes) {
            for (const P3& w : b.axes) {
                const P3 l = cross(u, w);
                axes.push_back({l, extent(l, a.axes) + extent(l, b.axes)});
            }
        }
    }
    return onAxes(axes, e, motion, grow, rule);
}

P3 Response(const Verdict& v, P3 motion, double gap) {
    const double n2 = dot(v.normal, v.normal);
    if (v.result != 1 || n2 == 0) return {};
    const double c = dot(v.normal, motion);
    // Dividing by n2 cancels the normal's length: normal (2, 0, 0), motion (10, 0, 0), time 0.5
    // and gap 1 give k = -3, hence (-6, 0, 0).
    const double f = gap / std::sqrt(n2), e = c * (1 - v.time) / n2;
    const double k = c > 0 ? -e - f : f - e;
    return {k * v.normal.x, k * v.normal.y, k * v.normal.z};
}

}  // namespace volume_reference
