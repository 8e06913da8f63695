// The exact tests on seeded random pairs of small triangle sets (soups,
// slivers, zero-area and coplanar triangles, shared edges and vertices,
// placed sets, scales from 1e-5 to 1e6) against the double-precision
// reference: every contact listed must be one the reference can see, every
// clear contact must be listed, and the earliest time must lie between the
// reference's first times at plus and minus the tie tolerance.
//
// KESTGL_REFERENCE_CASES=N runs N swept cases (and four times as many
// static ones) instead of the default, which is sized for the emulated
// sanitizer run; a full check takes 4000 or more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "exact_helpers.h"
#include "swept_reference.h"

namespace {

using namespace exact_test;
namespace ref = exact_reference;

// Ties: within this share of the largest coordinate of the case (at the
// start or the end of the step), the reference's signed distance is taken
// as zero either way. Single precision resolves about 6e-8 of a
// coordinate; the module's edge products and projections lose a few bits
// more (the cases here agree down to about 2e-7).
constexpr double kTieShare = 1e-6;

int caseCount(int fallback) {
    const char* text = std::getenv("KESTGL_REFERENCE_CASES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

struct Case {
    std::string kind;
    Mesh a, b;
    ExactPlacement pa, pb;
    ExactVector va, vb;
};

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    Case Next(int index) {
        Case c;
        scale_ = std::pow(10.0, uniform(-5, 6));
        c.pa = c.pb = identity();
        c.va = c.vb = V(0, 0, 0);
        const int kind = index % 9;
        const int na = 1 + int(rng_() % 3), nb = 1 + int(rng_() % 3);
        switch (kind) {
            case 0:
                c.kind = "soup";
                for (int i = 0; i < na; i++) c.a.push_back(randomTriangle());
                for (int i = 0; i < nb; i++) c.b.push_back(randomTriangle());
                break;
            case 1:
                c.kind = "slivers";
                for (int i = 0; i < na; i++) c.a.push_back(i == 0 ? sliver() : randomTriangle());
                for (int i = 0; i < nb; i++) c.b.push_back(i == 0 ? sliver() : randomTriangle());
                break;
            case 2:
                c.kind = "degenerate";
                for (int i = 0; i < na; i++) c.a.push_back(i == 0 ? collinear() : randomTriangle());
                for (int i = 0; i < nb; i++) c.b.push_back(i == nb - 1 ? collinear() : sliver());
                break;
            case 3: {
                c.kind = "coplanar";
                const float z = coordinate();
                for (int i = 0; i < na; i++) c.a.push_back(flattened(randomTriangle(), z));
                for (int i = 0; i < nb; i++) c.b.push_back(flattened(randomTriangle(), z));
                break;
            }
            case 4:
                c.kind = "shared edges";
                c.a.push_back(randomTriangle());
                for (int i = 1; i < na; i++) c.a.push_back(randomTriangle());
                c.b.push_back(T(c.a[0].b, c.a[0].a, point()));
                for (int i = 1; i < nb; i++) c.b.push_back(T(c.b[i - 1].c, c.b[i - 1].b, point()));
                break;
            case 5: {
                c.kind = "touching";
                // Vertices shared, or lying on the other's plane.
                const float z = coordinate();
                c.a.push_back(flattened(randomTriangle(), z));
                c.a.push_back(randomTriangle());
                Tri t = randomTriangle();
                t.a = c.a[rng_() % 2].b;
                c.b.push_back(t);
                Tri u = randomTriangle();
                u.c[2] = z;
                c.b.push_back(u);
                break;
            }
            case 6:
                c.kind = "placed";
                for (int i = 0; i < na; i++) c.a.push_back(randomTriangle());
                for (int i = 0; i < nb; i++) c.b.push_back(i == 0 ? sliver() : randomTriangle());
                c.pa = randomPlacement();
                c.pb = randomPlacement();
                break;
            case 7:
                c.kind = "pierced slivers";
                // A triangle about a point of a sliver: the sliver runs
                // through it, and its leaf box must hold that point.
                for (int i = 0; i < na; i++) c.a.push_back(sliver(-7, -3));
                for (int i = 0; i < nb; i++) {
                    const Tri& s = c.a[rng_() % c.a.size()];
                    const float along = float(uniform(0, 1));
                    const ExactVector m = Add(s.a, Scale(along, Sub(s.b, s.a)));
                    const ExactVector r1 = point(), r2 = point();
                    c.b.push_back(T(Add(m, r1), Add(m, r2), Sub(Sub(m, r1), r2)));
                }
                break;
            default:
                c.kind = "soups, far from the origin";
                {
                    const ExactVector far =
                        V(float(scale_ * uniform(-300, 300)), float(scale_ * uniform(-300, 300)),
                          float(scale_ * uniform(-300, 300)));
                    for (int i = 0; i < na; i++) c.a.push_back(shifted(randomTriangle(), far));
                    for (int i = 0; i < nb; i++) c.b.push_back(shifted(randomTriangle(), far));
                }
                break;
        }
        // A motion that sweeps the second set over the first about half the
        // time: along a random direction, the second set drawn back.
        const int motionKind = int(rng_() % 6);
        ExactVector w = V(0, 0, 0);
        if (motionKind < 4) {
            w = V(coordinate(2), coordinate(2), coordinate(2));
        } else if (motionKind == 4) {
            w[rng_() % 3] = coordinate(3);      // along an axis
        }                                       // else none
        if (kind == 3 && rng_() % 2) w[2] = 0;  // within the common plane
        const float back = float(uniform(0, 1));
        for (Tri& t : c.b) t = shifted(t, Scale(-back, w));
        // Either set may carry the motion.
        switch (rng_() % 3) {
            case 0: c.vb = w; break;
            case 1: c.va = Scale(-1, w); break;
            default:
                c.va = Scale(-0.5f, w);
                c.vb = Sub(w, Scale(0.5f, w));
                break;
        }
        if (kind == 6) {
            // The placed sets: move the second into the first's region.
            c.pb.translation = c.pa.translation;
        }
        return c;
    }

private:
    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }
    float coordinate(double span = 1) { return float(scale_ * uniform(-span, span)); }
    ExactVector point() { return V(coordinate(), coordinate(), coordinate()); }
    Tri randomTriangle() { return T(point(), point(), point()); }
    static Tri flattened(Tri t, float z) {
        t.a[2] = t.b[2] = t.c[2] = z;
        return t;
    }
    static Tri shifted(Tri t, ExactVector by) {
        return T(Add(t.a, by), Add(t.b, by), Add(t.c, by));
    }
    // The third vertex just off the line of the other two.
    Tri sliver(double thinnest = -6, double thickest = -2) {
        const ExactVector a = point(), b = point();
        const double along = uniform(-0.2, 1.2), off = std::pow(10.0, uniform(thinnest, thickest));
        const ExactVector d = Sub(b, a);
        const ExactVector side = Cross(d, point());
        const double len = std::sqrt(double(Dot(side, side)));
        const double dl = std::sqrt(double(Dot(d, d)));
        ExactVector c;
        for (int i = 0; i < 3; i++)
            c[i] = float(a[i] + along * d[i] + (len > 0 ? off * dl * side[i] / len : 0));
        return T(a, b, c);
    }
    // Three collinear points, exactly: a repeated vertex, or points along a
    // line whose coordinates differ in one axis only.
    Tri collinear() {
        const ExactVector a = point(), b = point();
        if (rng_() % 2) return T(a, b, a);
        ExactVector p = a, q = a, r = a;
        const int axis = int(rng_() % 3);
        q[axis] = b[axis];
        r[axis] = coordinate();
        return T(p, q, r);
    }
    ExactPlacement randomPlacement() {
        const ExactVector axis = V(float(uniform(-1, 1)), float(uniform(-1, 1)), 1);
        return place(axis, float(uniform(-3, 3)), point(), float(std::pow(2.0, uniform(-2, 2))));
    }

    std::mt19937 rng_;
    double scale_ = 1;
};

ref::P3 world(const ExactPlacement& p, const ExactVector& x) {
    double y[3];
    for (int r = 0; r < 3; r++) {
        double s = 0;
        for (int c = 0; c < 3; c++) s += double(p.rotation(r, c)) * x[c];
        y[r] = double(p.scale) * s + p.translation[r];
    }
    return {y[0], y[1], y[2]};
}

ref::Triangle worldTriangle(const ExactPlacement& p, const Tri& t) {
    return {world(p, t.a), world(p, t.b), world(p, t.c)};
}

// What the reference says of one pair of the case.
struct PairVerdict {
    bool zeroArea = false;
    double start = 0;   // signed distance at the start
    double lowest = 0;  // least signed distance over the step
    double early = -1;  // first time at most +tie (-1: never)
    double late = -1;   // first time at most -tie (-1: never)
};

struct Verdicts {
    double tie = 0;
    std::vector<std::vector<PairVerdict>> pairs;  // [index in a][index in b]
};

Verdicts judge(const Case& c, bool swept) {
    Verdicts v;
    double largest = 0;
    std::vector<ref::Triangle> wa, wb;
    for (const Tri& t : c.a) wa.push_back(worldTriangle(c.pa, t));
    for (const Tri& t : c.b) wb.push_back(worldTriangle(c.pb, t));
    const ref::P3 w = {double(c.vb[0]) - c.va[0], double(c.vb[1]) - c.va[1],
                       double(c.vb[2]) - c.va[2]};
    for (const auto& set : {wa, wb}) {
        for (const auto& t : set) {
            for (const ref::P3& p : t) {
                largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
                largest = std::max(
                    {largest, std::fabs(p.x + w.x), std::fabs(p.y + w.y), std::fabs(p.z + w.z)});
            }
        }
    }
    v.tie = kTieShare * largest;
    v.pairs.assign(wa.size(), std::vector<PairVerdict>(wb.size()));
    for (std::size_t i = 0; i < wa.size(); i++) {
        for (std::size_t j = 0; j < wb.size(); j++) {
            PairVerdict& p = v.pairs[i][j];
            p.zeroArea = ref::ZeroArea(wa[i]) || ref::ZeroArea(wb[j]);
            if (p.zeroArea) continue;
            const ref::Sweep s{wa[i], wb[j], swept ? w : ref::P3{0, 0, 0}};
            p.start = s.At(0);
            if (!swept) {
                p.lowest = p.start;
                continue;
            }
            const ref::Lowest lowest = ref::LowestOver(s);
            p.lowest = lowest.value;
            p.early = ref::FirstTimeAtMost(s, lowest, v.tie);
            p.late = ref::FirstTimeAtMost(s, lowest, -v.tie);
        }
    }
    return v;
}

std::string describe(const Case& c, int index) {
    std::ostringstream o;
    o.precision(9);
    o << "case " << index << " (" << c.kind << ")";
    auto tri = [&o](const Tri& t) {
        o << "\n    T(V(" << t.a[0] << ", " << t.a[1] << ", " << t.a[2] << "), V(" << t.b[0] << ", "
          << t.b[1] << ", " << t.b[2] << "), V(" << t.c[0] << ", " << t.c[1] << ", " << t.c[2]
          << "))";
    };
    o << "\n  a:";
    for (const Tri& t : c.a) tri(t);
    o << "\n  b:";
    for (const Tri& t : c.b) tri(t);
    o << "\n  va " << c.va[0] << " " << c.va[1] << " " << c.va[2] << ", vb " << c.vb[0] << " "
      << c.vb[1] << " " << c.vb[2];
    return o.str();
}

// The module's contacts against the verdicts: an empty string when they
// agree, else what disagrees.
std::string compareContacts(const Verdicts& v, const PairSet& got) {
    std::ostringstream o;
    for (std::size_t i = 0; i < v.pairs.size(); i++) {
        for (std::size_t j = 0; j < v.pairs[i].size(); j++) {
            const PairVerdict& p = v.pairs[i][j];
            const bool listed = got.count({int(i), int(j)}) > 0;
            if (p.zeroArea) {
                if (listed) o << " zero-area pair " << i << "," << j << " listed;";
                continue;
            }
            if (listed && p.lowest > v.tie)
                o << " pair " << i << "," << j << " listed, never nearer than " << p.lowest << ";";
            if (!listed && p.lowest < -v.tie)
                o << " pair " << i << "," << j << " missed, depth " << -p.lowest << ";";
        }
    }
    return o.str();
}

std::string compareSwept(const Verdicts& v) {
    const ExactCollisionState& st = gExactCollision;
    std::ostringstream o;
    o.precision(9);
    o << compareContacts(v, contactSet());
    bool startMay = false, startMust = false;
    double earliestMay = HUGE_VAL;  // no pair could be timed sooner
    double earliestMust = 1.0;      // some pair must be timed by then
    for (const auto& row : v.pairs) {
        for (const PairVerdict& p : row) {
            if (p.zeroArea) continue;
            startMay |= p.start <= v.tie;
            startMust |= p.start < -v.tie;
            if (p.start >= -v.tie && p.early >= 0) earliestMay = std::min(earliestMay, p.early);
            if (p.start > v.tie && p.late >= 0) earliestMust = std::min(earliestMust, p.late);
        }
    }
    if (st.sweptStatus == -1 && !startMay) o << " touching at the start, which nothing is;";
    if (st.sweptStatus != -1 && startMust) o << " not touching at the start;";
    if ((st.sweptStatus != 0) != (st.contactCount > 0)) o << " status without contacts;";
    const double e = st.earliestTime;
    if (e < 1.0 && e < earliestMay)
        o << " time " << e << " before the earliest possible " << earliestMay << ";";
    if (e > earliestMust)
        o << " time " << e << " after the latest possible " << earliestMust << ";";
    // The pair that set the time is named unless a pair touching at the
    // start came first.
    const int i = st.earliestPairIds[0], j = st.earliestPairIds[1];
    if (e < 1.0 && st.sweptStatus == 1 && (i < 0 || j < 0)) o << " the earliest pair is not named;";
    if (i >= 0 && !contactSet().count({i, j}))
        o << " the earliest pair " << i << "," << j << " is not listed;";
    return o.str();
}

struct Tally {
    int cases = 0, failures = 0, hits = 0, starts = 0, timed = 0;
    // Failing cases by what fails, as compareSwept words it.
    int falseContacts = 0, missedContacts = 0, early = 0, late = 0, start = 0;

