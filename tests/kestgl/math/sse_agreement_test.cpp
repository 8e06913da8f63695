// The scalar and four-wide forms must give the same bits, not merely close
// values: a frame must not depend on which processor drew it.
#include <cmath>
#include <limits>
#include <vector>

#include "math/kmatrix.h"
#include "math_support.h"

namespace {

using namespace mathtest;

// Holds what each path left in the matrix and what it returned, so a difference in either can be
// seen.
struct Both {
    KMatrix scalar, sse;
    float scalarResult = 0, sseResult = 0;
};

// Runs fn once per path by switching the global gSseAvailable. Each run gets its own copy of
// start, because fn may change the matrix in place. The earlier flag is put back so that later
// tests run on the path they had before.
template <typename Fn>
Both RunBoth(const KMatrix& start, Fn fn) {
    const std::uint8_t saved = gSseAvailable;
    Both b;
    b.scalar = b.sse = start;
    gSseAvailable = 0;
    b.scalarResult = fn(b.scalar);
    gSseAvailable = 1;
    b.sseResult = fn(b.sse);
    gSseAvailable = saved;
    return b;
}

// The fixed seed makes an index printed by a failure name the same matrix on the next run: 0 to
// 199 are random, 200 to 204 are the special ones in the order added below.
std::vector<KMatrix> Matrices() {
    std::vector<KMatrix> out;
    Rng rng(77);
    for (int i = 0; i < 200; ++i) {
        KMatrix m;
        // A determinant sums products of four entries, so these scales spread it from around 1e-12
        // to 1e12.
        const float scale = (i % 4 == 0) ? 1e-3f : (i % 4 == 1) ? 1e3f : 1.0f;
        for (float& e : m.m) e = rng.Next(-scale, scale);
        // Steps of 5 and 4 share no factor, so affine matrices occur at each scale: i = 0 is
        // small, 5 large, 10 medium.
        if (i % 5 == 0) m.m[3] = m.m[7] = m.m[11] = 0, m.m[15] = 1;  // affine
        out.push_back(m);
    }
    // The second row is twice the first, so the determinant is zero.
    KMatrix singular(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    out.push_back(singular);
    KMatrix zero;
    zero.ZeroMatrix();
    out.push_back(zero);
    // -0.0 == 0.0 holds for floats, so a sign lost on one path shows only when bits are compared.
    KMatrix negZero(-0.0f, 1, 0, 0, -1, -0.0f, 0, 0, 0, 0, 1, 0, 0, 0, -0.0f, 1);
    out.push_back(negZero);
    KMatrix nan;
    nan.m[6] = std::numeric_limits<float>::quiet_NaN();
    out.push_back(nan);
    KMatrix inf;
    inf.m[9] = std::numeric_limits<float>::infinity();
    out.push_back(inf);
    return out;
}

TEST(SseAgreement, InverseAndDeterminantGiveTheSameBits) {
    const std::vector<KMatrix> ms = Matrices();
    for (size_t i = 0; i < ms.size(); ++i) {
        const Both inv = RunBoth(ms[i], [](KMatrix& m) { return m.Inverse(); });
        EXPECT_TRUE(SameBits(inv.scalar, inv.sse)) << "inverse " << i;
        EXPECT_TRUE(SameBits(inv.scalarResult, inv.sseResult)) << "inverse det " << i;
        const Both det = RunBoth(ms[i], [](KMatrix& m) { return m.Determinant(); });
        EXPECT_TRUE(SameBits(det.scalarResult, det.sseResult)) << "determinant " << i;
        // Inverse returns the determinant, which must match Determinant to the bit.
        EXPECT_TRUE(SameBits(det.scalarResult, inv.scalarResult)) << "det vs inverse " << i;
    }
}

TEST(SseAgreement, RotationSettersGiveTheSameBits) {
    const float angles[] = {
        0.0f,       1e-20f,      0.3f,   -0.7f,       1.5707964f,
        3.1415927f, -3.1415927f, 100.0f, -12345.678f, std::numeric_limits<float>::quiet_NaN()};
    Rng rng(5);
    KMatrix start;
    // Filled with noise so that an element written by only one of the paths shows up as a
    // difference.
    for (float& e : start.m) e = rng.Next(-9, 9);
    for (float a : angles) {
        const Both x = RunBoth(start, [a](KMatrix& m) {
            m.RotateXMatrix(a);
            return 0.0f;
        });
        const Both y = RunBoth(start, [a](KMatrix& m) {
            m.RotateYMatrix(a);
            return 0.0f;
        });
        const Both z = RunBoth(start, [a](KMatrix& m) {
            m.RotateZMatrix(a);
            return 0.0f;
        });
        const Both yxz = RunBoth(start, [a](KMatrix& m) {
            // Three different angles from one value, such as 0.3, -0.6 and 0.15, so exchanged axes
            // cannot cancel out.
            m.RotateYXZMatrix(a, -2 * a, 0.5f * a);
            return 0.0f;
        });
        EXPECT_TRUE(SameBits(x.scalar, x.sse)) << a;
        EXPECT_TRUE(SameBits(y.scalar, y.sse)) << a;
        EXPECT_TRUE(SameBits(z.scalar, z.sse)) << a;
        EXPECT_TRUE(SameBits(yxz.scalar, yxz.sse)) << a;
    }
}

}  // namespace
