#include "collision/exact_build.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

#include "collision/exact_alloc.h"
#include "collision/exact_state.h"

void ComputeTriangleMoments(TriangleMoments& out, const ExactVector& p, const ExactVector& q,
                            const ExactVector& r) {
    const ExactVector w = Cross(Sub(q, p), Sub(r, p));
    out.area = 0.5f * std::sqrt(Dot(w, w));
    out.centroid = Scale(0.33333334f, Add(Add(p, q), r));
    const ExactVector& c = out.centroid;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            if (out.area != 0.0f) {
                out.second(i, j) = out.area *
                                   (9.0f * c[i] * c[j] + p[i] * p[j] + q[i] * q[j] + r[i] * r[j]) *
                                   0.083333336f;
            } else {
                // A zero-area triangle keeps its unweighted moments.
                out.second(i, j) = p[i] * p[j] + q[i] * q[j] + r[i] * r[j];
            }
        }
    }
}

void ClearMoments(TriangleMoments& acc) { acc = TriangleMoments{}; }

void AccumulateMoments(TriangleMoments& acc, const TriangleMoments& m) {
    for (int i = 0; i < 3; i++) acc.centroid[i] += m.centroid[i] * m.area;
    for (int i = 0; i < 9; i++) acc.second.m[i] += m.second.m[i];
    acc.area += m.area;
}

ExactVector MomentsMean(const TriangleMoments& acc) {
    return MakeVector(acc.centroid[0] / acc.area, acc.centroid[1] / acc.area,
                      acc.centroid[2] / acc.area);
}

ExactMatrix MomentsCovariance(const TriangleMoments& acc) {
    ExactMatrix c;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            c(i, j) = acc.second(i, j) - acc.centroid[i] * acc.centroid[j] / acc.area;
    return c;
}

namespace {

inline void rotatePair(float& x, float& y, float s, float tau) {
    const float ox = x, oy = y;
    x = ox - s * (oy + ox * tau);
    y = oy + s * (ox - oy * tau);
}

// Whether adding g leaves |x| unchanged, judged in double precision.
inline bool negligible(float x, float g) {
    const double ax = std::fabs(static_cast<double>(x));
    return ax + static_cast<double>(g) == ax;
}

}  // namespace

int JacobiEigen(ExactMatrix& vectors, ExactVector& values, ExactMatrix& a) {
    ExactMatrix v = IdentityMatrix3();
    float d[3], b[3], z[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; i++) d[i] = b[i] = a(i, i);
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};

    for (int sweep = 0; sweep < kJacobiMaxSweeps; sweep++) {
        const float sm = std::fabs(a(0, 1)) + std::fabs(a(0, 2)) + std::fabs(a(1, 2));
        if (sm == 0.0f) {
            vectors = v;
            values = MakeVector(d[0], d[1], d[2]);
            return sweep;
        }
        const float threshold = sweep < 3 ? 0.022222223f * sm : 0.0f;
        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            const float apq = a(p, q);
            const float g = 100.0f * std::fabs(apq);
            if (sweep > 3 && negligible(d[p], g) && negligible(d[q], g)) {
                a(p, q) = 0.0f;
                continue;
            }
            if (!(std::fabs(apq) > threshold)) continue;
            float h = d[q] - d[p];
            float t;
            if (negligible(h, g)) {
                t = apq / h;
            } else {
                const float theta = 0.5f * h / apq;
                t = 1.0f / (std::fabs(theta) + std::sqrt(theta * theta + 1.0f));
                if (theta < 0.0f) t = -t;
            }
            const float c = 1.0f / std::sqrt(t * t + 1.0f);
            const float s = t * c;
            const float tau = s / (1.0f + c);
            h = t * apq;
            z[p] -= h;
            z[q] += h;
            d[p] -= h;
            d[q] += h;
            a(p, q) = 0.0f;
            if (p == 0 && q == 1)
                rotatePair(a(0, 2), a(1, 2), s, tau);
            else if (p == 0)
                rotatePair(a(0, 1), a(1, 2), s, tau);
            else
                rotatePair(a(0, 1), a(0, 2), s, tau);
            for (int j = 0; j < 3; j++) rotatePair(v(j, p), v(j, q), s, tau);
        }
        for (int k = 0; k < 3; k++) {
            b[k] += z[k];
            d[k] = b[k];
            z[k] = 0.0f;
        }
    }
    std::fprintf(stderr, "eigen: too many iterations in Jacobi transform (%d).\n",
                 kJacobiMaxSweeps);
    return kJacobiMaxSweeps;
}

