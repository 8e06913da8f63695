// The exact tests on seeded random pairs of small triangle sets (soups,
// slivers, zero-area and coplanar triangles, shared edges and vertices,
// placed sets, scales from 1e-5 to 1e6; and sets in exactly parallel planes
// or standing on one plane and moving within it) against the
// double-precision reference: every contact listed must be one the
// reference can see, every clear contact must be listed, and the earliest
// time must lie between the reference's first times at plus and minus the
// tie tolerance. Faces that approach exactly parallel touch for an instant
// only, which the reference cannot tell from passing at a distance of 0:
// named and seeded face-on approaches must also be found, at the time the
// gap closes.
//
// KESTGL_REFERENCE_CASES=N runs N swept cases (N / 5 parallel ones, and four
// times as many static ones) instead of the default, which is sized for the
// emulated sanitizer run; a full check takes 4000 or more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "exact_support.h"
#include "swept_reference_support.h"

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
        drawBackAndMove(c, w);
        if (kind == 6) {
            // The placed sets: move the second into the first's region.
            c.pb.translation = c.pa.translation;
        }
        return c;
    }

    // Pairs that random triangles almost never are: every triangle of both
    // sets in one of a few planes z = level (exactly parallel or coplanar),
    // moving along the normal, within the planes or at random; triangles
    // standing on a common plane by an edge or a vertex, moving exactly
    // within it; and parallel sets under a common placement.
    Case NextFlat(int index) {
        Case c;
        scale_ = std::pow(10.0, uniform(-3, 4));
        c.pa = c.pb = identity();
        c.va = c.vb = V(0, 0, 0);
        const int kind = index % 3;
        const int na = 1 + int(rng_() % 3), nb = 1 + int(rng_() % 3);
        const float levels[3] = {coordinate(), coordinate(), coordinate()};
        ExactVector w = V(coordinate(2), coordinate(2), coordinate(2));
        if (kind == 1) {
            c.kind = "standing on a plane, moving within it";
            const float z = levels[0];
            for (int i = 0; i < na + nb; i++) {
                Tri t = randomTriangle();
                t.a[2] = z;
                if (rng_() % 2) t.b[2] = z;  // an edge on the plane, else a vertex
                if (rng_() % 3 == 0) t = flattened(t, z);
                (i < na ? c.a : c.b).push_back(t);
            }
            w[2] = 0;
        } else {
            c.kind = kind == 0 ? "parallel" : "parallel, placed";
            for (int i = 0; i < na + nb; i++)
                (i < na ? c.a : c.b).push_back(flattened(randomTriangle(), levels[rng_() % 3]));
            switch (rng_() % 3) {
                case 0: w[0] = w[1] = 0; break;  // along the normal
                case 1: w[2] = 0; break;         // within the planes
                default: break;
            }
            if (kind == 2) c.pa = c.pb = randomPlacement();
        }
        drawBackAndMove(c, w);
        if (kind == 2) {
            // The motions above are in the sets' own frame; the tests take
            // them in the world's.
            c.va = Transform(c.pa.rotation, c.va);
            c.vb = Transform(c.pa.rotation, c.vb);
        }
        return c;
    }

private:
    // Draws the second set back along w by a random share of it, and gives
    // the relative motion w to either set, or half of it to each.
    void drawBackAndMove(Case& c, const ExactVector& w) {
        const float back = float(uniform(0, 1));
        for (Tri& t : c.b) t = shifted(t, Scale(-back, w));
        switch (rng_() % 3) {
            case 0: c.vb = w; break;
            case 1: c.va = Scale(-1, w); break;
            default:
                c.va = Scale(-0.5f, w);
                c.vb = Sub(w, Scale(0.5f, w));
                break;
        }
    }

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

