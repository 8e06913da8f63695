#include "collision/exact_overlap.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "collision/exact_alloc.h"
#include "collision/exact_state.h"
#include "collision/instant_contact.h"

ExactResult AddExactContact(int id1, int id2) {
    ExactCollisionState& st = gExactCollision;
    if (!st.contacts) {
        st.contacts = NewExactArray<ExactContact>(10);
        if (!st.contacts) return kExactErrContactMemory;
        st.contactCapacity = 10;
        st.contactCount = 0;
    }
    if (st.contactCount == st.contactCapacity) {
        if (st.contactCapacity > INT_MAX / 2) return kExactErrContactMemory;
        ExactContact* grown =
            NewExactArray<ExactContact>(static_cast<std::size_t>(st.contactCapacity) * 2);
        if (!grown) return kExactErrContactMemory;
        std::memcpy(grown, st.contacts, sizeof(ExactContact) * st.contactCount);
        delete[] st.contacts;
        st.contacts = grown;
        st.contactCapacity *= 2;
    }
    st.contacts[st.contactCount++] = ExactContact{id1, id2};
    return kExactOk;
}

namespace {

struct Interval {
    float lo, hi;
};

inline Interval project(const ExactVector& axis, const ExactVector& a, const ExactVector& b,
                        const ExactVector& c) {
    const float da = Dot(axis, a), db = Dot(axis, b), dc = Dot(axis, c);
    Interval r{da, da};
    if (db < r.lo) r.lo = db;
    if (db > r.hi) r.hi = db;
    if (dc < r.lo) r.lo = dc;
    if (dc > r.hi) r.hi = dc;
    return r;
}

// The six points with p1 moved to the origin, and the edges of both
// triangles, from which the seventeen axes are built in their order: the
// two normals, the nine edge cross products, then the in-plane edge normals
// of the first triangle and of the second. None is normalised.
struct TrianglePair {
    ExactVector p[3], q[3];
    ExactVector e[3], f[3];
    ExactVector n, m;

    TrianglePair(const ExactVector& p1, const ExactVector& p2, const ExactVector& p3,
                 const ExactVector& q1, const ExactVector& q2, const ExactVector& q3) {
        p[0] = Sub(p1, p1);
        p[1] = Sub(p2, p1);
        p[2] = Sub(p3, p1);
        q[0] = Sub(q1, p1);
        q[1] = Sub(q2, p1);
        q[2] = Sub(q3, p1);
        e[0] = Sub(p[1], p[0]);
        e[1] = Sub(p[2], p[1]);
        e[2] = Sub(p[0], p[2]);
        f[0] = Sub(q[1], q[0]);
        f[1] = Sub(q[2], q[1]);
        f[2] = Sub(q[0], q[2]);
        n = Cross(e[0], e[1]);
        m = Cross(f[0], f[1]);
    }

    static constexpr int kAxes = 17;

    ExactVector Axis(int k) const {
        if (k == 0) return n;
        if (k == 1) return m;
        if (k < 11) return Cross(e[(k - 2) / 3], f[(k - 2) % 3]);
        if (k < 14) return Cross(e[k - 11], n);
        return Cross(f[k - 14], m);
    }
};

}  // namespace

int TriangleAxisOverlap(const ExactVector& axis, const ExactVector& p1, const ExactVector& p2,
                        const ExactVector& p3, const ExactVector& q1, const ExactVector& q2,
                        const ExactVector& q3) {
    const Interval P = project(axis, p1, p2, p3);
    const Interval Q = project(axis, q1, q2, q3);
    return P.lo > Q.hi || Q.lo > P.hi ? 0 : 1;
}

int TrianglesOverlap(const ExactVector& p1, const ExactVector& p2, const ExactVector& p3,
                     const ExactVector& q1, const ExactVector& q2, const ExactVector& q3) {
    const TrianglePair s(p1, p2, p3, q1, q2, q3);
    for (int k = 0; k < TrianglePair::kAxes; k++) {
        if (!TriangleAxisOverlap(s.Axis(k), s.p[0], s.p[1], s.p[2], s.q[0], s.q[1], s.q[2]))
            return 0;
    }
    return 1;
}

int TriangleAxisEntryTime(const ExactVector& axis, const ExactVector& p1, const ExactVector& p2,
                          const ExactVector& p3, const ExactVector& q1, const ExactVector& q2,
                          const ExactVector& q3, const ExactVector& w, float& t, float& leave) {
    const Interval P = project(axis, p1, p2, p3);
    const Interval Q = project(axis, q1, q2, q3);
    const float d = Dot(axis, w);
    // At time t the projections overlap while gap <= d t <= gapAbove.
    const float gap = P.lo - Q.hi;
    const float gapAbove = P.hi - Q.lo;
    int answer = -1;  // overlapping at the start, or not a number
    if (gap > 0.0f || gapAbove < 0.0f) {
        const float entry = (gap > 0.0f ? gap : gapAbove) / d;
        if (!(entry > 0.0f && entry <= 1.0f)) return 0;
        t = entry;
        answer = 1;
    }
    // The last time of overlap, divided out only when it falls within the
    // step; a still or not-a-number motion never leaves.
    leave = 1.0f;
    if (d > 0.0f && gapAbove < d)
        leave = gapAbove / d;
    else if (d < 0.0f && gap > d)
        leave = gap / d;
    return answer;
}

