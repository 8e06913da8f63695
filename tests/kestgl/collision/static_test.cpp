/*
 * Checks the box tests, the triangle test and whole mesh collisions against slower, independent
 * answers: projections and edge crossings in double precision, and brute force over triangle
 * pairs. Random cases too close to a boundary are skipped, and counters at the end of each random
 * test show that enough were left. The mesh tests build models, run collide, then read contacts
 * and counters from the shared gExactCollision. A later successful call overwrites those, so
 * results needed afterwards are copied first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "collision/exact_overlap.h"
#include "exact_support.h"

namespace {

using namespace exact_test;

// ---- the box test against corner projections -------------------------------

struct Box {
    ExactMatrix B;
    // T is the second box's centre in the first box's coordinates; a and b are half sizes along
    // each box's own axes.
    ExactVector T, a, b;
};

// The fifteen axes in the test's order, in the first box's coordinates.
std::vector<ExactVector> boxAxes(const ExactMatrix& B) {
    const ExactVector A[3] = {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)};
    const ExactVector Bc[3] = {Column(B, 0), Column(B, 1), Column(B, 2)};
    // The order matters: ObbSeparatingAxis returns the position of the first separating axis plus
    // one, so the first box's y axis is 3 and its z axis 4.
    std::vector<ExactVector> axes = {A[0], Bc[0], A[1], A[2], Bc[1], Bc[2]};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) axes.push_back(Cross(A[i], Bc[j]));
    return axes;
}

// Gap between the two boxes' projections on the axis (negative: overlap),
// over the axis length, in double precision.
double boxGap(const Box& x, const ExactVector& axis) {
    double len = std::sqrt(double(Dot(axis, axis)));
    // Parallel edges have a zero cross product, which is no direction. Returning -1 counts it as
    // overlapping and keeps it well outside the 1e-3 band that callers treat as borderline.
    if (len < 1e-9) return -1.0;
    double r1 = 0, r2 = 0, c = 0;
    for (int i = 0; i < 3; i++) {
        r1 += x.a[i] * std::fabs(double(axis[i]));
        double bj = 0;
        for (int k = 0; k < 3; k++) bj += double(x.B(k, i)) * axis[k];
        r2 += x.b[i] * std::fabs(bj);
        c += double(x.T[i]) * axis[i];
    }
    // Centre distance less both radii: unit half sizes and centres 4 apart along x give 4 - 1 - 1
    // = 2. The division removes the axis length, which scales the three terms alike.
    return (std::fabs(c) - r1 - r2) / len;
}

Box randomBox(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1, 1), e(0.1f, 2);
    Box x;
    ExactVector axis = V(u(rng), u(rng), u(rng));
    x.B = place(axis, u(rng) * 3.1f, V(0, 0, 0)).rotation;
    x.T = V(4 * u(rng), 4 * u(rng), 4 * u(rng));
    x.a = V(e(rng), e(rng), e(rng));
    x.b = V(e(rng), e(rng), e(rng));
    return x;
}

TEST(ExactBoxTest, FirstSeparatingAxisAsByProjection) {
    std::mt19937 rng(5);
    int separated = 0, checked = 0;
    for (int n = 0; n < 4000; n++) {
        const Box x = randomBox(rng);
        const auto axes = boxAxes(x.B);
        int want = 0;
        bool borderline = false;
        // Stops at the first separating axis, as only its number is compared; a close call on a
        // later axis could not change it and so does not count as borderline.
        for (int k = 0; k < 15 && want == 0; k++) {
            const double g = boxGap(x, axes[k]);
            if (std::fabs(g) < 1e-3) borderline = true;
            if (g > 0) want = k + 1;
        }
        // This near to touching, float rounding may decide either way, so the case is dropped.
        if (borderline) continue;
        checked++;
        if (want) separated++;
        ASSERT_EQ(ObbSeparatingAxis(x.B, x.T, x.a, x.b), want) << "case " << n;
    }
    // Guards against passing by skipping: over 3000 cases must be clear, with over 1000 separated
    // and over 500 overlapping.
    EXPECT_GT(checked, 3000);
    EXPECT_GT(separated, 1000);
    EXPECT_LT(separated, checked - 500);
}

TEST(ExactBoxTest, TouchingBoxesOverlap) {
    const ExactMatrix I = IdentityMatrix3();
    const ExactVector one = V(1, 1, 1);
    struct Case {
        ExactVector T;
        int want;
    };
    // Half sizes of 1 touch at a distance of 2: a gap of 0 does not separate, 0.001 does. The y
    // axis is reported as 3 because the second box's x axis comes before it.
    const Case cases[] = {
        {V(2, 0, 0), 0},      {V(0, 2, 0), 0},      {V(0, 0, -2), 0},      {V(2, 2, 2), 0},
        {V(2.001f, 0, 0), 1}, {V(0, 2.001f, 0), 3}, {V(0, 0, -2.001f), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(ObbSeparatingAxis(I, c.T, one, one), c.want);
    // Not-a-number terms separate.
    EXPECT_EQ(ObbSeparatingAxis(I, V(NAN, 0, 0), one, one), 1);
}

// Entry time along each axis by projection: -1 overlapping, 2 never.
TEST(ExactBoxTest, SweptAnswersAsByProjection) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1, 1);
    int counts[3] = {0, 0, 0};
    for (int n = 0; n < 4000; n++) {
        const Box x = randomBox(rng);
        const ExactVector Vm = V(6 * u(rng), 6 * u(rng), 6 * u(rng));
        const auto axes = boxAxes(x.B);
        int want = -1;
        bool borderline = false;
        for (int k = 0; k < 15; k++) {
            const double g = boxGap(x, axes[k]);
            if (std::fabs(g) < 1e-3) borderline = true;
            if (g <= 0) continue;
            const double len = std::sqrt(double(Dot(axes[k], axes[k])));
            double c = 0, v = 0;
            for (int i = 0; i < 3; i++) {
                c += double(x.T[i]) * axes[k][i];
                v += double(Vm[i]) * axes[k][i];
            }
            // Approach speed along the axis, against the gap.
            const double approach = (c > 0 ? -v : v) / len;
            // One gap that does not close within the step settles the answer at 0. For aligned
            // unit boxes with T.x = 4 and Vm.x = -3 the gap is 2 and the approach speed 3, so x
            // closes at 2 / 3 of the step.
            if (approach <= 0 || g / approach > 1) {
                if (approach > 0 && std::fabs(g / approach - 1) < 1e-3) borderline = true;
                want = 0;
                break;
            }
            if (std::fabs(g / approach - 1) < 1e-3) borderline = true;
            // Provisional: a later axis may still fail to close and turn this into 0.
            want = 1;
        }
        if (borderline) continue;
        counts[want + 1]++;
        ASSERT_EQ(ObbOverlapSwept(x.B, x.T, x.a, x.b, Vm), want) << "case " << n;
    }
    for (int c : counts) EXPECT_GT(c, 200);
}

TEST(ExactBoxTest, BoxesApartByTheMotionMeetAtTheEnd) {
    const ExactMatrix I = IdentityMatrix3();
    const ExactVector one = V(1, 1, 1);
    // The gap is 4 - 1 - 1 = 2, so a motion of 2 meets exactly at the end and counts as a hit,
    // while 1.99 falls short.
    EXPECT_EQ(ObbOverlapSwept(I, V(4, 0, 0), one, one, V(-2, 0, 0)), 1);
    EXPECT_EQ(ObbOverlapSwept(I, V(4, 0, 0), one, one, V(-1.99f, 0, 0)), 0);
    EXPECT_EQ(ObbOverlapSwept(I, V(4, 0, 0), one, one, V(2, 0, 0)), 0);   // moving away
    EXPECT_EQ(ObbOverlapSwept(I, V(4, 0, 0), one, one, V(0, -9, 0)), 0);  // along another axis
    EXPECT_EQ(ObbOverlapSwept(I, V(1, 0, 0), one, one, V(0, 0, 0)), -1);
    EXPECT_EQ(ObbOverlapSwept(I, V(-4, 3, 0), one, one, V(3, -2, 0)), 1);
}

// ---- the triangle test against edge crossings -----------------------------

// Whether the segment crosses the triangle, in double precision; the
// distance of the crossing from the triangle's border and from the
// segment's ends is kept for telling borderline cases.
bool segmentCrosses(const ExactVector& s0, const ExactVector& s1, const Tri& t, double& margin) {
    double o[3], d[3], e1[3], e2[3];
    for (int i = 0; i < 3; i++) {
        o[i] = s0[i];
        d[i] = double(s1[i]) - s0[i];
        e1[i] = double(t.b[i]) - t.a[i];
        e2[i] = double(t.c[i]) - t.a[i];
    }
    // p is d x e2 and q below is s x e1. They solve s0 + w d = a + u e1 + v e2, where u and v
    // place the crossing in the triangle and w places it along the segment.
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                         d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A segment parallel to the plane, even one lying in it, counts as no crossing and leaves
    // margin untouched.
    if (std::fabs(det) < 1e-12) return false;
    const double s[3] = {o[0] - t.a[0], o[1] - t.a[1], o[2] - t.a[2]};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                         s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    const double w = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    // Margins are in the parameters u, v and w, not in lengths: u = 0.2, v = 0.3 and w = 0.6 give
    // 0.2. The value only shrinks, so one variable gathers the closest call over many segments.
    margin = std::min(
        {margin, std::fabs(u), std::fabs(v), std::fabs(1 - u - v), std::fabs(w), std::fabs(1 - w)});
    return u >= 0 && v >= 0 && u + v <= 1 && w >= 0 && w <= 1;
}

bool trianglesCross(const Tri& p, const Tri& q, double& margin) {
    bool hit = false;
    const ExactVector pe[3][2] = {{p.a, p.b}, {p.b, p.c}, {p.c, p.a}};
    const ExactVector qe[3][2] = {{q.a, q.b}, {q.b, q.c}, {q.c, q.a}};
    // The call stands before the || so that it runs even after a hit; otherwise the remaining
    // edges would be left out of margin.
    for (const auto& e : pe) hit = segmentCrosses(e[0], e[1], q, margin) || hit;
    for (const auto& e : qe) hit = segmentCrosses(e[0], e[1], p, margin) || hit;
    return hit;
}

TEST(ExactTriangleTest, RandomPairsAsByEdgeCrossings) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    int hits = 0, checked = 0;
    for (int n = 0; n < 20000; n++) {
        const Tri p =
            T(V(u(rng), u(rng), u(rng)), V(u(rng), u(rng), u(rng)), V(u(rng), u(rng), u(rng)));
        const Tri q =
            T(V(u(rng), u(rng), u(rng)), V(u(rng), u(rng), u(rng)), V(u(rng), u(rng), u(rng)));
        double margin = 1;
        const bool want = trianglesCross(p, q, margin);
        if (margin < 1e-3) continue;
        checked++;
        hits += want;
        ASSERT_EQ(TrianglesOverlap(p.a, p.b, p.c, q.a, q.b, q.c), want ? 1 : 0) << "case " << n;
        ASSERT_EQ(TrianglesOverlap(q.a, q.b, q.c, p.a, p.b, p.c), want ? 1 : 0) << "case " << n;
    }
    EXPECT_GT(checked, 15000);
    EXPECT_GT(hits, 1000);
}

TEST(ExactTriangleTest, TouchingAndCoplanarPairs) {
    const Tri p = T(V(0, 0, 0), V(2, 0, 0), V(0, 2, 0));
    struct Case {
        const char* what;
        Tri q;
        int want;
    };
    // p covers x >= 0, y >= 0, x + y <= 2 at z = 0. So (1.1, 1.1) with sum 2.2 lies outside, (0.5,
    // 0.5) inside, and the last case passes the plane at (3, 3), beside it. Touching counts as
    // overlap.
    const Case cases[] = {
        {"coplanar, overlapping", T(V(0.5f, 0.5f, 0), V(3, 0.5f, 0), V(0.5f, 3, 0)), 1},
        {"coplanar, sharing an edge", T(V(0, 0, 0), V(2, 0, 0), V(0, -2, 0)), 1},
        {"coplanar, touching at a vertex", T(V(2, 0, 0), V(3, 0, 0), V(3, 1, 0)), 1},
        {"coplanar, apart", T(V(1.1f, 1.1f, 0), V(3, 1.1f, 0), V(1.1f, 3, 0)), 0},
        {"parallel planes", T(V(0, 0, 0.1f), V(2, 0, 0.1f), V(0, 2, 0.1f)), 0},
        {"vertex on the face", T(V(0.5f, 0.5f, 0), V(0.5f, 0.5f, 1), V(1, 0.5f, 1)), 1},
        {"piercing", T(V(0.5f, 0.5f, -1), V(0.5f, 0.5f, 1), V(5, 5, 0)), 1},
        {"above, crossing its plane beside it", T(V(3, 3, -1), V(3, 3, 1), V(4, 3, 0)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrianglesOverlap(p.a, p.b, p.c, c.q.a, c.q.b, c.q.c), c.want);
        EXPECT_EQ(TrianglesOverlap(c.q.a, c.q.b, c.q.c, p.a, p.b, p.c), c.want);
    }
}

TEST(ExactTriangleTest, AxisProjections) {
    const ExactVector p1 = V(0, 0, 0), p2 = V(1, 0, 0), p3 = V(0, 1, 0);
    // Along x the first triangle covers [0, 1]. It touches [1, 3] but is apart from [1.5, 3]; the
    // third call reverses the axis, giving [-1, 0] against [1.5, 3].
    EXPECT_EQ(TriangleAxisOverlap(V(1, 0, 0), p1, p2, p3, V(1, 5, 5), V(2, 5, 5), V(3, 5, 5)), 1);
    EXPECT_EQ(TriangleAxisOverlap(V(1, 0, 0), p1, p2, p3, V(1.5f, 5, 5), V(2, 5, 5), V(3, 5, 5)),
              0);
    EXPECT_EQ(
        TriangleAxisOverlap(V(-1, 0, 0), p1, p2, p3, V(-3, 0, 0), V(-2, 0, 0), V(-1.5f, 0, 0)), 0);
    // A zero axis never separates.
    EXPECT_EQ(TriangleAxisOverlap(V(0, 0, 0), p1, p2, p3, V(9, 9, 9), V(8, 9, 9), V(9, 8, 9)), 1);
}

// ---- whole tests ------------------------------------------------------------

void expectAsBruteForce(const Mesh& a, const ExactPlacement& pa, const Mesh& b,
                        const ExactPlacement& pb) {
    auto ma = build(a), mb = build(b);
    const PairSet want = bruteStatic(a, pa, b, pb);
    ASSERT_EQ(collide(*ma, pa, *mb, pb), kExactOk);
    const auto list = contactList();
    EXPECT_EQ(list.size(), contactSet().size()) << "a pair listed twice";
    EXPECT_EQ(contactSet(), want);
    // The descent can need at most one test for each triangle pair and at least one for each
    // contact.
    EXPECT_LE(gExactCollision.triangleTestCount, static_cast<int>(a.size() * b.size()));
    EXPECT_GE(gExactCollision.triangleTestCount, static_cast<int>(want.size()));

    // Which contact is found first is left open here: any member of want will do.
    ASSERT_EQ(collide(*ma, pa, *mb, pb, kExactFirstContact), kExactOk);
    ASSERT_EQ(gExactCollision.contactCount, want.empty() ? 0 : 1);
    if (!want.empty()) {
        EXPECT_EQ(want.count(contactList()[0]), 1u);
    }
}

TEST(ExactCollide, ContactsAsByBruteForce) {
    const Mesh ball = sphere(V(0, 0, 0), 2, 14, 9);
    const Mesh ring = torus(V(0, 0, 0), 3, 0.8f, 18, 8);
    struct Case {
        const char* what;
        ExactPlacement pa, pb;
    };
    const Case cases[] = {
        {"ball through the ring's tube", place(V(0, 1, 0), 0.3f, V(3, 0, 0.5f)), identity()},
        {"ball in the ring's hole", place(V(1, 1, 0), 1.0f, V(0, 0.2f, 0)), identity()},
        {"ball near the ring", place(V(0, 0, 1), 0, V(5.85f, 0, 0)), identity()},
        {"ball far away", place(V(0, 0, 1), 0, V(40, 0, 0)), identity()},
        {"both turned and moved", place(V(1, 2, 3), 2.0f, V(1, 2, -1)),
         place(V(-1, 0, 2), -0.7f, V(-1.5f, 1.5f, 0))},
        {"ball scaled up", place(V(0, 1, 0), 0.5f, V(2, 0, 1), 1.7f), identity()},
        {"ring scaled down", place(V(0, 1, 0), 0.5f, V(2, 0, 1)),
         place(V(1, 0, 0), 0.2f, V(0, 0, 0), 0.6f)},
        {"ring mirrored", place(V(0, 1, 0), 0.5f, V(2.5f, 0, 1)),
         place(V(1, 0, 0), 0.2f, V(0, 0, 0), -1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both orders are run, so that scaled and mirrored placements occur on the first and on
        // the second model.
        expectAsBruteForce(ball, c.pa, ring, c.pb);
        expectAsBruteForce(ring, c.pb, ball, c.pa);
    }
}

TEST(ExactCollide, TouchingCubesCollide) {
    const Mesh unit = cube(V(0, 0, 0), V(1, 1, 1));
    auto m = build(unit);
    struct Case {
        const char* what;
        ExactVector at;
        bool contact;
    };
    const Case cases[] = {
        {"faces touching", V(1, 0, 0), true},
        {"faces touching, shifted", V(0.25f, 1, 0.5f), true},
        {"edges touching", V(1, 1, 0), true},
        {"corners touching", V(1, -1, 1), true},
        {"overlapping", V(0.5f, 0.5f, 0.5f), true},
        {"a small gap", V(1.001f, 0, 0), false},
        {"far apart", V(0, 0, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(collide(*m, identity(), *m, place(V(0, 0, 1), 0, c.at)), kExactOk);
        EXPECT_EQ(gExactCollision.contactCount > 0, c.contact);
        EXPECT_EQ(contactSet(), bruteStatic(unit, identity(), unit, place(V(0, 0, 1), 0, c.at)));
    }
}

TEST(ExactCollide, PlacedScaleIsScaledGeometry) {
    // Placing the second model at scale s finds what its geometry scaled
    // by s finds at scale 1, though the descent sizes its boxes unscaled.
    const Mesh ball = sphere(V(0, 0, 0), 1, 10, 7);
    const Mesh ring = torus(V(0, 0, 0), 1.5f, 0.4f, 14, 6);
    auto mball = build(ball);
    auto mring = build(ring);
    const ExactPlacement pa = place(V(0, 1, 0), 0.4f, V(3.2f, 0, 0));
    for (float s : {2.0f, 0.5f, -2.0f}) {
        SCOPED_TRACE(s);
        auto mscaled = build(scaled(ring, s));
        ASSERT_EQ(collide(*mball, pa, *mscaled, identity()), kExactOk);
        const PairSet want = contactSet();
        ASSERT_EQ(collide(*mball, pa, *mring, place(V(0, 0, 1), 0, V(0, 0, 0), s)), kExactOk);
        EXPECT_EQ(contactSet(), want);
        // Pins which scales give contacts: 2 and -2 do, 0.5 does not, so the comparison above is
        // not merely between empty sets.
        EXPECT_EQ(want.empty(), s == 0.5f);
    }
}

TEST(ExactCollide, SecondChildrenFirst) {
    // Two triangles side by side, both pierced by one upright triangle.
    const Mesh pair = {T(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)),
                       T(V(2, 0, 0), V(3, 0, 0), V(2, 1, 0))};
    // At z = 0 the wall spans x from -0.25 to 4.25 along y = 0.2, where the pair's triangles cover
    // [0, 0.8] and [2, 2.8], so both are crossed.
    const Mesh wall = {T(V(-1, 0.2f, -1), V(5, 0.2f, -1), V(2, 0.2f, 3))};
    auto mp = build(pair), mw = build(wall);
    ASSERT_EQ(collide(*mp, identity(), *mw, identity()), kExactOk);
    // Compares the ordered list, not the set: triangle 1 is reported before triangle 0. A change
    // in the order of descent fails here even if the same contacts are found.
    EXPECT_EQ(contactList(), (std::vector<std::pair<int, int>>{{1, 0}, {0, 0}}));
    ASSERT_EQ(collide(*mw, identity(), *mp, identity()), kExactOk);
    EXPECT_EQ(contactList(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}}));
    ASSERT_EQ(collide(*mw, identity(), *mp, identity(), kExactFirstContact), kExactOk);
    EXPECT_EQ(contactList(), (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(ExactCollide, CountersOfOneTrianglePairs) {
    auto p = build({T(V(0, 0, 0), V(2, 0, 0), V(0, 1, 0))});
    struct Case {
        const char* what;
        Tri q;
        int triangles, contacts;
    };
    // One-triangle models have a single pair of boxes, hence one box test in each case. The
    // triangle test follows only if the boxes overlap, as in the third case, where q stays below x
    // = 0 and p starts there.
    const Case cases[] = {
        {"crossing", T(V(0.2f, 0.2f, -1), V(0.2f, 0.2f, 1), V(1, 0.2f, 0)), 1, 1},
        {"far", T(V(0.2f, 0.2f, 4), V(0.2f, 0.2f, 6), V(1, 0.2f, 5)), 0, 0},
        // Inside the corner of the leaf box that the triangle leaves empty.
        {"boxes overlap, triangles do not",
         T(V(-0.3f, 0.3f, 0), V(-0.05f, 0.3f, 0), V(-0.05f, 0.5f, 0)), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto q = build({c.q});
        ASSERT_EQ(collide(*p, identity(), *q, identity()), kExactOk);
        EXPECT_EQ(gExactCollision.boxTestCount, 1);
        EXPECT_EQ(gExactCollision.triangleTestCount, c.triangles);
        EXPECT_EQ(gExactCollision.contactCount, c.contacts);
    }
}

// n crossings: n upright strips at x = 0 .. n-1 pierced by one long triangle.
Mesh strips(int n) {
    Mesh m;
    // At y = 0.5 a strip spans z from -0.75 to 0.75, wider than the beam, so it gives one contact
    // as long as its x lies within the beam's -1 to 100.
    for (int i = 0; i < n; i++)
        m.push_back(T(V(float(i), 0, -1), V(float(i), 0, 1), V(float(i), 2, 0)));
    return m;
}
const Mesh kBeam = {T(V(-1, 0.5f, -0.2f), V(100, 0.5f, -0.2f), V(-1, 0.5f, 0.2f))};

TEST(ExactCollide, ContactListGrowsByDoubling) {
    // Capacity survives from call to call, so a larger array left by an earlier test would hide
    // the first size of 10.
    resetExactState();
    auto beam = build(kBeam);
    auto eleven = build(strips(11)), three = build(strips(3));
    ASSERT_EQ(collide(*three, identity(), *beam, identity()), kExactOk);
    EXPECT_EQ(gExactCollision.contactCount, 3);
    EXPECT_EQ(gExactCollision.contactCapacity, 10);
    ASSERT_EQ(collide(*eleven, identity(), *beam, identity()), kExactOk);
    EXPECT_EQ(gExactCollision.contactCount, 11);
    EXPECT_EQ(gExactCollision.contactCapacity, 20);
    // The smaller run below must reuse this array: same address and capacity, with only the count
    // falling to 3.
    const ExactContact* array = gExactCollision.contacts;
    ASSERT_EQ(collide(*three, identity(), *beam, identity()), kExactOk);
    EXPECT_EQ(gExactCollision.contactCount, 3);
    EXPECT_EQ(gExactCollision.contactCapacity, 20);
    EXPECT_EQ(gExactCollision.contacts, array);
}

TEST(ExactCollide, ContactListThatCannotGrow) {
    auto beam = build(kBeam);
    auto eleven = build(strips(11));
    const PairSet all = bruteStatic(strips(11), identity(), kBeam, identity());
    struct Case {
        const char* what;
        int skip;  // allocations of the test that go through
        int kept;
    };
    // Letting no allocation through fails the first array and keeps nothing; letting one through
    // grants 10 entries and fails the growth for the eleventh contact.
    const Case cases[] = {{"first array", 0, 0}, {"growing past 10", 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetExactState();
        // The descent's memory is reserved beforehand, so that the failing allocation is the
        // contact list's.
        ASSERT_TRUE(ReserveExactDescent(eleven->depth + beam->depth));
        failNothrowAllocation(c.skip);
        const ExactResult r = collide(*eleven, identity(), *beam, identity());
        stopFailingAllocations();
        EXPECT_EQ(r, kExactErrContactMemory);
        ASSERT_EQ(gExactCollision.contactCount, c.kept);
        for (const auto& pair : contactList()) EXPECT_EQ(all.count(pair), 1u);
    }
    resetExactState();
}

TEST(ExactCollide, UnbuiltModelLeavesTheLastResults) {
    auto beam = build(kBeam);
    auto three = build(strips(3));
    ExactModel empty;
    empty.StartBuild();
    ASSERT_EQ(collide(*three, identity(), *beam, identity()), kExactOk);
    const int boxes = gExactCollision.boxTestCount, triangles = gExactCollision.triangleTestCount;
    // Either side may be unusable: here the second model is unbuilt, in the next call the first is
    // null. Both must fail before the earlier results are touched.
    EXPECT_EQ(collide(*three, identity(), empty, identity()), kExactErrNotBuilt);
    EXPECT_EQ(ExactCollide(IdentityMatrix3(), V(0, 0, 0), 1, nullptr, IdentityMatrix3(), V(0, 0, 0),
                           1, beam.get(), kExactAllContacts),
              kExactErrNotBuilt);
    EXPECT_EQ(gExactCollision.contactCount, 3);
    EXPECT_EQ(gExactCollision.boxTestCount, boxes);
    EXPECT_EQ(gExactCollision.triangleTestCount, triangles);
}

TEST(ExactCollide, NearCollinearTriangleIsFoundInItsLeafBox) {
    // A triangle a rounding off a line, pierced near its first vertex by a
    // face square to it: a leaf box skewed by the noise in its normal
    // would miss that end.
    const Mesh sliver = {T(V(-4, -2, 0), V(-7, -1, 2), V(-4.9f, -1.7f, 0.6f))};
    const Mesh face = {
        T(V(-3.15f, 1.05f, 0.1f), V(-4.15f, -3.95f, 1.1f), V(-5.15f, -2.95f, -0.9f))};
    auto ms = build(sliver), mf = build(face);
    ASSERT_EQ(bruteStatic(sliver, identity(), face, identity()).size(), 1u);
    ASSERT_EQ(collide(*ms, identity(), *mf, identity()), kExactOk);
    EXPECT_EQ(gExactCollision.contactCount, 1);
    ASSERT_EQ(collide(*mf, identity(), *ms, identity()), kExactOk);
    EXPECT_EQ(gExactCollision.contactCount, 1);
    // Moving into it from aside.
    const ExactPlacement aside = place(V(0, 0, 1), 0, V(0, 0, 3));
    // The face starts 3 away from its old place and moves by -6, so it is back there at half the
    // step: 3 - 6 * 0.5 = 0. It may touch earlier, hence a range for the time.
    EXPECT_EQ(collideSwept(*ms, identity(), V(0, 0, 0), *mf, aside, V(0, 0, -6)), 1);
    EXPECT_GT(gExactCollision.earliestTime, 0.0f);
    EXPECT_LE(gExactCollision.earliestTime, 0.5f);
}

TEST(ExactCollide, ZeroAreaTriangleNeverYieldsAContact) {
    // A segment-like triangle piercing a face: its leaf box has no normal.
    const Mesh flat = {T(V(0.2f, 0.2f, -1), V(0.2f, 0.2f, 0), V(0.2f, 0.2f, 1))};
    const Mesh face = {T(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0))};
    ::testing::internal::CaptureStderr();
    auto mf = build(flat);
    ::testing::internal::GetCapturedStderr();
    auto face_ = build(face);
    ASSERT_EQ(collide(*mf, identity(), *face_, identity()), kExactOk);
    EXPECT_EQ(gExactCollision.contactCount, 0);
    // Rejected at the boxes, before a triangle test. The swept descent differs:
    // ZeroAreaLeafIsNeverCulled expects one test.
    EXPECT_EQ(gExactCollision.triangleTestCount, 0);
    ASSERT_EQ(collide(*face_, identity(), *mf, identity()), kExactOk);
    EXPECT_EQ(gExactCollision.contactCount, 0);
}

}  // namespace
