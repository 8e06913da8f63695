// The contact list and the box and triangle tests of the exact descents.
// The box tests sit here inline: the descents call them once per box pair.
#pragma once

#include <cmath>

#include "collision/exact_math.h"
#include "collision/exact_result.h"

// Appends a contact to the global list, which starts at 10 entries and
// doubles when full; 12 when it cannot grow (the list is unchanged).
ExactResult AddExactContact(int id1, int id2);

// The fifteen axes of two boxes, in order: c is the signed centre distance
// along the axis (from t), cv the same expression with v in place of t, r the
// sum of the two projected radii. `visit`(c, cv, r) returns true to stop;
// the answer is then the axis number (1 to 15), else 0. The terms of an axis
// are only computed when it is reached.
template <class Visit>
inline int VisitBoxAxes(const ExactMatrix& B, const ExactVector& t, const ExactVector& v,
                        const ExactVector& a, const ExactVector& b, Visit&& visit) {
    const float* m = B.m;
    float f[9];
    for (int i = 0; i < 9; i++) f[i] = std::fabs(m[i]) + 1e-6f;
    // B(i, j) is m[3i + j].
    if (visit(t[0], v[0], a[0] + b[0] * f[0] + b[1] * f[1] + b[2] * f[2])) return 1;
    if (visit(t[0] * m[0] + t[1] * m[3] + t[2] * m[6], v[0] * m[0] + v[1] * m[3] + v[2] * m[6],
              b[0] + a[0] * f[0] + a[1] * f[3] + a[2] * f[6]))
        return 2;
    if (visit(t[1], v[1], a[1] + b[0] * f[3] + b[1] * f[4] + b[2] * f[5])) return 3;
    if (visit(t[2], v[2], a[2] + b[0] * f[6] + b[1] * f[7] + b[2] * f[8])) return 4;
    if (visit(t[0] * m[1] + t[1] * m[4] + t[2] * m[7], v[0] * m[1] + v[1] * m[4] + v[2] * m[7],
              b[1] + a[0] * f[1] + a[1] * f[4] + a[2] * f[7]))
        return 5;
    if (visit(t[0] * m[2] + t[1] * m[5] + t[2] * m[8], v[0] * m[2] + v[1] * m[5] + v[2] * m[8],
              b[2] + a[0] * f[2] + a[1] * f[5] + a[2] * f[8]))
        return 6;
    if (visit(t[2] * m[3] - t[1] * m[6], v[2] * m[3] - v[1] * m[6],
              a[1] * f[6] + a[2] * f[3] + b[1] * f[2] + b[2] * f[1]))
        return 7;
    if (visit(t[2] * m[4] - t[1] * m[7], v[2] * m[4] - v[1] * m[7],
              a[1] * f[7] + a[2] * f[4] + b[0] * f[2] + b[2] * f[0]))
        return 8;
    if (visit(t[2] * m[5] - t[1] * m[8], v[2] * m[5] - v[1] * m[8],
              a[1] * f[8] + a[2] * f[5] + b[0] * f[1] + b[1] * f[0]))
        return 9;
    if (visit(t[0] * m[6] - t[2] * m[0], v[0] * m[6] - v[2] * m[0],
              a[0] * f[6] + a[2] * f[0] + b[1] * f[5] + b[2] * f[4]))
        return 10;
    if (visit(t[0] * m[7] - t[2] * m[1], v[0] * m[7] - v[2] * m[1],
              a[0] * f[7] + a[2] * f[1] + b[0] * f[5] + b[2] * f[3]))
        return 11;
    if (visit(t[0] * m[8] - t[2] * m[2], v[0] * m[8] - v[2] * m[2],
              a[0] * f[8] + a[2] * f[2] + b[0] * f[4] + b[1] * f[3]))
        return 12;
    if (visit(t[1] * m[0] - t[0] * m[3], v[1] * m[0] - v[0] * m[3],
              a[0] * f[3] + a[1] * f[0] + b[1] * f[8] + b[2] * f[7]))
        return 13;
    if (visit(t[1] * m[1] - t[0] * m[4], v[1] * m[1] - v[0] * m[4],
              a[0] * f[4] + a[1] * f[1] + b[0] * f[8] + b[2] * f[6]))
        return 14;
    if (visit(t[1] * m[2] - t[0] * m[5], v[1] * m[2] - v[0] * m[5],
              a[0] * f[5] + a[1] * f[2] + b[0] * f[7] + b[1] * f[6]))
        return 15;
    return 0;
}