namespace {

// What the axes of a pair say: apart on one axis, touching at the start,
// meeting, or entered one after another has been left.
enum AxesVerdict { kAxesApart = 0, kAxesTouching = -1, kAxesMeet = 1, kAxesPassBy = 2 };

struct AxesSweep {
    float latest = -1.0f;  // the latest entry
    int deciding = 0;      // 1: the first triangle's normal gave it, 2: the second's
    float earliestLeave = 1.0f;
    // The axes of the latest entry and of the earliest leaving (-1: none).
    int entered = -1, left = -1;
};

// How uncertain an axis's times are when the ends of the projections may
// lie `rounding` off per unit of the axis's absolute sum: a still axis
// neither enters nor leaves.
float timeUncertainty(const ExactVector& axis, const ExactVector& w, float rounding) {
    const float speed = std::fabs(Dot(axis, w));
    if (!(speed > 0.0f)) return 0.0f;
    return rounding * (std::fabs(axis[0]) + std::fabs(axis[1]) + std::fabs(axis[2])) / speed;
}

// The seventeen axes in order, the second triangle moving by w, with their
// times as the rule takes them in single precision. The pair meets while
// every axis overlaps, from the latest entry to the earliest leaving; unless
// kWholeStep, the sweep stops at the first axis that shows it passing by.
template <bool kWholeStep>
int sweepAxes(const TrianglePair& s, const ExactVector& w, AxesSweep& out) {
    out = AxesSweep{};
    for (int k = 0; k < TrianglePair::kAxes; k++) {
        const ExactVector axis = s.Axis(k);
        float t = 0.0f, leave = 1.0f;
        const int r = TriangleAxisEntryTime(axis, s.p[0], s.p[1], s.p[2], s.q[0], s.q[1], s.q[2], w,
                                            t, leave);
        if (r == 0) return kAxesApart;
        if (r == 1 && t > out.latest) {
            out.latest = t;
            out.entered = k;
            if (k == 0)
                out.deciding = 1;
            else if (k == 1)
                out.deciding = 2;
        }
        if (leave < out.earliestLeave) {
            out.earliestLeave = leave;
            out.left = k;
        }
        // Apart along one axis before they meet along another.
        if (!kWholeStep && out.latest > out.earliestLeave) return kAxesPassBy;
    }
    if (out.latest < 0.0f) return kAxesTouching;
    return out.latest > out.earliestLeave ? kAxesPassBy : kAxesMeet;
}

// How far the rule's times may be off: its projections and the speeds along
// the axes round a share of the lengths they take in, those of the points
// moved to the first one and of the motion.
constexpr float kSingleRoundingShare = 16.0f * FLT_EPSILON;

// The largest magnitude of the moved points' and the motion's coordinates:
// the lengths whose rounding the single-precision projections carry.
float pairMagnitude(const TrianglePair& s, const ExactVector& w) {
    // Comparisons rather than fmax, which is a call; a value that is not a
    // number is passed over.
    auto larger = [](float m, float x) { return std::fabs(x) > m ? std::fabs(x) : m; };
    float m = 0.0f, v = 0.0f;
    for (int c = 0; c < 3; c++) {
        for (int i = 1; i < 3; i++) m = larger(m, s.p[i][c]);  // p[0] is the origin
        for (int i = 0; i < 3; i++) m = larger(m, s.q[i][c]);
        v = larger(v, w[c]);
    }
    return m + v;
}

WideVector widen(const ExactVector& v) { return {v[0], v[1], v[2]}; }

// Whether the pair passes by, judged in double precision from the points as
// given: on each of the seventeen axes the projections overlap while
// gap <= t d <= gapAbove, each end moved out by the tolerance, and the pair
// passes by when an axis is left before another is entered. The tolerance
// is a share of the coordinates where the two pass, taken where the second
// triangle stands still and the first comes to it: when they meet, or when
// they first leave each other along an axis, whichever is earlier.
bool passesByJudged(const ExactVector& p1, const ExactVector& p2, const ExactVector& p3,
                    const ExactVector& q1, const ExactVector& q2, const ExactVector& q3,
                    const ExactVector& w) {
    const ExactVector* points[6] = {&p1, &p2, &p3, &q1, &q2, &q3};
    const WideVector origin = widen(p1), motion = widen(w);
    WideVector x[6];
    double lengths[3] = {0, 0, 0};
    for (int i = 0; i < 6; i++) {
        x[i] = WideSub(widen(*points[i]), origin);
        const double moved[3] = {x[i].x, x[i].y, x[i].z};
        for (int c = 0; c < 3; c++)
            lengths[c] = std::fmax(lengths[c], std::fabs(moved[c]) + std::fabs(w[c]));
    }
    const WideVector e[3] = {WideSub(x[1], x[0]), WideSub(x[2], x[1]), WideSub(x[0], x[2])};
    const WideVector f[3] = {WideSub(x[4], x[3]), WideSub(x[5], x[4]), WideSub(x[3], x[5])};
    const WideVector n = WideCross(e[0], e[1]), m = WideCross(f[0], f[1]);
    constexpr int kAxes = TrianglePair::kAxes;
    WideVector axes[kAxes];
    int count = 0;
    axes[count++] = n;
    axes[count++] = m;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) axes[count++] = WideCross(e[i], f[j]);
    for (int i = 0; i < 3; i++) axes[count++] = WideCross(e[i], n);
    for (int i = 0; i < 3; i++) axes[count++] = WideCross(f[i], m);
    // The projections' gaps and speeds, and the times the exact numbers give.
    double gap[kAxes], gapAbove[kAxes], d[kAxes];
    double latestEntry = -HUGE_VAL, earliestExit = HUGE_VAL;
    for (int k = 0; k < kAxes; k++) {
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        for (int i = 0; i < 6; i++) {
            const double y = WideDot(axes[k], x[i]);
            lo[i / 3] = std::fmin(lo[i / 3], y);
            hi[i / 3] = std::fmax(hi[i / 3], y);
        }
        gap[k] = lo[0] - hi[1];
        gapAbove[k] = hi[0] - lo[1];
        d[k] = WideDot(axes[k], motion);
        if (d[k] == 0.0) continue;
        latestEntry = std::fmax(latestEntry, std::fmin(gap[k] / d[k], gapAbove[k] / d[k]));
        earliestExit = std::fmin(earliestExit, std::fmax(gap[k] / d[k], gapAbove[k] / d[k]));
    }
    const double t = std::fmin(std::fmax(std::fmin(latestEntry, earliestExit), 0.0), 1.0);
    double place[3] = {0, 0, 0};
    for (int i = 0; i < 6; i++) {
        const double back = i < 3 ? t : 0.0;  // the first triangle moves by -w
        for (int c = 0; c < 3; c++)
            place[c] = std::fmax(place[c], std::fabs((*points[i])[c] - back * w[c]));
    }
    const WideVector reach = {place[0], place[1], place[2]};
    const WideVector rounded = {lengths[0], lengths[1], lengths[2]};
    latestEntry = -HUGE_VAL;
    earliestExit = HUGE_VAL;
    for (int k = 0; k < kAxes; k++) {
        const double tolerance = kInstantContactShare * WideMagnitudeDot(axes[k], reach) +
                                 kWideRoundingShare * WideMagnitudeDot(axes[k], rounded);
        const double below = gap[k] - tolerance, above = gapAbove[k] + tolerance;
        if (d[k] == 0.0) {
            if (below > 0.0 || above < 0.0) return true;  // never within reach
            continue;
        }
        latestEntry = std::fmax(latestEntry, std::fmin(below / d[k], above / d[k]));
        earliestExit = std::fmin(earliestExit, std::fmax(below / d[k], above / d[k]));
    }
    return latestEntry > earliestExit;
}

}  // namespace

