#include "collision/exact_overlap.h"

#include <climits>
#include <cstring>

#include "collision/exact_alloc.h"
#include "collision/exact_state.h"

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

int TrianglesContactSwept(const ExactVector& p1, const ExactVector& p2, const ExactVector& p3,
                          const ExactVector& q1, const ExactVector& q2, const ExactVector& q3,
                          const ExactVector& w) {
    const TrianglePair s(p1, p2, p3, q1, q2, q3);
    // The triangles meet while every axis overlaps: from the latest entry
    // to the earliest leaving.
    float latest = -1.0f;
    float earliestLeave = 1.0f;
    int deciding = 0;  // 1: the first triangle's normal, 2: the second's
    for (int k = 0; k < TrianglePair::kAxes; k++) {
        float t = 0.0f, leave = 1.0f;
        const int r = TriangleAxisEntryTime(s.Axis(k), s.p[0], s.p[1], s.p[2], s.q[0], s.q[1],
                                            s.q[2], w, t, leave);
        if (r == 0) return 0;
        if (r == 1 && t > latest) {
            latest = t;
            if (k == 0)
                deciding = 1;
            else if (k == 1)
                deciding = 2;
        }
        if (leave < earliestLeave) earliestLeave = leave;
        // Apart along one axis before they meet along another.
        if (latest > earliestLeave) return 0;
    }
    if (latest < 0.0f) return -1;
    ExactCollisionState& st = gExactCollision;
    if (latest < st.earliestTime) {
        st.earliestTime = latest;
        st.decidingNormal[0] = deciding != 0 ? deciding : -1;
        st.decidingNormal[1] = deciding != 0 ? 3 - deciding : -1;
    }
    return 1;
}