    void Count(const std::string& wrong) {
        falseContacts += wrong.find("listed, never") != std::string::npos;
        missedContacts += wrong.find("missed") != std::string::npos;
        early += wrong.find("before the earliest") != std::string::npos;
        late += wrong.find("after the latest") != std::string::npos;
        start += wrong.find("at the start") != std::string::npos;
    }
};

TEST(ExactReference, SweptPairsAgreeWithTheReference) {
    const int n = caseCount(1000);
    Generator gen(41);
    Tally tally;
    for (int i = 0; i < n; i++) {
        const Case c = gen.Next(i);
        ::testing::internal::CaptureStderr();  // zero-area warnings
        auto ma = build(c.a), mb = build(c.b);
        ::testing::internal::GetCapturedStderr();
        const int answer = collideSwept(*ma, c.pa, c.va, *mb, c.pb, c.vb);
        // Two single triangles answer their pair's result.
        const int status = gExactCollision.sweptStatus;
        const bool single = c.a.size() == 1 && c.b.size() == 1;
        ASSERT_EQ(answer, single && status != 0 ? status : int(kExactOk)) << describe(c, i);
        const Verdicts v = judge(c, true);
        const std::string wrong = compareSwept(v);
        tally.cases++;
        tally.hits += gExactCollision.sweptStatus == 1;
        tally.starts += gExactCollision.sweptStatus == -1;
        tally.timed += gExactCollision.earliestTime < 1.0f;
        if (!wrong.empty()) {
            tally.failures++;
            tally.Count(wrong);
            if (tally.failures <= 10) ADD_FAILURE() << describe(c, i) << "\n " << wrong;
        }
    }
    EXPECT_EQ(tally.failures, 0) << "of " << tally.cases << " cases: " << tally.falseContacts
                                 << " with a false contact, " << tally.missedContacts
                                 << " with a missed one, " << tally.early << " with an early time, "
                                 << tally.late << " with a late time, " << tally.start
                                 << " wrong about the start";
    // The cases reach every outcome.
    EXPECT_GT(tally.hits, tally.cases / 10);
    EXPECT_GT(tally.starts, tally.cases / 10);
    EXPECT_GT(tally.timed, tally.cases / 10);
    std::printf("%d swept cases: %d hits during the step, %d touching at the start, %d timed\n",
                tally.cases, tally.hits, tally.starts, tally.timed);
}

TEST(ExactReference, StaticPairsAgreeWithTheReference) {
    const int n = 4 * caseCount(1000);
    Generator gen(42);
    int failures = 0, contacts = 0;
    for (int i = 0; i < n; i++) {
        const Case c = gen.Next(i);
        ::testing::internal::CaptureStderr();
        auto ma = build(c.a), mb = build(c.b);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(collide(*ma, c.pa, *mb, c.pb), kExactOk);
        contacts += gExactCollision.contactCount > 0;
        const std::string wrong = compareContacts(judge(c, false), contactSet());
        if (!wrong.empty() && ++failures <= 10) ADD_FAILURE() << describe(c, i) << "\n " << wrong;
    }
    EXPECT_EQ(failures, 0) << "of " << n << " cases";
    EXPECT_GT(contacts, n / 10);
}

}  // namespace
