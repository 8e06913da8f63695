/*
 * Checks quaternion-to-matrix conversion, angle extraction, component arithmetic and interpolation
 * against turns whose angles are known. Axis builds a unit quaternion for a turn about one axis
 * and Mul chains such turns, so expected orientations start from plain degrees. Results are then
 * compared as matrices, as angle triples, or through ExpectSameRotation, which ignores the overall
 * sign of a quaternion. The interpolation of angle triples is tested last, once for each of two
 * parameter values.
 */
#include <cmath>

#include "math/kquat.h"
#include "math_support.h"

namespace {

using namespace mathtest;

// A unit quaternion holds the sine and cosine of half the angle, hence 360 rather than 180 in the
// conversion to radians: 90 degrees about z gives z = w = 0.7071. Letters other than 'x' and 'y'
// mean z.
KQuat Axis(char axis, double degrees) {
    const float s = static_cast<float>(std::sin(degrees * kPi / 360.0));
    const float c = static_cast<float>(std::cos(degrees * kPi / 360.0));
    if (axis == 'x') return KQuat(s, 0, 0, c);
    if (axis == 'y') return KQuat(0, s, 0, c);
    return KQuat(0, 0, s, c);
}

// Hamilton product: the matrix of a·b is the matrix of a times that of b.
KQuat Mul(const KQuat& a, const KQuat& b) {
    return KQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                 a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

float Dot(const KQuat& a, const KQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// For unit quaternions a dot of 1 or -1 means the same rotation, so the sign is dropped. The
// second check is needed because a dot of 1 could also come from a longer quaternion pointing
// elsewhere.
void ExpectSameRotation(const KQuat& got, const KQuat& want, double tol, const std::string& what) {
    EXPECT_NEAR(std::fabs(Dot(got, want)), 1.0, tol) << what;
    EXPECT_NEAR(Dot(got, got), 1.0, tol) << what << " (unit length)";
}

TEST(KQuatMatrix, StandardRotationDividedByTheNorm) {
    const KMatrix id;
    ExpectNear(KQuat(0, 0, 0, 1).GetMatrix(), id, 0, "identity");
    ExpectNear(KQuat(0, 0, 0, 2).GetMatrix(), id, 0, "scaled identity");
    // No norm, no rotation: the identity rather than a matrix of NaNs.
    ExpectNear(KQuat().GetMatrix(), id, 0, "zero quaternion");

    const KMatrix z90 = Axis('z', 90).GetMatrix();
    // These two signs fix the direction of the turn: the x axis goes to row 0, which must be (0,
    // 1, 0). They are checked apart from MakeRotateZMatrix, since both could share a transposed
    // layout.
    EXPECT_NEAR(z90.m[1], 1.0, 1e-6);
    EXPECT_NEAR(z90.m[4], -1.0, 1e-6);
    ExpectNear(z90, MakeRotateZMatrix(Rad(90)), 1e-6, "90 about Z");

    // Deliberately not of unit length: the squared norm is 0.09 + 1.21 + 0.16 + 4 = 5.46, and nine
    // times that for q3. Both must divide out.
    const KQuat q(0.3f, -1.1f, 0.4f, 2.0f);
    KQuat q3 = q;
    q3 *= 3.0f;
    ExpectNear(q3.GetMatrix(), q.GetMatrix(), 1e-6, "multiple of q");
    const KMatrix r = q.GetMatrix();
    KMatrix rt = r;
    rt.Transpose();
    ExpectNear(MatrixProduct(r, rt), id, 1e-6, "orthonormal");
    // Orthonormal rows also fit a mirror image, whose determinant is -1.
    EXPECT_NEAR(r.Determinant(), 1.0, 1e-6);
}

TEST(KQuatMatrix, ComposedAxisTurnsGiveTheirAngles) {
    // The product runs Y, X, Z, but the angles travel as (x, y, z), so 20 about X stands first in
    // the vector although Y leads the product.
    const KQuat yxz = Mul(Mul(Axis('y', 30), Axis('x', 20)), Axis('z', 10));
    ExpectNear(yxz.GetMatrix(), MakeRotateYXZMatrix(KVector3(Rad(20), Rad(30), Rad(10))), 1e-6,
               "RotY·RotX·RotZ");
    ExpectVec(yxz.GetAnglesYXZ(), 20, 30, 10, 1e-3, "YXZ angles");
    const KQuat zxy = Mul(Mul(Axis('z', -25), Axis('x', 40)), Axis('y', 65));
    ExpectVec(zxy.GetAnglesZXY(), 40, 65, -25, 1e-3, "ZXY angles");
}

TEST(KQuatArithmetic, ComponentWise) {
    // Traced for y: 2 + 20 - 1 = 21, halved to 10.5. All the values are exact in binary, so plain
    // equality holds.
    KQuat q(1, 2, 3, 4);
    q += KQuat(10, 20, 30, 40);
    q -= KQuat(1, 1, 1, 1);
    q *= 0.5f;
    EXPECT_EQ(q.x, 5.0f);
    EXPECT_EQ(q.y, 10.5f);
    EXPECT_EQ(q.z, 16.0f);
    EXPECT_EQ(q.w, 21.5f);
    q.SetCoord(0, 0, 0, 1);
    EXPECT_EQ(Dot(q, KQuat(0, 0, 0, 1)), 1.0f);
}

TEST(SlerpQuat, EndpointsHalfwayAndBeyond) {
    // The dot of a and b is about 0.8, so no sign flip is due and the ends can be compared
    // component by component.
    const KQuat a = Axis('z', 20), b = Mul(Axis('y', 70), Axis('x', -30));
    const KQuat at0 = SlerpQuat(a, b, 0.0f), at1 = SlerpQuat(a, b, 1.0f);
    EXPECT_NEAR(at0.x, a.x, 1e-6);
    EXPECT_NEAR(at0.w, a.w, 1e-6);
    EXPECT_NEAR(at1.y, b.y, 1e-6);
    EXPECT_NEAR(at1.w, b.w, 1e-6);

    const KQuat id(0, 0, 0, 1), z90 = Axis('z', 90);
    ExpectSameRotation(SlerpQuat(id, z90, 0.5f), Axis('z', 45), 1e-6, "halfway");
    // t is not clamped: 1.5 times 90 degrees is 135, and -0.5 gives -45.
    ExpectSameRotation(SlerpQuat(id, z90, 1.5f), Axis('z', 135), 1e-6, "past the end");
    ExpectSameRotation(SlerpQuat(id, z90, -0.5f), Axis('z', -45), 1e-6, "before the start");
    // Constant angular speed along the arc.
    ExpectSameRotation(SlerpQuat(id, Axis('x', 120), 0.25f), Axis('x', 30), 1e-6, "quarter");
}

TEST(SlerpQuat, TakesTheShorterArc) {
    const KQuat id(0, 0, 0, 1);
    KQuat farSide = Axis('z', 90);
    farSide *= -1.0f;  // same rotation, negative dot with the identity
    const KQuat mid = SlerpQuat(id, farSide, 0.5f);
    ExpectNear(mid.GetMatrix(), MakeRotateZMatrix(Rad(45)), 1e-6, "45, not -135");

    // q and -q are one rotation: every t gives that rotation.
    const KQuat q = Mul(Axis('x', 33), Axis('y', -71));
    KQuat minusQ = q;
    minusQ *= -1.0f;
    // t = 2 is included because extrapolation must not leave the shared rotation either.
    for (float t : {0.0f, 0.3f, 1.0f, 2.0f})
        ExpectSameRotation(SlerpQuat(q, minusQ, t), q, 1e-6, "q, -q");
}

TEST(SlerpQuat, NearlyEqualOrientationsInterpolateLinearly) {
    // Half angles of 0.5 and 1.5 degrees give a dot of cos 1° = 0.99985. Exact equality below
    // means the blend is not rescaled: at t = 0.5 its length is about 0.99996.
    const KQuat a = Axis('y', 1.0), b = Axis('y', 3.0);  // dot > 0.999
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f}) {
        const KQuat r = SlerpQuat(a, b, t);
        const float u = 1.0f - t;
        EXPECT_EQ(r.y, u * a.y + t * b.y) << t;
        EXPECT_EQ(r.w, u * a.w + t * b.w) << t;
        EXPECT_EQ(r.x, 0.0f);
    }
    // Just past the limit the arc form takes over, and still lands near the same place.
    const KQuat c = Axis('y', 1.0), d = Axis('y', 8.0);
    ExpectSameRotation(SlerpQuat(c, d, 0.5f), Axis('y', 4.5), 1e-6, "arc form");
}

class InterpolateAnglesPaths : public PathTest {};
INSTANTIATE_TEST_SUITE_P(Both, InterpolateAnglesPaths, ::testing::Values(0, 1), PathName);

TEST_P(InterpolateAnglesPaths, CasesOfTheTable) {
    struct Case {
        KVector3 from, to;
        float t;
        KVector3 want;
    } cases[] = {
        {{0, 45, 0}, {0, 90, 0}, 0.0f, {0, 45, 0}},
        {{0, 45, 0}, {0, 90, 0}, 0.5f, {0, 67.5f, 0}},
        {{0, 45, 0}, {0, 90, 0}, 1.0f, {0, 90, 0}},
        {{10, 20, 30}, {10, 20, 30}, 0.0f, {10, 20, 30}},
        {{10, 20, 30}, {10, 20, 30}, 0.7f, {10, 20, 30}},
        {{10, 20, 30}, {10, 20, 30}, 2.0f, {10, 20, 30}},
        {{0, 170, 0}, {0, -170, 0}, 0.25f, {0, 175, 0}},  // across ±180, the short way
        {{0, 0, 0}, {0, 200, 0}, 1.0f, {0, -160, 0}},     // canonical triple of the same turn
        {{0, 0, 0}, {60, 0, 0}, 0.5f, {30, 0, 0}},
        {{0, 0, -40}, {0, 0, 40}, 0.75f, {0, 0, 20}},
    };
    for (const Case& c : cases) {
        // The angles themselves are compared, in degrees, so an equivalent triple with other
        // numbers would fail.
        const KVector3 r = InterpolateAnglesYXZ(c.from, c.to, c.t);
        ExpectVec(r, c.want.x, c.want.y, c.want.z, 2e-3, "t=" + std::to_string(c.t));
    }
}

// Avoids writing down an expected triple, since halving each angle separately does not in general
// halve the turn. With aᵀ as the inverse of a, the step from a to mid is aᵀ·mid, and a followed by
// two such steps is mid·aᵀ·mid.
TEST_P(InterpolateAnglesPaths, HalfwayOrientationSplitsTheTurn) {
    const KVector3 from(10, 20, 30), to(-40, 100, 5);
    const auto matrixOf = [](KVector3 deg) {
        return MakeRotateYXZMatrix(KVector3(Rad(deg.x), Rad(deg.y), Rad(deg.z)));
    };
    const KMatrix a = matrixOf(from), b = matrixOf(to);
    const KMatrix mid = matrixOf(InterpolateAnglesYXZ(from, to, 0.5f));
    // The turn from a to mid, applied twice, reaches b: mid·aᵀ·mid = b.
    KMatrix at = a;
    at.Transpose();
    ExpectNear(MatrixProduct(MatrixProduct(mid, at), mid), b, 2e-5, "half turn twice");
}

}  // namespace