namespace {

void swapColumns(ExactMatrix& m, int a, int b) {
    for (int r = 0; r < 3; r++) std::swap(m(r, a), m(r, b));
}

}  // namespace

int PrincipalAxes(ExactMatrix& axes, const ExactMatrix& covariance) {
    ExactMatrix a = covariance;
    ExactMatrix vectors;
    ExactVector values;
    const int sweeps = JacobiEigen(vectors, values, a);
    if (sweeps >= kJacobiMaxSweeps) return sweeps;
    const float e0 = values[0], e1 = values[1], e2 = values[2];
    // Ties between e0 and e1 put column 1 first; ties with e2 keep column 0.
    if (e2 > e0) {
        swapColumns(vectors, 0, e2 > e1 ? 2 : 1);
    } else if (!(e0 > e1)) {
        swapColumns(vectors, 0, 1);
    }
    axes = vectors;
    return sweeps;
}

namespace {

// Start min and max with c, then widen them as the split and the fit do.
inline void widen(ExactVector& lo, ExactVector& hi, const ExactVector& c) {
    for (int a = 0; a < 3; a++) {
        if (c[a] < lo[a])
            lo[a] = c[a];
        else if (c[a] > hi[a])
            hi[a] = c[a];
    }
}

inline void setBoxFromBounds(ExactBox& box, const ExactVector& lo, const ExactVector& hi) {
    ExactVector centre;
    for (int a = 0; a < 3; a++) {
        centre[a] = (lo[a] + hi[a]) * 0.5f;
        box.halfExtents[a] = (hi[a] - lo[a]) * 0.5f;
    }
    box.translation = Transform(box.rotation, centre);
}

// Beyond this cosine between the longest edge and the computed normal, the
// normal is mostly rounding noise (a near-collinear triangle).
constexpr float kSkewedNormal = 1e-6f;

// Two axes completing a0 (unit) to an orthonormal frame, with the second in
// the triangle's plane when the triangle has one: from the offset of the
// vertex off the longest edge, less its share along the edge. A triangle
// too thin for that offset to have a direction gets any frame around a0.
void completeFrame(const ExactVector& a0, const ExactVector& offset, ExactVector& a1,
                   ExactVector& a2) {
    ExactVector h = Sub(offset, Scale(Dot(offset, a0), a0));
    h = Sub(h, Scale(Dot(h, a0), a0));  // once more: the first pass may leave a share of a0
    float hh = Dot(h, h);
    if (!(hh > 0.0f) || !std::isfinite(hh)) {
        // The coordinate axis least along a0 is far from parallel to it.
        int k = 0;
        for (int i = 1; i < 3; i++)
            if (std::fabs(a0[i]) < std::fabs(a0[k])) k = i;
        ExactVector e = MakeVector(0.0f, 0.0f, 0.0f);
        e[k] = 1.0f;
        h = Sub(e, Scale(a0[k], a0));
        hh = Dot(h, h);
    }
    a1 = Scale(1.0f / std::sqrt(hh), h);
    a2 = Cross(a0, a1);
}

}  // namespace

