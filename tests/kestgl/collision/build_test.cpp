#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "collision/exact_build.h"
#include "exact_support.h"

namespace {

using namespace exact_test;

const char kZeroAreaWarning[] = "----\nWarning!  Some triangles have zero area!\n----\n";

void expectColumn(const ExactMatrix& m, int c, ExactVector want, float tol = 1e-6f) {
    for (int r = 0; r < 3; r++) EXPECT_NEAR(m(r, c), want[r], tol) << "row " << r << " col " << c;
}

TEST(ExactBuild, OneTriangleIsALeafFittedToIt) {
    auto m = build({T(V(0, 0, 0), V(2, 0, 0), V(0, 1, 0))});
    ASSERT_TRUE(m->IsBuilt());
    EXPECT_EQ(m->boxCount, 2);
    EXPECT_EQ(m->depth, 1);
    const ExactBox& root = m->boxes[0];
    ASSERT_TRUE(root.IsLeaf());
    EXPECT_EQ(root.Triangle(), 0u);
    // Longest edge p2 - p3 = (2, -1, 0); normal +z.
    const float r5 = 1.0f / std::sqrt(5.0f);
    expectColumn(root.rotation, 0, V(2 * r5, -r5, 0));
    expectColumn(root.rotation, 1, V(r5, 2 * r5, 0));
    expectColumn(root.rotation, 2, V(0, 0, 1));
    EXPECT_NEAR(root.halfExtents[0], std::sqrt(5.0f) / 2, 1e-6f);
    EXPECT_NEAR(root.halfExtents[1], r5, 1e-6f);
    EXPECT_EQ(root.halfExtents[2], 0.0f);
    // The centre of the box spanned along those axes.
    EXPECT_NEAR(root.translation[0], 0.8f, 1e-6f);
    EXPECT_NEAR(root.translation[1], 0.1f, 1e-6f);
}

TEST(ExactBuild, LeafAxisIsTheLongestEdgeAndTiesGoLater) {
    struct Case {
        const char* what;
        Tri t;
        ExactVector axis;  // unnormalised
    };
    const Case cases[] = {
        {"p1-p2 longest", T(V(0, 0, 0), V(4, 0, 0), V(1, 1, 0)), V(-4, 0, 0)},
        {"p2-p3 longest", T(V(0, 0, 0), V(1, 1, 0), V(-3, 1, 0)), V(4, 0, 0)},
        {"p3-p1 longest", T(V(0, 0, 0), V(1, 1, 0), V(0, 4, 0)), V(0, 4, 0)},
        {"d12 = d23 > d31 takes p2-p3", T(V(-1, 0, 0), V(0, 3, 0), V(1, 0, 0)), V(-1, 3, 0)},
        {"d23 = d31 > d12 takes p3-p1", T(V(-1, 0, 0), V(1, 0, 0), V(0, 3, 0)), V(1, 3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExactTriangle t{7, c.t.a, c.t.b, c.t.c};
        ExactBox box;
        FitTriangleBox(box, t, 5);
        EXPECT_TRUE(box.IsLeaf());
        EXPECT_EQ(box.Triangle(), 5u);
        expectColumn(box.rotation, 0, Scale(1.0f / std::sqrt(Dot(c.axis, c.axis)), c.axis));
        EXPECT_NEAR(std::fabs(box.rotation(2, 2)), 1.0f, 1e-6f);  // normal along z
    }
}

TEST(ExactBuild, TwoTrianglesSplitByIndexOrder) {
    // The second lies below the first along every axis; order decides.
    auto m = build(
        {T(V(10, 0, 0), V(11, 0, 0), V(10, 1, 0)), T(V(-10, 0, 0), V(-9, 0, 0), V(-10, 1, 0))});
    const ExactBox& root = m->boxes[0];
    ASSERT_FALSE(root.IsLeaf());
    EXPECT_EQ(root.FirstChild(), 1u);
    EXPECT_EQ(m->boxes[1].Triangle(), 0u);
    EXPECT_EQ(m->boxes[2].Triangle(), 1u);
    EXPECT_EQ(m->depth, 2);
}

TEST(ExactBuild, CentroidsOnOneSideHalveTheList) {
    for (int n : {3, 4, 5, 8}) {
        SCOPED_TRACE(n);
        Mesh same(n, T(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)));
        auto m = build(same);
        const std::vector<int> first = leafTriangles(*m, m->boxes[0].FirstChild());
        std::vector<int> want;
        for (int i = 0; i < n / 2; i++) want.push_back(i);
        EXPECT_EQ(std::set<int>(first.begin(), first.end()),
                  std::set<int>(want.begin(), want.end()));
    }
}

// Each box's frame in model coordinates, from its parent's.
void checkBoxes(const ExactModel& m, const Mesh& mesh) {
    struct Item {
        std::uint32_t box;
        ExactMatrix rotation;
        ExactVector centre;
    };
    std::vector<Item> todo{{0, m.boxes[0].rotation, m.boxes[0].translation}};
    std::vector<int> seenLeaf(mesh.size(), 0);
    int used = 0;
    while (!todo.empty()) {
        const Item it = todo.back();
        todo.pop_back();
        used++;
        const ExactBox& b = m.boxes[it.box];
        // Orthonormal axes.
        const ExactMatrix g = MultiplyTransposed(it.rotation, it.rotation);
        for (int i = 0; i < 9; i++) ASSERT_NEAR(g.m[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-4f);
        for (int tri : leafTriangles(m, it.box)) {
            for (const ExactVector& p : {mesh[tri].a, mesh[tri].b, mesh[tri].c}) {
                const ExactVector local = TransformTransposed(it.rotation, Sub(p, it.centre));
                for (int a = 0; a < 3; a++)
                    ASSERT_LE(std::fabs(local[a]), b.halfExtents[a] + 1e-4f)
                        << "box " << it.box << " triangle " << tri;
            }
        }
        if (b.IsLeaf()) {
            seenLeaf[b.Triangle()]++;
            continue;
        }
        for (std::uint32_t c = b.FirstChild(); c < b.FirstChild() + 2; c++) {
            const ExactBox& child = m.boxes[c];
            todo.push_back({c, Multiply(it.rotation, child.rotation),
                            Add(Transform(it.rotation, child.translation), it.centre)});
        }
    }
    EXPECT_EQ(used, 2 * static_cast<int>(mesh.size()) - 1);
    for (std::size_t i = 0; i < mesh.size(); i++) EXPECT_EQ(seenLeaf[i], 1) << "triangle " << i;
}

// Third vertices a rounding off the line of the first two: their cross
// product is mostly noise, and a normal taken from it alone is skewed off
// the longest edge by up to a radian.
const Mesh kNearCollinear = {
    T(V(-4, -2, 0), V(-7, -1, 2), V(-4.9f, -1.7f, 0.6f)),
    T(V(-6, 2, -2), V(-9, 0, 0), V(-6.6f, 1.6000001f, -1.6f)),
    T(V(-8, 1, -1), V(-5, 3, 0), V(-7.7f, 1.2000002f, -0.9f)),
    T(V(-5, 7, 9), V(-2, 2, 5), V(-3.8f, 5, 7.4f)),
};

TEST(ExactBuild, LeafBoxOfANearCollinearTriangleIsSquareAndHoldsIt) {
    for (const Tri& tri : kNearCollinear) {
        SCOPED_TRACE(::testing::Message() << tri.c[0] << " " << tri.c[1] << " " << tri.c[2]);
        ExactBox box;
        FitTriangleBox(box, ExactTriangle{0, tri.a, tri.b, tri.c}, 0);
        const ExactMatrix g = MultiplyTransposed(box.rotation, box.rotation);
        for (int i = 0; i < 9; i++) EXPECT_NEAR(g.m[i], i % 4 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
        // Still along the longest edge, here p1 - p2.
        expectColumn(
            box.rotation, 0,
            Scale(1.0f / std::sqrt(Dot(Sub(tri.a, tri.b), Sub(tri.a, tri.b))), Sub(tri.a, tri.b)));
        for (const ExactVector& p : {tri.a, tri.b, tri.c}) {
            const ExactVector local = TransformTransposed(box.rotation, Sub(p, box.translation));
            for (int a = 0; a < 3; a++) EXPECT_LE(std::fabs(local[a]), box.halfExtents[a] + 1e-5f);
        }
    }
}

TEST(ExactBuild, EveryBoxHoldsItsTrianglesOnce) {
    struct Case {
        const char* what;
        Mesh mesh;
    };
    const Case cases[] = {
        {"sphere", sphere(V(1, 2, 3), 5, 16, 9)},
        {"torus", torus(V(-4, 0, 1), 6, 1.5f, 20, 8)},
        {"cube", cube(V(0, 0, 0), V(1, 2, 3))},
        {"tilted torus", translated(torus(V(0, 0, 0), 3, 1, 7, 5), V(100, -50, 7))},
        {"near-collinear triangles", kNearCollinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = build(c.mesh);
        EXPECT_EQ(m->boxCount, 2 * static_cast<int>(c.mesh.size()));
        checkBoxes(*m, c.mesh);
    }
}

TEST(ExactBuild, ZeroAreaWarningOncePerBuild) {
    const Tri good = T(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
    const Tri flat = T(V(0, 0, 0), V(1, 0, 0), V(2, 0, 0));
    struct Case {
        const char* what;
        Mesh mesh;
        bool warns;
    };
    const Case cases[] = {
        {"no zero area", {good, good, good}, false},
        {"one zero area", {good, flat, good}, true},
        {"three zero areas", {flat, good, flat, flat}, true},
        {"only zero areas", {flat, flat}, true},
        {"a single zero area", {flat}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        auto m = build(c.mesh);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.warns ? kZeroAreaWarning : "");
        EXPECT_TRUE(m->IsBuilt());
    }
}

TEST(ExactBuild, ZeroAreasWeighAsTheSmallestArea) {
    // Centroids at x = 0, 1 and 10: weighed alike, the mean 3.67 puts the
    // first two in the first child; had the flat ones no weight, the split
    // would fail and halve the list instead.
    const Tri small = T(V(0, 0, 0), V(0, 1, 0), V(0, 0, 1));
    const Tri flatNear = T(V(0.5f, 0, 0), V(1, 0, 0), V(1.5f, 0, 0));
    const Tri flatFar = T(V(9, 0, 0), V(10, 0, 0), V(11, 0, 0));
    const Tri pointLike = T(V(0, 0, 0), V(0, 0, 0), V(0, 0, 0));
    struct Case {
        const char* what;
        Mesh mesh;
    };
    const Case cases[] = {
        {"smallest non-zero area", {small, flatNear, flatFar}},
        {"1.0 when all are zero", {pointLike, flatNear, flatFar}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        auto m = build(c.mesh);
        ::testing::internal::GetCapturedStderr();
        const std::vector<int> first = leafTriangles(*m, m->boxes[0].FirstChild());
        EXPECT_EQ(std::set<int>(first.begin(), first.end()), (std::set<int>{0, 1}));
    }
}

TEST(ExactBuild, TriangleMoments) {
    TriangleMoments m;
    ComputeTriangleMoments(m, V(0, 0, 0), V(3, 0, 0), V(0, 3, 0));
    EXPECT_EQ(m.area, 4.5f);
    EXPECT_FLOAT_EQ(m.centroid[0], 1.0f);
    EXPECT_FLOAT_EQ(m.centroid[1], 1.0f);
    EXPECT_EQ(m.centroid[2], 0.0f);
    // area × (9 c c + Σ p p) / 12: xx = 4.5 × (9 + 9) / 12.
    EXPECT_FLOAT_EQ(m.second(0, 0), 6.75f);
    EXPECT_FLOAT_EQ(m.second(0, 1), 3.375f);
    EXPECT_EQ(m.second(0, 1), m.second(1, 0));
    // Zero area: the plain sum of outer products.
    ComputeTriangleMoments(m, V(1, 0, 0), V(2, 0, 0), V(3, 0, 0));
    EXPECT_EQ(m.area, 0.0f);
    EXPECT_EQ(m.second(0, 0), 14.0f);

    TriangleMoments acc;
    ClearMoments(acc);
    ComputeTriangleMoments(m, V(0, 0, 0), V(3, 0, 0), V(0, 3, 0));
    AccumulateMoments(acc, m);
    AccumulateMoments(acc, m);
    EXPECT_EQ(acc.area, 9.0f);
    const ExactVector mean = MomentsMean(acc);
    EXPECT_FLOAT_EQ(mean[0], 1.0f);
    EXPECT_FLOAT_EQ(mean[1], 1.0f);
    // second - centroid centroid / area: 13.5 - 81 / 9.
    const ExactMatrix cov = MomentsCovariance(acc);
    EXPECT_FLOAT_EQ(cov(0, 0), 4.5f);
    EXPECT_FLOAT_EQ(cov(0, 1), -2.25f);
}

TEST(ExactBuild, DiagonalMatrixNeedsNoSweep) {
    ExactMatrix a = {{2, 0, 0, 0, 5, 0, 0, 0, -1}};
    ExactMatrix vectors;
    ExactVector values;
    EXPECT_EQ(JacobiEigen(vectors, values, a), 0);
    for (int i = 0; i < 9; i++) EXPECT_EQ(vectors.m[i], IdentityMatrix3().m[i]);
    EXPECT_EQ(values[0], 2.0f);
    EXPECT_EQ(values[1], 5.0f);
    EXPECT_EQ(values[2], -1.0f);
}

TEST(ExactBuild, JacobiFindsEigenpairs) {
    const ExactMatrix cases[] = {
        {{4, 1, 2, 1, 3, 0.5f, 2, 0.5f, 1}},
        {{1, 1e-3f, 0, 1e-3f, 1, 0, 0, 0, 1}},
        {{10, -7, 3, -7, 10, -2, 3, -2, 0.25f}},
    };
    for (const ExactMatrix& m : cases) {
        ExactMatrix a = m, vectors;
        ExactVector values;
        // The lower triangle is never read.
        a(1, 0) = a(2, 0) = a(2, 1) = NAN;
        const int sweeps = JacobiEigen(vectors, values, a);
        EXPECT_GT(sweeps, 0);
        EXPECT_LT(sweeps, 10);
        for (int c = 0; c < 3; c++) {
            const ExactVector v = Column(vectors, c);
            const ExactVector mv = Transform(m, v);
            EXPECT_NEAR(Dot(v, v), 1.0f, 1e-5f);
            for (int r = 0; r < 3; r++) EXPECT_NEAR(mv[r], values[c] * v[r], 1e-4f);
        }
    }
}

TEST(ExactBuild, PrincipalAxesPutTheLargestFirst) {
    struct Case {
        float e0, e1, e2;
        int first, second, third;  // which unit vector ends in each column
    };
    const Case cases[] = {
        {1, 2, 3, 2, 1, 0},  // e2 largest: swap 0 and 2
        {1, 3, 2, 1, 0, 2},  // e1 largest: swap 0 and 1
        {3, 1, 2, 0, 1, 2},  // e0 largest: no swap
        {1, 1, 0, 1, 0, 2},  // tie e0 = e1: column 1 first
        {2, 1, 2, 0, 1, 2},  // tie e0 = e2: column 0 stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.e0 << " " << c.e1 << " " << c.e2);
        const ExactMatrix cov = {{c.e0, 0, 0, 0, c.e1, 0, 0, 0, c.e2}};
        ExactMatrix axes;
        EXPECT_EQ(PrincipalAxes(axes, cov), 0);
        const int want[3] = {c.first, c.second, c.third};
        for (int col = 0; col < 3; col++) {
            ExactVector unit = V(0, 0, 0);
            unit[want[col]] = 1;
            expectColumn(axes, col, unit, 0);
        }
    }
}

TEST(ExactBuild, JacobiOutOfSweepsWritesNothing) {
    ExactMatrix a = {{1, NAN, 0, NAN, 1, 0, 0, 0, 1}};
    ExactMatrix vectors = {{7, 7, 7, 7, 7, 7, 7, 7, 7}};
    ExactVector values = V(7, 7, 7);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(JacobiEigen(vectors, values, a), 50);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "eigen: too many iterations in Jacobi transform (50).\n");
    for (float x : vectors.m) EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(values[0], 7.0f);
}

TEST(ExactBuild, RootWithoutAxesTakesTheIdentity) {
    // Squares of 1e20 overflow: the covariance is not a number.
    Mesh far;
    for (int i = 0; i < 4; i++)
        far.push_back(T(V(1e20f, float(i), 0), V(1e20f, float(i) + 1, 0), V(1e20f, float(i), 1)));
    ::testing::internal::CaptureStderr();
    auto m = build(far);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("eigen: too many iterations in Jacobi transform (50).\n"),
              std::string::npos);
    ASSERT_TRUE(m->IsBuilt());
    for (int i = 0; i < 9; i++) EXPECT_EQ(m->boxes[0].rotation.m[i], IdentityMatrix3().m[i]);
}

TEST(ExactBuild, LifeCycle) {
    const ExactVector a = V(0, 0, 0), b = V(1, 0, 0), c = V(0, 1, 0);
    ExactModel m;
    EXPECT_EQ(m.buildState, kExactStateNew);
    EXPECT_EQ(m.boxes, nullptr);
    // A new model accepts triangles and builds.
    EXPECT_EQ(m.AddTriangle(a, b, c, 3), kExactOk);
    EXPECT_EQ(m.FinishBuild(), kExactOk);
    EXPECT_TRUE(m.IsBuilt());
    EXPECT_EQ(m.AddTriangle(a, b, c, 4), kExactErrSequence);
    EXPECT_EQ(m.triangleCount, 1);
    // Built again from the same triangles.
    EXPECT_EQ(m.FinishBuild(), kExactOk);
    // A built model starts over.
    EXPECT_EQ(m.StartBuild(), kExactOk);
    EXPECT_EQ(m.buildState, kExactStateBegun);
    EXPECT_EQ(m.triangleCount, 0);
    EXPECT_EQ(m.boxes, nullptr);
    // Twice in a row: 14, still an empty begun model.
    EXPECT_EQ(m.AddTriangle(a, b, c, 5), kExactOk);
    EXPECT_EQ(m.StartBuild(), kExactErrSequence);
    EXPECT_EQ(m.buildState, kExactStateBegun);
    EXPECT_EQ(m.triangleCount, 0);
    EXPECT_EQ(m.triangleCapacity, 0);
    // Finishing without triangles: 15, still begun, and no test runs on it.
    EXPECT_EQ(m.FinishBuild(), kExactErrEmpty);
    EXPECT_EQ(m.buildState, kExactStateBegun);
    auto other = build({T(a, b, c)});
    EXPECT_EQ(collide(m, identity(), *other, identity()), kExactErrNotBuilt);
    EXPECT_EQ(collide(*other, identity(), m, identity()), kExactErrNotBuilt);
}

TEST(ExactBuild, TriangleArrayDoubles) {
    ExactModel m;
    m.StartBuild();
    const int want[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(m.AddTriangle(V(0, 0, 0), V(1, 0, 0), V(0, float(i), 1), i), kExactOk);
        EXPECT_EQ(m.triangleCapacity, want[i]);
    }
    EXPECT_EQ(m.triangles[8].id, 8);
    EXPECT_EQ(m.triangles[5].p3[1], 5.0f);
}

TEST(ExactBuild, TriangleArrayThatCannotGrowKeepsTheModel) {
    ExactModel m;
    m.StartBuild();
    for (int i = 0; i < 4; i++) m.AddTriangle(V(0, 0, 0), V(1, 0, 0), V(0, 1, float(i)), i);
    failNothrowAllocation(0);
    EXPECT_EQ(m.AddTriangle(V(0, 0, 0), V(1, 0, 0), V(0, 1, 9), 9), kExactErrModelMemory);
    stopFailingAllocations();
    EXPECT_EQ(m.triangleCount, 4);
    EXPECT_EQ(m.triangleCapacity, 4);
    EXPECT_EQ(m.triangles[3].p3[2], 3.0f);
    EXPECT_EQ(m.AddTriangle(V(0, 0, 0), V(1, 0, 0), V(0, 1, 9), 9), kExactOk);
    EXPECT_EQ(m.triangleCount, 5);
}

TEST(ExactBuild, BuildThatRunsOutOfMemoryKeepsTheTriangles) {
    const Mesh mesh = sphere(V(0, 0, 0), 1, 8, 5);
    // The build takes its box array, its scratch and, for a model deeper
    // than any before, the descent stack; each may fail in turn.
    int skip = 0;
    for (; skip < 10; skip++) {
        SCOPED_TRACE(skip);
        resetExactState();
        ExactModel m;
        m.StartBuild();
        for (std::size_t i = 0; i < mesh.size(); i++)
            m.AddTriangle(mesh[i].a, mesh[i].b, mesh[i].c, static_cast<int>(i));
        const int before = nothrowAllocationsSeen();
        failNothrowAllocation(skip);
        const ExactResult r = m.FinishBuild();
        stopFailingAllocations();
        if (nothrowAllocationsSeen() - before <= skip) {
            EXPECT_EQ(r, kExactOk);  // every allocation went through
            break;
        }
        EXPECT_EQ(r, kExactErrModelMemory);
        EXPECT_EQ(m.buildState, kExactStateBegun);
        EXPECT_EQ(m.boxes, nullptr);
        EXPECT_EQ(m.triangleCount, static_cast<int>(mesh.size()));
        auto other = build(mesh);
        EXPECT_EQ(collide(m, identity(), *other, identity()), kExactErrNotBuilt);
        // Memory back: the same model builds.
        EXPECT_EQ(m.FinishBuild(), kExactOk);
        EXPECT_EQ(collide(m, identity(), *other, identity()), kExactOk);
        EXPECT_GT(gExactCollision.contactCount, 0);
    }
    EXPECT_EQ(skip, 5);
}

// A chain: each triangle outweighs all smaller ones together and lies beyond
// their mean, so every split cuts off one triangle and the tree is as deep as
// it has triangles. (Single precision bounds such chains: each level halves
// the sizes.) Across each link stands a triangle of the second chain.
Mesh deepChain(int n) {
    Mesh m;
    for (int i = 0; i < n; i++) {
        const float x = std::ldexp(1.0f, 24 - i), s = std::ldexp(1.0f, 20 - i);
        m.push_back(T(V(x, 0, 0), V(x, s, 0), V(x, 0, s)));
    }
    return m;
}

Mesh crossingChain(int n) {
    Mesh m;
    for (int i = 0; i < n; i++) {
        const float x = std::ldexp(1.0f, 24 - i), s = std::ldexp(1.0f, 20 - i);
        m.push_back(T(V(x - s / 2, s / 4, s / 4), V(x + s / 2, s / 4, s / 4), V(x, s / 4, s)));
    }
    return m;
}

struct ChainRun {
    Mesh chain, crossing;
    int depth = 0;
    ExactResult staticResult = kExactErrNotBuilt;
    int sweptResult = 0;
    PairSet staticContacts, sweptContacts;
};

// Builds two models of the chain and tests them against each other.
void* runChain(void* arg) {
    auto* run = static_cast<ChainRun*>(arg);
    ExactModel a, b;
    for (auto [m, mesh] : {std::pair{&a, &run->chain}, std::pair{&b, &run->crossing}}) {
        m->StartBuild();
        for (std::size_t i = 0; i < mesh->size(); i++)
            m->AddTriangle((*mesh)[i].a, (*mesh)[i].b, (*mesh)[i].c, static_cast<int>(i));
        m->FinishBuild();
    }
    run->depth = std::min(a.depth, b.depth);
    const ExactMatrix I = IdentityMatrix3();
    const ExactVector O = V(0, 0, 0);
    run->staticResult = ExactCollide(I, O, 1, &a, I, O, 1, &b, kExactAllContacts);
    run->staticContacts = contactSet();
    run->sweptResult = ExactCollideSwept(I, O, 1, O, &a, I, O, 1, O, &b, kExactAllContacts);
    run->sweptContacts = contactSet();
    return nullptr;
}

// Runs `run` on a thread whose stack was filled with a pattern; answers the
// bytes of stack it touched.
std::size_t stackUsed(ChainRun& run) {
    const std::size_t size = 512 * 1024;
    void* stack = nullptr;
    EXPECT_EQ(posix_memalign(&stack, 4096, size), 0);
    std::memset(stack, 0xA5, size);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, runChain, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    const auto* bytes = static_cast<const unsigned char*>(stack);
    std::size_t untouched = 0;
    while (untouched < size && bytes[untouched] == 0xA5) untouched++;
    std::free(stack);
    return size - untouched;
}

TEST(ExactBuild, DegenerateDeepInputNeedsNoDeeperStack) {
    ChainRun shallow, deep;
    shallow.chain = deepChain(6);
    shallow.crossing = crossingChain(6);
    deep.chain = deepChain(50);
    deep.crossing = crossingChain(50);
    ::testing::internal::CaptureStderr();
    const std::size_t shallowUse = stackUsed(shallow);
    const std::size_t deepUse = stackUsed(deep);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(shallow.depth, 6);
    EXPECT_EQ(deep.depth, 50);
    // A recursion would take a hundred bytes or more a level, on 50 levels
    // of build and 98 of descent.
    EXPECT_GT(shallowUse, 1024u);  // the pattern shows what was touched
    EXPECT_LT(deepUse, shallowUse + 2048) << shallowUse << " then " << deepUse;
    for (ChainRun* run : {&shallow, &deep}) {
        SCOPED_TRACE(run->chain.size());
        EXPECT_EQ(run->staticResult, kExactOk);
        EXPECT_EQ(run->sweptResult, kExactOk);
        const PairSet want = bruteStatic(run->chain, identity(), run->crossing, identity());
        EXPECT_EQ(want.size(), run->chain.size());  // each link and its own crossing
        // Single precision resolves the pairs down to a millionth of the
        // chain's length; below that the smallest may be lost.
        for (int i = 0; i < 12 && i < static_cast<int>(want.size()); i++)
            EXPECT_EQ(run->staticContacts.count({i, i}), 1u) << i;
        for (const auto& pair : run->staticContacts) EXPECT_EQ(want.count(pair), 1u);
        EXPECT_EQ(run->sweptContacts, run->staticContacts);  // all touching at the start
    }
}

}  // namespace