// One swept case against the reference, counted in the tally.
void checkSwept(const Case& c, int i, Tally& tally) {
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

void expectAgreement(const Tally& tally) {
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

TEST(ExactReference, SweptPairsAgreeWithTheReference) {
    const int n = caseCount(1000);
    Generator gen(41);
    Tally tally;
    for (int i = 0; i < n; i++) {
        checkSwept(gen.Next(i), i, tally);
        if (HasFatalFailure()) return;
    }
    expectAgreement(tally);
}

TEST(ExactReference, ParallelAndCoplanarMotionPairsAgreeWithTheReference) {
    const int n = caseCount(1000) / 5;
    Generator gen(49);
    Tally tally;
    for (int i = 0; i < n; i++) {
        checkSwept(gen.NextFlat(i), i, tally);
        if (HasFatalFailure()) return;
    }
    expectAgreement(tally);
}

// Two triangles making the square [x0, x1] x [y0, y1] in the plane z.
Mesh square(float x0, float y0, float x1, float y1, float z) {
    return {T(V(x0, y0, z), V(x1, y0, z), V(x1, y1, z)),
            T(V(x0, y0, z), V(x1, y1, z), V(x0, y1, z))};
}

// The mesh turned by `angle` (radians) about `axis` through the mean of its
// vertices.
Mesh tilted(const Mesh& mesh, ExactVector axis, double angle) {
    double centre[3] = {0, 0, 0};
    for (const Tri& t : mesh)
        for (const ExactVector* x : {&t.a, &t.b, &t.c})
            for (int i = 0; i < 3; i++) centre[i] += (*x)[i] / (3.0 * mesh.size());
    const ExactPlacement turn = place(axis, float(angle), V(0, 0, 0));
    Mesh m = mesh;
    for (Tri& t : m) {
        for (ExactVector* x : {&t.a, &t.b, &t.c}) {
            double y[3];
            for (int r = 0; r < 3; r++) {
                y[r] = centre[r];
                for (int c = 0; c < 3; c++)
                    y[r] += double(turn.rotation(r, c)) * ((*x)[c] - centre[c]);
            }
            *x = V(float(y[0]), float(y[1]), float(y[2]));
        }
    }
    return m;
}

// The time at which `mover`, moving by w, reaches `still` along the
// coordinate axis `axis` in the direction `sign`: the gap between their
// facing extremes over the speed along it.
double approachTime(const Mesh& mover, const Mesh& still, const ExactVector& w, int axis,
                    double sign) {
    double nearest = HUGE_VAL, front = -HUGE_VAL;
    for (const Tri& t : still)
        for (const ExactVector* x : {&t.a, &t.b, &t.c})
            nearest = std::fmin(nearest, sign * (*x)[axis]);
    for (const Tri& t : mover)
        for (const ExactVector* x : {&t.a, &t.b, &t.c}) front = std::fmax(front, sign * (*x)[axis]);
    return (nearest - front) / (sign * w[axis]);
}

// The swept test of a case: when `mustMeet` finding the contact, with its
// time within `within` of `flatTime` when that is given (>= 0), and when
// `judged` agreeing with the reference: what is wrong, or an empty string.
std::string faceOnWrong(const Case& c, bool mustMeet, double flatTime, double within,
                        bool judged = true) {
    auto ma = build(c.a), mb = build(c.b);
    collideSwept(*ma, c.pa, c.va, *mb, c.pb, c.vb);
    std::ostringstream o;
    o.precision(9);
    const ExactCollisionState& st = gExactCollision;
    if (mustMeet && st.sweptStatus != 1) o << " missed: status " << st.sweptStatus << ";";
    if (mustMeet && flatTime >= 0 && std::fabs(st.earliestTime - flatTime) > within)
        o << " time " << st.earliestTime << ", not " << flatTime << ";";
    if (judged) o << compareSwept(judge(c, true));
    return o.str();
}

TEST(ExactReference, FaceOnApproachesMeetWhereTheyReachEachOther) {
    // Exactly parallel faces meet for an instant only, at the time the gap
    // closes; each shape comes at sizes 1e-3 to 1e4, either set first, flat
    // under no placement and under a common turned one (as a frame's camera
    // places meshes), and tilted by 2e-3 rad, when some vertex or edge
    // reaches the other first, at the time the reference finds.
    struct Shape {
        const char* what;
        Mesh mover, still;
        ExactVector motion;  // of the mover
        int axis;            // along which it comes
        double sign;
        // An edge lying in the other's plane touches it without a depth
        // when it slides in, so that a placement's rounding, which lifts it
        // off or lowers it into the plane, decides; tilted, it cuts in.
        bool touchesOnly = false;
    };
    const Shape shapes[] = {
        {"parallel triangles",
         {T(V(-0.5f, -0.4f, 1.3f), V(0.6f, -0.3f, 1.3f), V(0.1f, 0.7f, 1.3f))},
         {T(V(-3, -3, 0), V(4, -2, 0), V(0, 4, 0))},
         V(0.2f, -0.1f, -1.3f / 0.37f),
         2,
         -1},
        {"squares on top of each other", square(-1, -1, 1, 1, 0.9f), square(-1, -1, 1, 1, 0),
         V(0, 0, -2), 2, -1},
        {"a cube landing flat on a floor", cube(V(-0.5f, -0.5f, 0.7f), V(0.5f, 0.5f, 1.7f)),
         square(-3, -3, 3, 3, 0), V(0.3f, 0.2f, -0.7f / 0.6f), 2, -1},
        {"an edge sliding along a face into it",
         {T(V(-1.5f, 0.3f, 0), V(-0.5f, 0.3f, 0), V(-1, 0.3f, 1))},
         square(0, -2, 4, 2, 0),
         V(0.5f / 0.3f, 0, 0),
         0,
         1,
         true},
    };
    struct Variant {
        double tilt;
        bool placed;
    } variants[] = {{0, false}, {0, true}, {2e-3, false}};
    int failures = 0, runs = 0;
    for (const Shape& shape : shapes) {
        for (float size : {1e-3f, 0.1f, 1.0f, 100.0f, 1e4f}) {
            for (const Variant& variant : variants) {
                for (bool moverFirst : {true, false}) {
                    Mesh mover = scaled(shape.mover, size);
                    if (variant.tilt > 0) mover = tilted(mover, V(0.3f, 1, 0), variant.tilt);
                    const Mesh still = scaled(shape.still, size);
                    const ExactVector w = Scale(size, shape.motion);
                    Case c;
                    c.kind = std::string(shape.what) + (variant.tilt > 0 ? ", tilted" : "") +
                             (variant.placed ? ", placed" : "") +
                             (moverFirst ? "" : ", the still set first") + ", size " +
                             std::to_string(size);
                    c.pa = c.pb = variant.placed ? place(V(0.3f, 1, 0.2f), 0.7f,
                                                         V(5 * size, -2 * size, 3 * size))
                                                 : identity();
                    const ExactVector moved = Transform(c.pa.rotation, w);
                    c.a = moverFirst ? mover : still;
                    c.b = moverFirst ? still : mover;
                    c.va = moverFirst ? moved : V(0, 0, 0);
                    c.vb = moverFirst ? V(0, 0, 0) : moved;
                    // Flat, the time is known; tilted, or touching only, the
                    // reference says what may be.
                    const bool flat = variant.tilt == 0;
                    const bool must = !flat || !variant.placed || !shape.touchesOnly;
                    const double time =
                        flat ? approachTime(mover, still, w, shape.axis, shape.sign) : -1;
                    const std::string wrong = faceOnWrong(c, must, time, 1e-5, !flat || !must);
                    runs++;
                    if (!wrong.empty() && ++failures <= 10)
                        ADD_FAILURE() << describe(c, runs) << "\n " << wrong;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << runs;
}

TEST(ExactReference, ExactlyParallelFaceOnApproachesAreNeverMissed) {
    // A triangle in a plane square to a coordinate axis comes down on a
    // larger one in a parallel plane, sideways too, and lands within it at
    // t: seeded sizes, planes, shapes, motions, which set moves and comes
    // first, some under a common placement.
    std::mt19937 rng(49);
    auto uniform = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    const int n = 300;
    int failures = 0;
    for (int i = 0; i < n; i++) {
        const double size = std::pow(10.0, uniform(-3, 4));
        const int normal = i % 3;
        // A point of the plane (u, v) at height h, along the normal.
        auto at = [normal](double u, double v, double h) {
            double x[3];
            x[normal] = h;
            x[(normal + 1) % 3] = u;
            x[(normal + 2) % 3] = v;
            return V(float(x[0]), float(x[1]), float(x[2]));
        };
        auto corners = [&](double radius, double cu, double cv, double h) {
            const double phi = uniform(0, 2 * M_PI);
            ExactVector p[3];
            for (int k = 0; k < 3; k++) {
                const double a = phi + 2 * M_PI * k / 3 + uniform(-0.5, 0.5);
                const double r = radius * uniform(0.4, 1);
                p[k] = at(cu + r * std::cos(a), cv + r * std::sin(a), h);
            }
            return T(p[0], p[1], p[2]);
        };
        const double base = size * uniform(-2, 2);
        const Tri still = corners(6 * size, 0, 0, base);
        const double t = uniform(0.05, 0.95), h = size * uniform(0.1, 3) * (rng() % 2 ? 1 : -1);
        const double du = size * uniform(-2, 2), dv = size * uniform(-2, 2);
        const double lu = size * uniform(-0.5, 0.5), lv = size * uniform(-0.5, 0.5);
        const Tri mover = corners(0.8 * size, lu - t * du, lv - t * dv, base + h);
        const ExactVector w = at(du, dv, -h / t);
        Case c;
        c.kind = "exactly parallel, face on";
        c.pa = c.pb = i % 3 == 2
                          ? place(V(float(uniform(-1, 1)), float(uniform(-1, 1)), 1),
                                  float(uniform(-3, 3)), V(float(size * uniform(-9, 9)), 0, 0))
                          : identity();
        const ExactVector moved = Transform(c.pa.rotation, w);
        ExactVector vMover = moved, vStill = V(0, 0, 0);
        switch (rng() % 3) {
            case 0: break;
            case 1:
                vMover = V(0, 0, 0);
                vStill = Scale(-1, moved);
                break;
            default:
                vMover = Scale(0.5f, moved);
                vStill = Sub(vMover, moved);
                break;
        }
        const bool moverFirst = rng() % 2;
        c.a = {moverFirst ? mover : still};
        c.b = {moverFirst ? still : mover};
        c.va = moverFirst ? vMover : vStill;
        c.vb = moverFirst ? vStill : vMover;
        const double flat = approachTime({mover}, {still}, w, normal, h > 0 ? -1 : 1);
        const std::string wrong = faceOnWrong(c, true, flat, 1e-5);
        if (!wrong.empty() && ++failures <= 10) ADD_FAILURE() << describe(c, i) << "\n " << wrong;
    }
    EXPECT_EQ(failures, 0) << "of " << n;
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