void FitTriangleBox(ExactBox& box, const ExactTriangle& t, std::uint32_t triangleIndex) {
    const ExactVector u12 = Sub(t.p1, t.p2);
    const ExactVector u23 = Sub(t.p2, t.p3);
    const ExactVector u31 = Sub(t.p3, t.p1);
    const float d12 = Dot(u12, u12), d23 = Dot(u23, u23), d31 = Dot(u31, u31);
    ExactVector a0;
    // The vertex off the longest edge, from one end of that edge.
    ExactVector offset;
    // Ties go to the later candidate.
    if (d12 > d23 && d12 > d31) {
        a0 = Scale(1.0f / std::sqrt(d12), u12);
        offset = Sub(t.p3, t.p2);
    } else if (!(d12 > d23) && d23 > d31) {
        a0 = Scale(1.0f / std::sqrt(d23), u23);
        offset = Sub(t.p1, t.p3);
    } else {
        a0 = Scale(1.0f / std::sqrt(d31), u31);
        offset = Sub(t.p2, t.p1);
    }
    // Zero area leaves no normal: the axes and the box come out
    // not-a-number, which the static box test always finds apart.
    const ExactVector normal = Cross(u12, u23);
    ExactVector a2 = Scale(1.0f / std::sqrt(Dot(normal, normal)), normal);
    ExactVector a1 = Cross(a2, a0);
    const bool zeroArea = normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f;
    // A normal not square to the edge would skew the box off its own
    // triangle.
    if (!zeroArea && !(std::fabs(Dot(a0, a2)) <= kSkewedNormal)) completeFrame(a0, offset, a1, a2);
    SetColumn(box.rotation, 0, a0);
    SetColumn(box.rotation, 1, a1);
    SetColumn(box.rotation, 2, a2);

    ExactVector lo = TransformTransposed(box.rotation, t.p1);
    ExactVector hi = lo;
    widen(lo, hi, TransformTransposed(box.rotation, t.p2));
    widen(lo, hi, TransformTransposed(box.rotation, t.p3));
    setBoxFromBounds(box, lo, hi);
    box.link = triangleIndex << 1 | 1u;
}

namespace {

// One box still to be split, over t[start .. start + count - 1].
struct BuildTask {
    std::uint32_t box;
    int start;
    int count;
    int level;
};

// Scratch of one build, freed by its destructor whatever the outcome.
struct BuildScratch {
    TriangleMoments* moments = nullptr;
    std::uint32_t* order = nullptr;
    BuildTask* tasks = nullptr;

    ~BuildScratch() {
        delete[] moments;
        delete[] order;
        delete[] tasks;
    }
};

// The axes of a child's box, from its accumulated moments; a decomposition
// that needed more than 30 sweeps is not trusted.
void setChildAxes(ExactBox& box, const TriangleMoments& acc) {
    box.translation = MomentsMean(acc);
    if (PrincipalAxes(box.rotation, MomentsCovariance(acc)) > 30) box.rotation = IdentityMatrix3();
}

void warnZeroArea() {
    std::fputs("----\n", stderr);
    std::fputs("Warning!  Some triangles have zero area!\n", stderr);
    std::fputs("----\n", stderr);
}

}  // namespace