int TrianglesContactSwept(const ExactVector& p1, const ExactVector& p2, const ExactVector& p3,
                          const ExactVector& q1, const ExactVector& q2, const ExactVector& q3,
                          const ExactVector& w) {
    const TrianglePair s(p1, p2, p3, q1, q2, q3);
    AxesSweep sweep;
    int verdict = sweepAxes<false>(s, w, sweep);
    if ((verdict == kAxesMeet || verdict == kAxesPassBy) && sweep.entered >= 0 && sweep.left >= 0) {
        // Most pairs meet or pass by by far more than the rule's times of
        // the two axes that decide can be off. The rest, a contact that
        // lasts an instant among them, are judged in double precision.
        const float rounding = kSingleRoundingShare * pairMagnitude(s, w);
        const float margin = sweep.latest - sweep.earliestLeave;
        if (!(std::fabs(margin) > timeUncertainty(s.Axis(sweep.entered), w, rounding) +
                                      timeUncertainty(s.Axis(sweep.left), w, rounding))) {
            // Every axis, for the rule's verdicts and its latest entry.
            if (verdict == kAxesPassBy) verdict = sweepAxes<true>(s, w, sweep);
            if (verdict != kAxesApart)
                verdict = passesByJudged(p1, p2, p3, q1, q2, q3, w) ? kAxesPassBy : kAxesMeet;
        }
    }
    if (verdict == kAxesPassBy) return 0;
    if (verdict != kAxesMeet) return verdict;
    ExactCollisionState& st = gExactCollision;
    if (sweep.latest < st.earliestTime) {
        st.earliestTime = sweep.latest;
        const int deciding = sweep.deciding;
        st.decidingNormal[0] = deciding != 0 ? deciding : -1;
        st.decidingNormal[1] = deciding != 0 ? 3 - deciding : -1;
    }
    return 1;
}
