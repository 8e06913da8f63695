// Shared pieces of the math tests: the path switch, double-precision
// references and a small deterministic generator.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/cpu_features.h"
#include "math/kmatrix.h"

namespace mathtest {

constexpr double kPi = 3.14159265358979323846;
inline float Rad(double degrees) { return static_cast<float>(degrees * kPi / 180.0); }

// Runs each case once with the scalar forms and once with the SSE forms.
class PathTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        saved_ = gSseAvailable;
        gSseAvailable = static_cast<std::uint8_t>(GetParam());
    }
    void TearDown() override { gSseAvailable = saved_; }

private:
    std::uint8_t saved_ = 0;
};

inline std::string PathName(const ::testing::TestParamInfo<int>& info) {
    return info.param ? "Sse" : "Scalar";
}

struct Rng {
    std::uint32_t state;
    explicit Rng(std::uint32_t seed) : state(seed) {}
    // Uniform in [lo, hi).
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

struct Mat4d {
    double e[16];  // column-major like KMatrix
    double& at(int r, int c) { return e[4 * c + r]; }
    double at(int r, int c) const { return e[4 * c + r]; }
};

inline Mat4d ToDouble(const KMatrix& m) {
    Mat4d d;
    for (int i = 0; i < 16; ++i) d.e[i] = m.m[i];
    return d;
}

inline Mat4d Mul(const Mat4d& a, const Mat4d& b) {
    Mat4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a.at(i, k) * b.at(k, j);
            r.at(i, j) = s;
        }
    return r;
}

// Gauss-Jordan with partial pivoting; answers the determinant.
inline double InverseRef(const Mat4d& in, Mat4d& out) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in.at(r, c);
            a[r][c + 4] = (r == c) ? 1.0 : 0.0;
        }
    double det = 1.0;
    for (int c = 0; c < 4; ++c) {
        int piv = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
        if (piv != c) {
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[piv][k]);
            det = -det;
        }
        det *= a[c][c];
        if (a[c][c] == 0.0) return 0.0;
        const double inv = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= inv;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                const double f = a[r][c];
                for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.at(r, c) = a[r][c + 4];
    return det;
}

// Bit for bit, except that any two NaNs match: which operand's payload an
// operation passes on is not something the two forms need to agree on.
inline bool SameBits(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool SameBits(const KMatrix& a, const KMatrix& b) {
    for (int i = 0; i < 16; ++i)
        if (!SameBits(a.m[i], b.m[i])) return false;
    return true;
}

inline void ExpectNear(const KMatrix& got, const Mat4d& want, double tol, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], want.e[i], tol) << what << ", element " << i;
}

inline void ExpectNear(const KMatrix& got, const KMatrix& want, double tol, const char* what) {
    ExpectNear(got, ToDouble(want), tol, what);
}

inline void ExpectVec(const KVector3& v, double x, double y, double z, double tol,
                      const std::string& what) {
    EXPECT_NEAR(v.x, x, tol) << what;
    EXPECT_NEAR(v.y, y, tol) << what;
    EXPECT_NEAR(v.z, z, tol) << what;
}

}  // namespace mathtest