// 0 when no axis separates the boxes, else the number of the first that
// does. B and T place the second box in the first box's coordinates; a and b
// are their half extents. Touching counts as overlapping, and an axis whose
// terms are not numbers separates.
inline int ObbSeparatingAxis(const ExactMatrix& B, const ExactVector& T, const ExactVector& a,
                             const ExactVector& b) {
    return VisitBoxAxes(B, T, T, a, b,
                        [](float c, float, float r) { return !(std::fabs(c) <= r); });
}

// Whether two boxes can meet while the second moves by V (in the first's
// coordinates) during the step: 0 some axis stays apart, -1 every axis
// overlaps at the start, 1 every axis apart at the start is entered within
// the step. Only entry times are looked at.
inline int ObbOverlapSwept(const ExactMatrix& B, const ExactVector& T, const ExactVector& a,
                           const ExactVector& b, const ExactVector& V) {
    // Every axis is looked at, without branches: the answer is the same as
    // stopping at the first axis that stays apart, and the many
    // data-dependent branches of stopping early cost more than the rest.
    float latest = -1.0f;
    bool stays = false;  // some axis apart at the start stays apart
    VisitBoxAxes(B, T, V, a, b, [&latest, &stays](float c, float v, float r) {
        const float distance = std::fabs(c);
        const bool apart = distance > r;  // false for a value that is not a number
        const bool away = ((c > 0.0f) & (v >= 0.0f)) | ((c < 0.0f) & (v <= 0.0f));
        // (r - c) / v for c > 0, -(r + c) / v for c < 0.
        const float t = (distance - r) / (c > 0.0f ? -v : v);
        const bool outside = (t < 0.0f) | (t > 1.0f);
        stays |= apart & (away | outside);
        latest = (apart & (t > latest)) ? t : latest;
        return false;
    });
    if (stays) return 0;
    return latest < 0.0f ? -1 : 1;
}

// 1 when the projections of the two triangles on the axis overlap (touching
// counts), else 0.
int TriangleAxisOverlap(const ExactVector& axis, const ExactVector& p1, const ExactVector& p2,
                        const ExactVector& p3, const ExactVector& q1, const ExactVector& q2,
                        const ExactVector& q3);

// 1 when the triangles intersect (touching counts), 0 when one of the
// seventeen axes separates them.
int TrianglesOverlap(const ExactVector& p1, const ExactVector& p2, const ExactVector& p3,
                     const ExactVector& q1, const ExactVector& q2, const ExactVector& q3);

// One axis of the swept triangle test, the second triangle moving by w:
// -1 the projections overlap at the start, 0 they stay apart during the
// step, 1 they meet at `t` (written only then), 0 < t <= 1. Unless the
// answer is 0, `leave` is the last time of the step at which they overlap
// (1 when they still do at the end).
int TriangleAxisEntryTime(const ExactVector& axis, const ExactVector& p1, const ExactVector& p2,
                          const ExactVector& p3, const ExactVector& q1, const ExactVector& q2,
                          const ExactVector& q3, const ExactVector& w, float& t, float& leave);

// The swept triangle test, the second triangle moving by w relative to the
// first: -1 touching at the start, 0 apart during the whole step, 1 they
// meet within it. They meet while every axis overlaps, so the time of
// impact is the latest entry over the axes, and an axis that is left before
// then keeps them apart, unless by no more than a few units in the last
// place of the coordinates where they pass: a contact that lasts an instant
// (faces meeting flat) is a contact. Pairs that near are judged in double
// precision, however long the motion. A hit lowers the global earliestTime
// to its time of impact; decidingNormal then names the triangle whose
// normal was entered last of the two, or (-1, -1) when both normals overlap
// at the start.
int TrianglesContactSwept(const ExactVector& p1, const ExactVector& p2, const ExactVector& p3,
                          const ExactVector& q1, const ExactVector& q2, const ExactVector& q3,
                          const ExactVector& w);
