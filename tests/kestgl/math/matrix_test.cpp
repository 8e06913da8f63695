/*
 * Checks KMatrix against matrices written out by hand, against double-precision references (Mul
 * and InverseRef) and by where it sends chosen points. Storage is column-major and the right
 * factor of a product acts first, which most expected values rely on. The plain tests run once;
 * those on KMatrixPaths run with gSseAvailable at 0 and at 1, so both forms must meet the same
 * expectations. SameBits is used where two routes must agree exactly, a tolerance where rounding
 * may differ. Setters often start from a Sample matrix, so an element they fail to write shows up.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "math/kmatrix.h"
#include "math_support.h"

namespace {

using namespace mathtest;

TEST(KMatrixLayout, ConstructorsAndElementAccess) {
    const KMatrix id;
    // In column-major storage the diagonal lies at 0, 5, 10 and 15, the multiples of five.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;

    // The sixteen arguments are storage order, first column first.
    KMatrix t(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    // (1, 2, 3) moved by (5, 6, 7) is (6, 8, 10). With small integers the sums are exact, hence
    // the tolerance of 0.
    ExpectVec(TransformPoint(t, KVector3(1, 2, 3)), 6, 8, 10, 0, "translated point");

    EXPECT_EQ(&t(2, 3), &t.m[14]);  // row 2, column 3: z translation
    // Row 1 of column 0 is 4 * 0 + 1 = 1. The non-const operator must give a reference into the
    // storage for this write to reach m[1].
    t(1, 0) = 9.0f;
    EXPECT_EQ(t.m[1], 9.0f);
    const KMatrix& ct = t;
    EXPECT_EQ(ct(0, 3), 5.0f);
    // A stray index stays inside the matrix.
    EXPECT_EQ(&t(6, 3), &t(2, 3));
    // Rows wrap modulo four: 6 lands on row 2 and -1 on row 3.
    EXPECT_EQ(&t(-1, 0), &t(3, 0));
}

// Aligned SSE loads and stores fault on an address that is not a multiple of 16. Vector storage
// and a single new are checked apart, as they can reach memory through different allocation
// functions.
TEST(KMatrixLayout, HeapAndArrayStorageIsAligned) {
    std::vector<KMatrix> many(7);
    for (const KMatrix& m : many) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&m) % 16, 0u);
    KMatrix* one = new KMatrix;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one) % 16, 0u);
    delete one;
}

// The same seed gives the same matrix, so a failure can be repeated. All sixteen elements are
// filled from [-3, 3), the bottom row too, so the result is not an affine transform.
KMatrix Sample(std::uint32_t seed) {
    Rng rng(seed);
    KMatrix m;
    for (float& e : m.m) e = rng.Next(-3, 3);
    return m;
}

TEST(KMatrixProduct, RightFactorActsFirst) {
    // T·R: rotate (1,0,0) about Z to (0,1,0), then translate.
    const KMatrix tr = MatrixProduct(MakeTranslateMatrix(10, 0, 0), MakeRotateZMatrix(Rad(90)));
    ExpectVec(TransformPoint(tr, KVector3(1, 0, 0)), 10, 1, 0, 1e-6, "T·R");
    // A direction is turned but not moved.
    ExpectVec(RotateVector(tr, KVector3(1, 0, 0)), 0, 1, 0, 1e-6, "T·R on a direction");
    // With the factors swapped the point moves first, from (1, 0, 0) to (11, 0, 0), and the
    // quarter turn then takes it to (0, 11, 0).
    const KMatrix rt = MatrixProduct(MakeRotateZMatrix(Rad(90)), MakeTranslateMatrix(10, 0, 0));
    ExpectVec(TransformPoint(rt, KVector3(1, 0, 0)), 0, 11, 0, 1e-5, "R·T");
}

TEST(KMatrixProduct, MatchesReferenceWithAliasedOperands) {
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const KMatrix a = Sample(seed), b = Sample(seed + 100);
        const Mat4d ab = Mul(ToDouble(a), ToDouble(b));
        const KMatrix p = MatrixProduct(a, b);
        ExpectNear(p, ab, 1e-4, "MatrixProduct");

        // The output is also an operand here. A product that stored elements before it had read
        // all its inputs would spoil the rest, and the result would no longer match p bit for bit.
        KMatrix outA = a;
        MatrixMultiply(outA, b, outA);
        EXPECT_TRUE(SameBits(outA, p)) << "out = a";
        KMatrix outB = b;
        MatrixMultiply(a, outB, outB);
        EXPECT_TRUE(SameBits(outB, p)) << "out = b";

        KMatrix c = a;
        c *= b;
        EXPECT_TRUE(SameBits(c, p)) << "*=";
        // Here both operands and the output are one object, the strictest case of sharing.
        KMatrix sq = a;
        sq *= sq;
        ExpectNear(sq, Mul(ToDouble(a), ToDouble(a)), 1e-4, "m *= m");
    }
}

TEST(KMatrixSetters, TranslationScaleAndElementwise) {
    KMatrix r = MakeRotateXMatrix(Rad(30));
    const KMatrix rot = r;
    r.SetTrans(1, 2, 3);
    // The first twelve elements are the three rotation columns; SetTrans may touch only what
    // follows them.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r.m[i], rot.m[i]) << "SetTrans keeps element " << i;
    EXPECT_EQ(r.m[15], 1.0f);
    ExpectVec(KVector3(r.m[12], r.m[13], r.m[14]), 1, 2, 3, 0, "SetTrans");

    // Unlike SetTrans, TranslateMatrix replaces the whole matrix, so the rotation set above must
    // be gone.
    r.TranslateMatrix(4, 5, 6);
    EXPECT_TRUE(SameBits(r, KMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1)));

    KMatrix s = Sample(3);
    s.ScaleMatrix(2, 3, 4);
    EXPECT_TRUE(SameBits(s, KMatrix(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1)));
    s = Sample(4);
    s.ScaleMatrix(5);
    EXPECT_TRUE(SameBits(s, MakeScaleMatrix(5)));
    EXPECT_TRUE(SameBits(s, KMatrix(5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1)));

    KMatrix t(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    t.Transpose();
    EXPECT_TRUE(SameBits(t, KMatrix(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15)));

    // t + t - t gives t again, then it is doubled. The elements are small integers, so exact
    // equality holds.
    KMatrix sum = t;
    sum += t;
    sum -= KMatrix(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    sum *= 2.0f;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sum.m[i], 2.0f * t.m[i]);
    sum.ZeroMatrix();
    for (float e : sum.m) EXPECT_EQ(e, 0.0f);
}

// Worked by hand for a 90 degree view, aspect 2, near 1 and far 3: 1 / tan(45) = 1 gives 0.5 and 1
// on the diagonal, (3 + 1) / (1 - 3) = -2, and 2 * 3 * 1 / (1 - 3) = -3.
TEST(KMatrixProjection, PerspectiveIsGluPerspective) {
    KMatrix p = Sample(5);
    p.PerpectiveMatrix(Rad(90), 2.0f, 1.0f, 3.0f);
    const KMatrix want(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0);
    ExpectNear(p, want, 1e-6, "perspective");
    // These two must be exact, beyond the tolerance above: m[11] = -1 makes w equal to -z, and
    // m[15] = 0 keeps anything else out of it.
    EXPECT_EQ(p.m[15], 0.0f);
    EXPECT_EQ(p.m[11], -1.0f);

    // The near plane maps to depth -1, the far plane to +1.
    KMatrix q;
    q.PerpectiveMatrix(Rad(60), 1.5f, 0.5f, 40.0f);
    for (float z : {-0.5f, -40.0f}) {
        KVector4 v(0.2f, 0.1f, z, 1.0f);
        v *= q;
        EXPECT_NEAR(v.z / v.w, z == -0.5f ? -1.0 : 1.0, 1e-5) << z;
    }
    // A point on the top edge of the field of view lands on y = 1.
    KVector4 top(0.0f, std::tan(Rad(30)) * 10.0f, -10.0f, 1.0f);
    // Half of the 60 degree view is 30, so at distance 10 the top edge is at tan(30) * 10.
    top *= q;
    EXPECT_NEAR(top.y / top.w, 1.0, 1e-5);
}

TEST(KMatrixProjection, OrthoKeepsPositiveTranslationTerms) {
    KMatrix o = Sample(6);
    // A symmetric box makes the translation terms zero. The bit comparison also asks for +0, not
    // -0.
    o.OrthoMatrix(-1, 1, -1, 1, -1, 1);
    EXPECT_TRUE(SameBits(o, KMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)));

    // The terms are sum over difference with a plus sign: (4 + 0) / 4 = 1, (2 + 0) / 2 = 1 and (3
    // + 1) / 2 = 2. glOrtho has the same terms negated, so its formula cannot be put in here
    // unchanged.
    o.OrthoMatrix(0, 4, 0, 2, 1, 3);
    const KMatrix want(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, 1, 2, 1);
    EXPECT_TRUE(SameBits(o, want));
}

// ---- the forms chosen by gSseAvailable

class KMatrixPaths : public PathTest {};
// The value 1 switches the SSE forms on without asking the processor, so that run needs a machine
// that has them.
INSTANTIATE_TEST_SUITE_P(Both, KMatrixPaths, ::testing::Values(0, 1), PathName);

// Turning `in` by `degrees` about `axis` must give `out`.
struct AxisCase {
    char axis;
    double degrees;
    KVector3 in, out;
};

TEST_P(KMatrixPaths, AxisRotationsAreGlRotate) {
    const AxisCase cases[] = {
        {'x', 90, {0, 1, 0}, {0, 0, 1}},
        {'x', 90, {0, 0, 1}, {0, -1, 0}},
        {'y', 90, {0, 0, 1}, {1, 0, 0}},
        {'y', 90, {1, 0, 0}, {0, 0, -1}},
        {'z', 90, {1, 0, 0}, {0, 1, 0}},
        {'z', 90, {0, 1, 0}, {-1, 0, 0}},
        {'z', -45, {1, 0, 0}, {std::sqrt(0.5f), -std::sqrt(0.5f), 0}},
        {'x', 180, {1, 2, 3}, {1, -2, -3}},
        {'y', 30, {0, 0, 2}, {1, 0, 2 * std::cos(Rad(30))}},
    };
    for (const AxisCase& c : cases) {
        KMatrix m = Sample(7);  // every element is overwritten
        if (c.axis == 'x') m.RotateXMatrix(Rad(c.degrees));
        if (c.axis == 'y') m.RotateYMatrix(Rad(c.degrees));
        if (c.axis == 'z') m.RotateZMatrix(Rad(c.degrees));
        const std::string what = std::string(1, c.axis) + " " + std::to_string(c.degrees);
        ExpectVec(TransformPoint(m, c.in), c.out.x, c.out.y, c.out.z, 1e-6, what);
        // Elements 3, 7 and 11 belong to the bottom row and 12 to 14 are the translation; a
        // rotation must set them to exactly zero.
        for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m.m[i], 0.0f) << what << " element " << i;
        EXPECT_EQ(m.m[15], 1.0f) << what;
    }
    const KMatrix x = MakeRotateXMatrix(0.25f);
    // Exact equality ties the elements to the float cos and sin. The positive sine at 6 and the
    // negative at 9 fix the direction of turn in column-major order.
    EXPECT_EQ(x.m[5], std::cos(0.25f));
    EXPECT_EQ(x.m[6], std::sin(0.25f));
    EXPECT_EQ(x.m[9], -std::sin(0.25f));
    EXPECT_EQ(x.m[0], 1.0f);
}

TEST_P(KMatrixPaths, YxzRotatesAboutZThenXThenY) {
    KMatrix m;
    m.RotateYXZMatrix(Rad(90), Rad(90), 0.0f);
    // Z does nothing, X takes y to z, Y takes z to x.
    ExpectVec(TransformPoint(m, KVector3(0, 1, 0)), 1, 0, 0, 1e-6, "x=90 y=90");

    const float angles[][3] = {{0.3f, 0.5f, -0.2f}, {-1.2f, 2.5f, 3.0f}, {1.5f, -0.7f, 0.1f}};
    for (const auto& a : angles) {
        // The arguments come as x, y, z but the product is Y·X·Z, so a[1] goes to the leftmost
        // factor.
        const Mat4d want =
            Mul(Mul(ToDouble(MakeRotateYMatrix(a[1])), ToDouble(MakeRotateXMatrix(a[0]))),
                ToDouble(MakeRotateZMatrix(a[2])));
        KMatrix byFloats;
        byFloats.RotateYXZMatrix(a[0], a[1], a[2]);
        ExpectNear(byFloats, want, 1e-6, "RotY·RotX·RotZ");
        KMatrix byVector;
        byVector.RotateYXZMatrix(KVector3(a[0], a[1], a[2]));
        // The vector form and the free function must give the same bits as the three-float form,
        // not merely close values.
        EXPECT_TRUE(SameBits(byVector, byFloats));
        EXPECT_TRUE(SameBits(MakeRotateYXZMatrix(KVector3(a[0], a[1], a[2])), byFloats));
    }
}

TEST_P(KMatrixPaths, InverseOfRigidTransformIsTransposeAndBackTranslation) {
    const float cases[][6] = {
        {0.3f, 0.5f, -0.2f, 5, 6, 7}, {1.2f, -2.0f, 0.7f, -100, 0.5f, 42}, {0, 0, 0, 1, 2, 3}};
    for (const auto& c : cases) {
        KMatrix m = MakeRotateYXZMatrix(KVector3(c[0], c[1], c[2]));
        // Copied before SetTrans, so r stays a pure rotation that can be inverted by transposing.
        const KMatrix r = m;
        m.SetTrans(c[3], c[4], c[5]);
        const float det = m.Inverse();
        EXPECT_NEAR(det, 1.0, 1e-6);
        KMatrix rt = r;
        rt.Transpose();
        // The inverse of "rotate, then move by t" moves by -t first and then turns back, so its
        // translation is the transposed rotation applied to -t. With no rotation and t = (1, 2, 3)
        // that is (-1, -2, -3).
        const KVector3 back = TransformPoint(rt, KVector3(-c[3], -c[4], -c[5]));
        rt.SetTrans(back.x, back.y, back.z);
        ExpectNear(m, rt, 2e-5, "rigid inverse");
    }
}

TEST_P(KMatrixPaths, InverseAndDeterminantMatchReference) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        KMatrix m = Sample(seed);
        // Index 5 * d walks the diagonal. Odd seeds push it up by 6 and even ones down, so both
        // signs of pivot are met.
        for (int d = 0; d < 4; ++d) m.m[5 * d] += (seed % 2 ? 6.0f : -6.0f);  // well conditioned
        Mat4d refInv;
        const double refDet = InverseRef(ToDouble(m), refInv);
        // The tolerance is relative, because a determinant of four such diagonal terms can run
        // into the thousands.
        EXPECT_NEAR(m.Determinant(), refDet, std::fabs(refDet) * 1e-5) << seed;

        KMatrix inv = m;
        const float det = inv.Inverse();
        // Inverse answers the determinant of the matrix as it was before the call, with the same
        // bits as Determinant.
        EXPECT_TRUE(SameBits(det, m.Determinant())) << seed;
        ExpectNear(inv, refInv, 1e-6, "inverse");
        ExpectNear(MatrixProduct(m, inv), KMatrix(), 1e-5, "M·M⁻¹");
    }
}

TEST_P(KMatrixPaths, DeterminantOfKnownMatrices) {
    struct Case {
        KMatrix m;
        float det;
    } cases[] = {
        {KMatrix(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1), 24},
        {KMatrix(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), -1},  // swaps x and y
        {KMatrix(1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1), -2},
        {KMatrix(2, 1, 0, 3, 0, 1, 4, 1, 1, 0, 2, 2, 3, 1, 1, 0), -38},
        {KMatrix(1, 3, 5, 9, 1, 3, 1, 7, 4, 3, 9, 7, 5, 2, 0, 9), -376},
    };
    for (auto& c : cases) {
        // Small integers: every product and sum is exact.
        const KMatrix before = c.m;
        // The third case can be checked by hand: 1 * 4 - 2 * 3 = -2, and the 7, 8, 9 in its last
        // column change nothing.
        EXPECT_EQ(c.m.Determinant(), c.det);
        EXPECT_TRUE(SameBits(c.m, before));
    }
}

TEST_P(KMatrixPaths, SingularMatrixIsLeftAsItWas) {
    const KMatrix cases[] = {
        KMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        KMatrix(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 5, 6, 7, 1),  // column 1 = 2 × column 0
        KMatrix(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
        MakeScaleMatrix(0.0f),
    };
    for (const KMatrix& c : cases) {
        KMatrix m = c;
        // A caller learns of a singular matrix from the 0 answered; the matrix itself must keep
        // its old elements, not a half-finished inverse.
        EXPECT_EQ(m.Inverse(), 0.0f);
        EXPECT_TRUE(SameBits(m, c));
    }
    // A determinant too small for a finite reciprocal counts as singular too.
    KMatrix tiny = MakeScaleMatrix(1e-14f);
    const KMatrix before = tiny;
    // The determinant is about 1e-42, which a float still holds as a denormal, but its reciprocal
    // of 1e42 is beyond the largest float. A positive answer therefore does not by itself mean
    // that the matrix was inverted.
    EXPECT_GT(tiny.Inverse(), 0.0f);
    EXPECT_TRUE(SameBits(tiny, before));
}

struct AnglesCase {
    float x, y, z;  // degrees, canonical: x within ±90, y and z within ±180
};

// Inside these ranges the angles come back as given. Outside them another triple describes the
// same rotation: x = 100 alone equals x = 80 with y and z at 180. The poles at x = ±90 have tests
// of their own.
const AnglesCase kCanonical[] = {
    {0, 0, 0},  {10, 20, 30}, {-45, 170, -170}, {89, -30, 60},    {-89, 120, 5}, {30, -179, 179},
    {0, 90, 0}, {0, -90, 0},  {60, 0, 90},      {-10, 100, -100}, {45, 45, 45},  {-70, -135, 135},
};

TEST_P(KMatrixPaths, AnglesYxzRoundTrip) {
    for (const AnglesCase& c : kCanonical) {
        const KMatrix m = MakeRotateYXZMatrix(KVector3(Rad(c.x), Rad(c.y), Rad(c.z)));
        const std::string what =
            std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z);
        ExpectVec(m.GetAnglesYXZ(), c.x, c.y, c.z, 2e-3, what);
        // A uniform scale changes nothing.
        ExpectVec(MatrixProduct(m, MakeScaleMatrix(3.0f)).GetAnglesYXZ(), c.x, c.y, c.z, 2e-3,
                  what + " scaled");
    }
    KMatrix m;
    m.RotateYXZMatrix(0.3f, 0.5f, -0.2f);
    ExpectVec(m.GetAnglesYXZ(), 17.189, 28.648, -11.459, 1e-3, "radians in, degrees out");
}

TEST_P(KMatrixPaths, AnglesYxzAtThePoles) {
    ExpectVec(MakeRotateXMatrix(Rad(-90)).GetAnglesYXZ(), -90, 0, 0, 1e-4, "RotX(-90)");
    ExpectVec(MakeRotateXMatrix(Rad(90)).GetAnglesYXZ(), 90, 0, 0, 1e-4, "RotX(90)");
    const float yz[][2] = {{30, 10}, {-50, 40}, {120, -20}};
    for (const auto& p : yz) {
        // Y and Z turn about the same axis here; y takes the whole turn.
        const KMatrix up = MakeRotateYXZMatrix(KVector3(Rad(90), Rad(p[0]), Rad(p[1])));
        // At x = +90 only y - z can be recovered: 30 and 10 come back as y = 20, z = 0. At -90 it
        // is the sum, 40.
        ExpectVec(up.GetAnglesYXZ(), 90, p[0] - p[1], 0, 1e-3, "x=+90");
        const KMatrix down = MakeRotateYXZMatrix(KVector3(Rad(-90), Rad(p[0]), Rad(p[1])));
        ExpectVec(down.GetAnglesYXZ(), -90, p[0] + p[1], 0, 1e-3, "x=-90");
    }
    KMatrix zero;
    zero.ZeroMatrix();
    // A zero matrix has no direction to measure; the answer must be plain zeros and not NaN.
    ExpectVec(zero.GetAnglesYXZ(), 0, 0, 0, 0, "zero matrix");
}

// Y acts first, then X, then Z, the order that GetAnglesZXY undoes.
KMatrix RotateZXY(const AnglesCase& c) {
    return MatrixProduct(MatrixProduct(MakeRotateZMatrix(Rad(c.z)), MakeRotateXMatrix(Rad(c.x))),
                         MakeRotateYMatrix(Rad(c.y)));
}

TEST_P(KMatrixPaths, AnglesZxyRoundTripAndPoles) {
    for (const AnglesCase& c : kCanonical) {
        const std::string what =
            std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z);
        ExpectVec(RotateZXY(c).GetAnglesZXY(), c.x, c.y, c.z, 2e-3, what);
    }
    // The signs are the reverse of the YXZ case: y + z = 40 at +90, and y - z = 20 at -90.
    ExpectVec(RotateZXY({90, 30, 10}).GetAnglesZXY(), 90, 40, 0, 1e-3, "x=+90");
    ExpectVec(RotateZXY({-90, 30, 10}).GetAnglesZXY(), -90, 20, 0, 1e-3, "x=-90");
    KMatrix zero;
    zero.ZeroMatrix();
    ExpectVec(zero.GetAnglesZXY(), 0, 0, 0, 0, "zero matrix");
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. A caller that accepts either must settle the sign first.
void ExpectQuat(const KQuat& q, double x, double y, double z, double w, double tol,
                const std::string& what) {
    EXPECT_NEAR(q.x, x, tol) << what;
    EXPECT_NEAR(q.y, y, tol) << what;
    EXPECT_NEAR(q.z, z, tol) << what;
    EXPECT_NEAR(q.w, w, tol) << what;
}

TEST_P(KMatrixPaths, QuaternionOfRotations) {
    ExpectQuat(KMatrix().GetQuat(), 0, 0, 0, 1, 0, "identity");
    // A quaternion holds half the angle: 45 degrees is pi / 4, so pi / 8 is used.
    const double s = std::sin(kPi / 8), c = std::cos(kPi / 8);
    ExpectQuat(MakeRotateYMatrix(Rad(45)).GetQuat(), 0, s, 0, c, 1e-6, "45 about Y");
    // Half turns have a zero trace term and take the diagonal branches.
    ExpectQuat(MakeRotateXMatrix(Rad(180)).GetQuat(), 1, 0, 0, 0, 1e-6, "180 about X");
    ExpectQuat(MakeRotateYMatrix(Rad(180)).GetQuat(), 0, 1, 0, 0, 1e-6, "180 about Y");
    ExpectQuat(MakeRotateZMatrix(Rad(180)).GetQuat(), 0, 0, 1, 0, 1e-6, "180 about Z");
    // Translation and the bottom row are not read.
    KMatrix moved = MakeRotateYMatrix(Rad(45));
    moved.SetTrans(9, 9, 9);
    moved.m[3] = 4;
    ExpectQuat(moved.GetQuat(), 0, s, 0, c, 1e-6, "translated");
}

TEST_P(KMatrixPaths, HalfTurnsAboutDiagonalAxesUseTheDiagonalBranches) {
    // A half turn has w = 0 and the unit axis as its vector part; (1, 1, 0) scaled to length one
    // has components of sqrt(0.5).
    const float h = std::sqrt(0.5f);
    struct Case {
        KMatrix m;
        KQuat q;
    } cases[] = {
        // About (1,1,0): the trace term is 0 and m0 = m5 = 0 are the largest.
        {KMatrix(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1), KQuat(h, h, 0, 0)},
        // About (0,1,1): m5 = m10 = 0.
        {KMatrix(-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1), KQuat(0, h, h, 0)},
        // About (1,0,1): m0 = m10 = 0.
        {KMatrix(0, 0, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1), KQuat(h, 0, h, 0)},
    };
    for (const Case& c : cases) {
        const KQuat q = c.m.GetQuat();
        ExpectQuat(q, c.q.x, c.q.y, c.q.z, c.q.w, 1e-6, "half turn");
        ExpectNear(q.GetMatrix(), c.m, 1e-6, "back to the matrix");
    }
}

TEST_P(KMatrixPaths, QuaternionRoundTrip) {
    // Unit quaternions with w, x, y or z the largest component.
    const float qs[][4] = {{0.1f, 0.2f, 0.3f, 0.927f},
                           {0.9f, 0.3f, -0.2f, 0.245f},
                           {-0.3f, 0.88f, 0.2f, -0.3f},
                           {0.2f, -0.3f, -0.9f, 0.2449f},
                           {0.5f, 0.5f, 0.5f, -0.5f}};
    for (const auto& v : qs) {
        // The listed components are rounded, so they are scaled to unit length before a rotation
        // matrix is made from them.
        const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
        const KQuat q(v[0] / n, v[1] / n, v[2] / n, v[3] / n);
        const KQuat back = q.GetMatrix().GetQuat();
        // The matrix cannot tell q from -q, so a negative dot product means that the opposite one
        // came back, and the expected components are flipped to match.
        const float sign =
            (back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w) < 0 ? -1.0f : 1.0f;
        ExpectQuat(back, sign * q.x, sign * q.y, sign * q.z, sign * q.w, 2e-6, "round trip");
    }
}

}  // namespace
