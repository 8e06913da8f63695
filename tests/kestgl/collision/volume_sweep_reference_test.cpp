// The swept volume tests against a reference of their rules in double
// precision (volume_reference_support.h): named sweeps of each pair of shapes that
// pass by, graze, meet or reach each other only at the end of the motion,
// and seeded random sweeps. The volumes meet while every axis overlaps, so
// a pair that enters one axis after it has left another passes by, and a
// contact that lasts an instant is a contact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "collision/collision_sweep.h"
#include "collision/volume_sweep.h"
#include "volume_reference_support.h"
#include "volume_support.h"

namespace {

using namespace volume_test;
namespace vref = volume_reference;

// Ties: within this share of the case's largest length (coordinate, half
// axis, radius or motion) the reference's radii are grown and shrunk; a
// case whose verdict differs between the two is one that rounding may
// decide either way. Times must lie between the grown and the shrunk
// verdicts' times, within kTimeSlack of the step beyond them.
constexpr double kVolumeTieShare = 1e-5;
constexpr double kTimeSlack = 1e-5;

struct Shape {
    bool sphere = true;
    KVector3 centre;
    float radius = 0;
    KVector3 axes[3];
};

Shape ball(KVector3 centre, float radius) {
    Shape s;
    s.centre = centre;
    s.radius = radius;
    return s;
}

Shape crate(KVector3 centre, KVector3 half) {
    Shape s;
    s.sphere = false;
    s.centre = centre;
    s.axes[0] = Vec(half.x, 0, 0);
    s.axes[1] = Vec(0, half.y, 0);
    s.axes[2] = Vec(0, 0, half.z);
    return s;
}

// A box turned about z by `angle` (radians).
Shape turnedCrate(KVector3 centre, KVector3 half, double angle) {
    Shape s = crate(centre, half);
    const double c = std::cos(angle), n = std::sin(angle);
    s.axes[0] = Vec(float(half.x * c), float(half.x * n), 0);
    s.axes[1] = Vec(float(-half.y * n), float(half.y * c), 0);
    return s;
}

KVector3 scaledVector(KVector3 v, double by, KVector3 offset = {}) {
    return Vec(float(v.x * by + offset.x), float(v.y * by + offset.y), float(v.z * by + offset.z));
}

Shape scaledShape(const Shape& s, double by, KVector3 offset) {
    Shape r = s;
    r.centre = scaledVector(s.centre, by, offset);
    r.radius = float(s.radius * by);
    for (int i = 0; i < 3; i++) r.axes[i] = scaledVector(s.axes[i], by);
    return r;
}

vref::P3 P(const KVector3& v) { return {v.x, v.y, v.z}; }

vref::Volume referenceVolume(const Shape& s) {
    vref::Volume v;
    v.sphere = s.sphere;
    v.centre = P(s.centre);
    v.radius = s.radius;
    for (int i = 0; i < 3; i++) v.axes[i] = P(s.axes[i]);
    return v;
}

double largestLength(const Shape& a, const Shape& b, const KVector3& m) {
    double l = 0;
    auto take = [&l](const KVector3& v) {
        l = std::fmax(l, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
    };
    for (const Shape* s : {&a, &b}) {
        take(s->centre);
        l = std::fmax(l, std::fabs(s->radius));
        for (const KVector3& u : s->axes) l = std::fmax(l, std::sqrt(double(DotVector3(u, u))));
    }
    take(m);
    return l;
}

std::string describe(const Shape& a, const Shape& b, const KVector3& m) {
    std::ostringstream o;
    o.precision(9);
    auto vec = [&o](const KVector3& v) { o << "(" << v.x << ", " << v.y << ", " << v.z << ")"; };
    for (const Shape* s : {&a, &b}) {
        o << (s == &a ? "\n  a: " : "\n  b: ");
        if (s->sphere) {
            o << "sphere at ";
            vec(s->centre);
            o << " radius " << s->radius;
        } else {
            o << "box at ";
            vec(s->centre);
            o << " axes ";
            for (const KVector3& u : s->axes) vec(u);
        }
    }
    o << "\n  motion ";
    vec(m);
    return o.str();
}

class VolumeSweepReference : public VolumeScene {
protected:
    void SetUp() override {
        VolumeScene::SetUp();
        a_ = sphere(nullptr, Vec(0, 0, 0), 1);
        b_ = sphere(nullptr, Vec(0, 0, 0), 1);
    }
    // The two scene collision nodes take the shapes, placed by their
    // transforms alone, so that the world volumes are the shapes' numbers.
    void shape(CollisionNode* n, const Shape& s) {
        n->shape = s.sphere ? kCollSphere : kCollObb;
        n->radius = s.radius;
        for (int i = 0; i < 3; i++) n->halfAxes[i] = s.axes[i];
        n->transform.position = s.centre;
        n->transform.dirty = 1;
    }
    int sweep(const Shape& a, const Shape& b, KVector3 motion, float gap = 0) {
        shape(a_, a);
        shape(b_, b);
        hitA = hitB = nullptr;
        time = 7;
        response = Vec(7, 7, 7);
        return TestCollision(&session, a_, b_, motion, &time, &response, gap, &hitA, &hitB);
    }
    int sweepBack(const Shape& a, const Shape& b, KVector3 motion) {
        shape(a_, a);
        shape(b_, b);
        return TestCollision(&session, b_, a_, Vec(-motion.x, -motion.y, -motion.z), &time,
                             &response, 0, &hitA, &hitB);
    }

    CollisionNode* a_ = nullptr;
    CollisionNode* b_ = nullptr;
    CollisionNode* hitA = nullptr;
    CollisionNode* hitB = nullptr;
    float time = 0;
    KVector3 response;
};

TEST_F(VolumeSweepReference, NamedSweeps) {
    const KVector3 o = Vec(0, 0, 0), unit = Vec(1, 1, 1);
    struct Case {
        const char* what;
        Shape a, b;
        KVector3 motion;
        int result;
        float time;
        // Only touching for an instant: the reference says contact with
        // its radii grown by a tie, none with them shrunk.
        bool instant;
        // Holds only with exact numbers: kept to scales by powers of two.
        bool exact;
        // How near the time comes: a contact that only touches 0 of an
        // axis's square (a flat box on one, a sphere grazing a sphere) is
        // timed to the square root of the rounding.
        double within = 1e-5;
    } cases[] = {
        // x overlaps during [0.4, 0.6] of the motion, y during [0.65, 0.85].
        {"boxes passing by", crate(o, Vec(1, 1, 3)), crate(Vec(10, 15, 0), Vec(1, 1, 3)),
         Vec(20, 20, 0), 0, 1, false, false},
        {"boxes passing a corner near by", crate(o, unit), crate(Vec(4, 0.1f, 0), unit),
         Vec(4, -4, 0), 0, 1, false, false},
        {"box corners grazing", crate(o, unit), crate(Vec(4, 0, 0), unit), Vec(4, -4, 0), 1, 0.5f,
         true, false},
        {"boxes face on", crate(o, unit), crate(Vec(5, 0.5f, 0), unit), Vec(10, 0, 0), 1, 0.3f,
         false, false},
        {"a box turned 45 degrees met corner first", crate(o, unit),
         turnedCrate(Vec(5, 0, 0), unit, M_PI / 4), Vec(10, 0, 0), 1, 0.25857864f, false, false},
        {"flat boxes landing flat", crate(Vec(0.25f, -0.5f, 2), Vec(1, 1, 0)),
         crate(o, Vec(2, 2, 0)), Vec(0.5f, 0, -4), 1, 0.5f, true, false, 1e-3},
        {"a small box through a box within the step", crate(o, Vec(0.1f, 0.1f, 0.1f)),
         crate(Vec(5, 0, 0), unit), Vec(20, 0, 0), 1, 0.195f, false, false},
        {"boxes meeting at the end of the motion", crate(o, unit), crate(Vec(4, 0, 0), unit),
         Vec(2, 0, 0), 0, 1, false, true},
        {"a sphere onto a box face", ball(o, 1), crate(Vec(8, 0, 0), Vec(2, 2, 2)), Vec(10, 5, 0),
         1, 0.5f, false, false},
        // Within the radius of the box along each of its axes, though not of
        // the box itself: the sphere meets the box grown along its axes.
        {"a sphere by a box corner", ball(Vec(-1, 5.4f, 0), 1), crate(Vec(4, 4, 0), unit),
         Vec(6, -6, 0), 1, 0.5f, false, false},
        {"a sphere passing a box corner", ball(Vec(-1, 4.6f, 0), 1), crate(Vec(4, 4, 0), unit),
         Vec(6, -6, 0), 0, 1, false, false},
        {"a sphere grazing a box corner", ball(Vec(-1, 5, 0), 1), crate(Vec(4, 4, 0), unit),
         Vec(6, -6, 0), 1, 0.5f, true, false},
        {"a sphere meeting a box at the end of the motion", ball(o, 1), crate(Vec(4, 0, 0), unit),
         Vec(2, 0, 0), 0, 1, false, true},
        {"spheres head on", ball(o, 1), ball(Vec(4, 0, 0), 1), Vec(4, 0, 0), 1, 0.5f, false, false},
        {"spheres passing by", ball(o, 1), ball(Vec(4, 2.5f, 0), 1), Vec(8, 0, 0), 0, 1, false,
         false},
        {"spheres grazing", ball(o, 1), ball(Vec(4, 2, 0), 1), Vec(8, 0, 0), 1, 0.5f, true, false,
         1e-3},
        {"spheres meeting at the end of the motion", ball(o, 1), ball(Vec(4, 0, 0), 1),
         Vec(2, 0, 0), 0, 1, false, true},
    };
    struct Scale {
        double by;
        KVector3 offset;  // in units of the scale
        bool exact;
    } scales[] = {
        {1, Vec(0, 0, 0), true},
        {1.0 / 1024, Vec(0, 0, 0), true},
        {64, Vec(0, 0, 0), true},
        {0.37, Vec(1.3f, -2.7f, 0.9f), false},
        {23.3, Vec(-0.7f, 0.3f, 2.1f), false},
        {1.7e-3, Vec(2.2f, 1.9f, -1.1f), false},
        {410, Vec(0.6f, -1.4f, 0.2f), false},
        // Where the squares of the edge axes' terms leave single precision.
        {1800, Vec(-0.4f, 0.7f, 1.6f), false},
        {1.5e4, Vec(1.1f, 0.2f, -0.6f), false},
    };
    for (const Case& c : cases) {
        for (const Scale& s : scales) {
            if (c.exact && !s.exact) continue;
            const KVector3 offset = scaledVector(s.offset, s.by);
            const Shape a = scaledShape(c.a, s.by, offset), b = scaledShape(c.b, s.by, offset);
            const KVector3 m = scaledVector(c.motion, s.by);
            SCOPED_TRACE(std::string(c.what) + ", scaled by " + std::to_string(s.by) +
                         describe(a, b, m));
            const float gap = float(0.25 * s.by);
            const int r = sweep(a, b, m, gap);
            EXPECT_EQ(r, c.result);
            EXPECT_EQ(hitA, r ? a_ : nullptr);
            EXPECT_EQ(hitB, r ? b_ : nullptr);
            if (c.result == 1) {
                EXPECT_NEAR(time, c.time, c.within);
            }

            // The reference says the same, and of an instant that it is one.
            const double tie = kVolumeTieShare * largestLength(a, b, m);
            const vref::Volume ra = referenceVolume(a), rb = referenceVolume(b);
            const vref::Verdict v = vref::Sweep(ra, rb, P(m), c.instant ? tie : 0);
            EXPECT_EQ(v.result, c.result) << "the reference";
            // (the grown radii of an instant meet a little sooner)
            if (c.result == 1) {
                EXPECT_NEAR(v.time, c.time, c.instant ? 0.01 : 1e-5) << "the reference";
            }
            if (c.instant) {
                EXPECT_EQ(vref::Sweep(ra, rb, P(m), -tie).result, 0) << "not an instant";
            }
            if (r == 1) {
                const vref::P3 want = vref::Response(v, P(m), gap);
                const double near = std::fmax(1e-4, 2 * c.within) * largestLength(a, b, m);
                EXPECT_NEAR(response.x, want.x, near);
                EXPECT_NEAR(response.y, want.y, near);
                EXPECT_NEAR(response.z, want.z, near);
            }
            // The other object moving the other way meets the same way.
            EXPECT_EQ(sweepBack(a, b, m), c.result) << "the other way";
            if (c.result == 1) {
                EXPECT_NEAR(time, c.time, c.within) << "the other way";
            }
        }
    }
}

// Seeded sweeps of every pair of shapes: turned boxes and spheres aimed near
// each other, and boxes square to the axes moving across each other's
// corners, where passing by is common.
class SweepGenerator {
public:
    explicit SweepGenerator(unsigned seed) : rng_(seed) {}

    void Next(int index, Shape& a, Shape& b, KVector3& motion) {
        // The squares of the terms of the boxes' edge axes pass the end of
        // the single-precision range with lengths of about a thousand.
        scale_ = std::pow(10.0, uniform(-1.5, 4));
        const int kind = index % 4;  // box-box, sphere-box, box-sphere, sphere-sphere
        const bool square = (index / 4) % 3 == 0;
        a = kind == 0 || kind == 2 ? box(square) : sphere();
        b = kind == 0 || kind == 1 ? box(square) : sphere();
        b.centre = point(0.5);
        const KVector3 target = Add(b.centre, point(2.5));
        if (square) {
            // Across a corner, in the plane z = 0 of both.
            b.centre.z = 0;
            a.centre = Vec(length(2, 5) * sign(), length(2, 5) * sign(), 0);
            a.centre = Add(a.centre, b.centre);
        } else {
            a.centre = Add(b.centre, Vec(length(-5, 5), length(-5, 5), length(-5, 5)));
        }
        KVector3 aim = Sub(target, a.centre);
        if (square) aim.z = 0;
        motion = ScaleVector3(float(uniform(0.4, 2.0)), aim);
    }

private:
    static KVector3 Add(KVector3 a, KVector3 b) { return AddVector3(a, b); }
    static KVector3 Sub(KVector3 a, KVector3 b) { return SubVector3(a, b); }
    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    float length(double lo, double hi) { return float(scale_ * uniform(lo, hi)); }
    float sign() { return rng_() % 2 ? 1.0f : -1.0f; }
    KVector3 point(double span) {
        return Vec(length(-span, span), length(-span, span), length(-span, span));
    }
    Shape sphere() { return ball(Vec(0, 0, 0), length(0.2, 2)); }
    // A box of random half sizes, square to the axes or turned at random.
    Shape box(bool square) {
        const KVector3 half = Vec(length(0.2, 2), length(0.2, 2), length(0.2, 2));
        Shape s = crate(Vec(0, 0, 0), half);
        if (square) return s;
        double q[4], n = 0;
        for (double& x : q) {
            x = std::normal_distribution<double>()(rng_);
            n += x * x;
        }
        n = std::sqrt(n);
        const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
        const double r[3][3] = {
            {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
        const float h[3] = {half.x, half.y, half.z};
        for (int i = 0; i < 3; i++)
            s.axes[i] = Vec(float(r[0][i] * h[i]), float(r[1][i] * h[i]), float(r[2][i] * h[i]));
        return s;
    }

    std::mt19937 rng_;
    double scale_ = 1;
};

// KESTGL_REFERENCE_CASES=N, as for the exact tests, runs 4N sweeps instead of
// 4000.
int sweepCount() {
    const char* text = std::getenv("KESTGL_REFERENCE_CASES");
    const int n = text ? std::atoi(text) : 0;
    return 4 * (n > 0 ? n : 1000);
}

TEST_F(VolumeSweepReference, SeededSweepsAgreeWithTheReference) {
    const int n = sweepCount();
    SweepGenerator gen(49);
    int failures = 0, ties = 0, contacts = 0, starts = 0, none = 0, passBys = 0;
    for (int i = 0; i < n; i++) {
        Shape a, b;
        KVector3 m;
        gen.Next(i, a, b, m);
        const int r = sweep(a, b, m);
        const vref::Volume ra = referenceVolume(a), rb = referenceVolume(b);
        const double tie = kVolumeTieShare * largestLength(a, b, m);
        const vref::Verdict grown = vref::Sweep(ra, rb, P(m), tie);
        const vref::Verdict shrunk = vref::Sweep(ra, rb, P(m), -tie);
        // What the rules as written, by entry times alone, would answer.
        const vref::Verdict entries = vref::Sweep(ra, rb, P(m), -tie, vref::Rule::EntriesOnly);
        std::string wrong;
        if (grown.result != shrunk.result) {
            ties++;
            if (r != grown.result && r != shrunk.result) wrong = "neither verdict of a tie";
        } else if (r != grown.result) {
            wrong =
                "result " + std::to_string(r) + ", the reference " + std::to_string(grown.result);
        }
        if (wrong.empty() && r == 1 && (grown.result == 1 || shrunk.result == 1)) {
            const double early = grown.result == 1 ? grown.time : 0;
            const double late = shrunk.result == 1 ? shrunk.time : 1;
            if (time < early - kTimeSlack || time > late + kTimeSlack) {
                wrong = "time " + std::to_string(time) + " outside [" + std::to_string(early) +
                        ", " + std::to_string(late) + "]";
            }
        }
        if (grown.result == shrunk.result) {
            contacts += grown.result == 1;
            starts += grown.result == -1;
            none += grown.result == 0;
            passBys += grown.result == 0 && entries.result == 1;
        }
        if (!wrong.empty() && ++failures <= 10)
            ADD_FAILURE() << "case " << i << ": " << wrong << describe(a, b, m);
    }
    EXPECT_EQ(failures, 0) << "of " << n << " sweeps";
    // The sweeps reach every outcome, and passing by often.
    EXPECT_GT(contacts, n / 10);
    EXPECT_GT(starts, n / 50);
    EXPECT_GT(none, n / 10);
    EXPECT_GT(passBys, n / 50);
    EXPECT_LT(ties, n / 100);
    std::printf(
        "%d sweeps: %d contacts, %d overlapping at the start, %d none (%d passing by), "
        "%d ties\n",
        n, contacts, starts, none, passBys, ties);
}

}  // namespace