ExactResult ExactModel::BuildTree() {
    const int n = triangleCount;
    delete[] boxes;  // a rebuild of a built model starts over
    boxes = nullptr;
    boxCount = 0;
    depth = 0;
    if (n < 1 || n > INT_MAX / 2) return kExactErrModelMemory;

    ExactBox* built = NewExactArray<ExactBox>(static_cast<std::size_t>(2 * n));
    if (!built) return kExactErrModelMemory;
    BuildScratch scratch;
    scratch.moments = NewExactArray<TriangleMoments>(static_cast<std::size_t>(n));
    scratch.order = NewExactArray<std::uint32_t>(static_cast<std::size_t>(n));
    scratch.tasks = NewExactArray<BuildTask>(static_cast<std::size_t>(n));
    if (!scratch.moments || !scratch.order || !scratch.tasks) {
        delete[] built;
        return kExactErrModelMemory;
    }
    TriangleMoments* moments = scratch.moments;
    std::uint32_t* order = scratch.order;

    float smallest = 0.0f;
    bool haveSmallest = false, anyZero = false;
    for (int i = 0; i < n; i++) {
        const ExactTriangle& t = triangles[i];
        ComputeTriangleMoments(moments[i], t.p1, t.p2, t.p3);
        const float area = moments[i].area;
        if (area == 0.0f) {
            anyZero = true;
        } else if (!haveSmallest || area < smallest) {
            smallest = area;
            haveSmallest = true;
        }
    }
    if (anyZero) {
        warnZeroArea();
        if (!haveSmallest) smallest = 1.0f;
        for (int i = 0; i < n; i++)
            if (moments[i].area == 0.0f) moments[i].area = smallest;
    }

    TriangleMoments all;
    ClearMoments(all);
    for (int i = 0; i < n; i++) AccumulateMoments(all, moments[i]);
    ExactBox& root = built[0];
    root.translation = MomentsMean(all);
    // A root decomposition that ran out of sweeps wrote no axes.
    if (PrincipalAxes(root.rotation, MomentsCovariance(all)) >= kJacobiMaxSweeps)
        root.rotation = IdentityMatrix3();
    for (int i = 0; i < n; i++) order[i] = static_cast<std::uint32_t>(i);

    // Depth first, first child before second, as a recursion would go; the
    // boxes stay in model coordinates until every box is placed.
    std::uint32_t nextFreeBox = 1;
    int pending = 0, deepest = 0;
    scratch.tasks[pending++] = BuildTask{0, 0, n, 1};
    while (pending > 0) {
        const BuildTask task = scratch.tasks[--pending];
        if (task.level > deepest) deepest = task.level;
        ExactBox& box = built[task.box];
        std::uint32_t* t = order + task.start;
        const int count = task.count;
        if (count == 1) {
            FitTriangleBox(box, triangles[t[0]], t[0]);
            continue;
        }

        const ExactVector axis = Column(box.rotation, 0);
        const float splitValue = Dot(axis, box.translation);
        ExactVector lo = TransformTransposed(box.rotation, triangles[t[0]].p1);
        ExactVector hi = lo;
        TriangleMoments first, second;
        ClearMoments(first);
        ClearMoments(second);
        int k = 0;
        for (int i = 0; i < count; i++) {
            const std::uint32_t ti = t[i];
            const ExactTriangle& tri = triangles[ti];
            widen(lo, hi, TransformTransposed(box.rotation, tri.p1));
            widen(lo, hi, TransformTransposed(box.rotation, tri.p2));
            widen(lo, hi, TransformTransposed(box.rotation, tri.p3));
            const bool toFirst = count == 2 ? i == 0 : Dot(moments[ti].centroid, axis) < splitValue;
            if (toFirst) {
                AccumulateMoments(first, moments[ti]);
                std::swap(t[i], t[k]);
                k++;
            } else {
                AccumulateMoments(second, moments[ti]);
            }
        }
        if (k == 0 || k == count) {
            // Every centroid on one side: halve the list as it stands.
            k = count / 2;
            ClearMoments(first);
            ClearMoments(second);
            for (int i = 0; i < k; i++) AccumulateMoments(first, moments[t[i]]);
            for (int i = k; i < count; i++) AccumulateMoments(second, moments[t[i]]);
        }
        setBoxFromBounds(box, lo, hi);

        const std::uint32_t child = nextFreeBox;
        nextFreeBox += 2;
        box.link = child << 1;
        if (k > 1) setChildAxes(built[child], first);
        if (count - k > 1) setChildAxes(built[child + 1], second);
        scratch.tasks[pending++] = BuildTask{child + 1, task.start + k, count - k, task.level + 1};
        scratch.tasks[pending++] = BuildTask{child, task.start, k, task.level + 1};
    }

    // Every child into its parent's coordinates. Children lie after their
    // parent, so going backwards converts each box while its parent is
    // still in model coordinates.
    for (std::uint32_t b = nextFreeBox; b-- > 0;) {
        const ExactBox& parent = built[b];
        if (parent.IsLeaf()) continue;
        for (std::uint32_t c = parent.FirstChild(); c < parent.FirstChild() + 2; c++) {
            ExactBox& child = built[c];
            child.rotation = MultiplyTransposed(parent.rotation, child.rotation);
            child.translation =
                TransformTransposed(parent.rotation, Sub(child.translation, parent.translation));
        }
    }

    // Any two built models can then be descended without growing the stack.
    if (deepest > INT_MAX / 2 || !ReserveExactDescent(2 * deepest)) {
        delete[] built;
        return kExactErrModelMemory;
    }
    boxes = built;
    boxCount = 2 * n;
    depth = deepest;
    return kExactOk;
}
