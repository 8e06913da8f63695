#include "math/kmatrix.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>

#include "host/cpu_features.h"

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kHalfPi = 1.5707964f;

// Constants of the four-wide inverse, ready before the module entry runs.
alignas(16) const std::uint32_t kSignLanes02[4] = {0x80000000u, 0u, 0x80000000u, 0u};
alignas(16) const std::uint32_t kSignLanes13[4] = {0u, 0x80000000u, 0u, 0x80000000u};
alignas(16) const float kOneFirstLane[4] = {1.0f, 0.0f, 0.0f, 0.0f};

// Cramer's rule on the rows r0..r3 of the matrix. Lane j of a cofactor row
// uses the three columns other than j: P[j], Q[j] and R[j]. The 2x2 minors of
// a pair of rows (a above b), c_ij = a[i]·b[j] − a[j]·b[i], are gathered as
//   X = (c23, c23, c13, c12), Y = (c13, c03, c03, c02), Z = (c12, c02, c01, c01)
// and a cofactor row is ±((row[P]·X − row[Q]·Y) + row[R]·Z), signs alternating.
// The minors of rows 2, 3 give cofactor rows 0 and 1, those of rows 0, 1 give
// rows 2 and 3. The scalar form below repeats every lane operation in the same
// order, so both forms agree to the bit.
constexpr int kP[4] = {1, 0, 0, 0};
constexpr int kQ[4] = {2, 2, 1, 1};
constexpr int kR[4] = {3, 3, 3, 2};

constexpr int kShuffleP = _MM_SHUFFLE(0, 0, 0, 1);
constexpr int kShuffleQ = _MM_SHUFFLE(1, 1, 2, 2);
constexpr int kShuffleR = _MM_SHUFFLE(2, 3, 3, 3);

struct MinorsSse {
    __m128 x, y, z;
};

__attribute__((target("sse"))) inline MinorsSse minorsSse(__m128 a, __m128 b) {
    const __m128 pa = _mm_shuffle_ps(a, a, kShuffleP);
    const __m128 qa = _mm_shuffle_ps(a, a, kShuffleQ);
    const __m128 ra = _mm_shuffle_ps(a, a, kShuffleR);
    const __m128 pb = _mm_shuffle_ps(b, b, kShuffleP);
    const __m128 qb = _mm_shuffle_ps(b, b, kShuffleQ);
    const __m128 rb = _mm_shuffle_ps(b, b, kShuffleR);
    MinorsSse mn;
    mn.x = _mm_sub_ps(_mm_mul_ps(qa, rb), _mm_mul_ps(ra, qb));
    mn.y = _mm_sub_ps(_mm_mul_ps(pa, rb), _mm_mul_ps(ra, pb));
    mn.z = _mm_sub_ps(_mm_mul_ps(pa, qb), _mm_mul_ps(qa, pb));
    return mn;
}

__attribute__((target("sse"))) inline __m128 cofactorRowSse(__m128 row, const MinorsSse& mn,
                                                            __m128 sign) {
    const __m128 p = _mm_shuffle_ps(row, row, kShuffleP);
    const __m128 q = _mm_shuffle_ps(row, row, kShuffleQ);
    const __m128 r = _mm_shuffle_ps(row, row, kShuffleR);
    const __m128 t = _mm_sub_ps(_mm_mul_ps(p, mn.x), _mm_mul_ps(q, mn.y));
    return _mm_xor_ps(_mm_add_ps(t, _mm_mul_ps(r, mn.z)), sign);
}

// Answers the determinant; given out and a usable reciprocal, writes the
// inverse there (out may be m).
__attribute__((target("sse"))) float cramerSse(const float* m, float* out) {
    __m128 r0 = _mm_loadu_ps(m);
    __m128 r1 = _mm_loadu_ps(m + 4);
    __m128 r2 = _mm_loadu_ps(m + 8);
    __m128 r3 = _mm_loadu_ps(m + 12);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);  // columns in memory, rows wanted
    const __m128 sign13 = _mm_load_ps(reinterpret_cast<const float*>(kSignLanes13));
    const __m128 sign02 = _mm_load_ps(reinterpret_cast<const float*>(kSignLanes02));

    const MinorsSse low = minorsSse(r2, r3);
    const __m128 c0 = cofactorRowSse(r1, low, sign13);

    const __m128 t = _mm_mul_ps(r0, c0);
    const __m128 h = _mm_add_ps(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 det = _mm_add_ps(h, _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 3, 0, 1)));
    const float detValue = _mm_cvtss_f32(det);
    if (!out) return detValue;

    __m128 rcp = _mm_div_ss(_mm_load_ps(kOneFirstLane), det);
    if (!std::isfinite(_mm_cvtss_f32(rcp))) return detValue;  // singular: keep the matrix
    rcp = _mm_shuffle_ps(rcp, rcp, 0);

    const __m128 c1 = cofactorRowSse(r0, low, sign02);
    const MinorsSse high = minorsSse(r0, r1);
    const __m128 c2 = cofactorRowSse(r3, high, sign13);
    const __m128 c3 = cofactorRowSse(r2, high, sign02);
    // Cofactor row i is column i of the inverse.
    _mm_storeu_ps(out, _mm_mul_ps(c0, rcp));
    _mm_storeu_ps(out + 4, _mm_mul_ps(c1, rcp));
    _mm_storeu_ps(out + 8, _mm_mul_ps(c2, rcp));
    _mm_storeu_ps(out + 12, _mm_mul_ps(c3, rcp));
    return detValue;
}

struct Minors {
    float x[4], y[4], z[4];
};

Minors minorsScalar(const float* a, const float* b) {
    Minors mn;
    for (int j = 0; j < 4; ++j) {
        mn.x[j] = a[kQ[j]] * b[kR[j]] - a[kR[j]] * b[kQ[j]];
        mn.y[j] = a[kP[j]] * b[kR[j]] - a[kR[j]] * b[kP[j]];
        mn.z[j] = a[kP[j]] * b[kQ[j]] - a[kQ[j]] * b[kP[j]];
    }
    return mn;
}

// negateOdd: lanes 1 and 3 change sign (cofactor rows 0, 2), else lanes 0, 2.
void cofactorRowScalar(const float* row, const Minors& mn, bool negateOdd, float* out) {
    for (int j = 0; j < 4; ++j) {
        const float e = (row[kP[j]] * mn.x[j] - row[kQ[j]] * mn.y[j]) + row[kR[j]] * mn.z[j];
        out[j] = ((j & 1) != 0) == negateOdd ? -e : e;
    }
}

float cramerScalar(const float* m, float* out) {
    float r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = m[4 * j + i];

    const Minors low = minorsScalar(r[2], r[3]);
    float c[4][4];
    cofactorRowScalar(r[1], low, true, c[0]);
    float t[4];
    for (int j = 0; j < 4; ++j) t[j] = r[0][j] * c[0][j];
    const float det = (t[0] + t[2]) + (t[1] + t[3]);
    if (!out) return det;

    const float rcp = 1.0f / det;
    if (!std::isfinite(rcp)) return det;  // singular: keep the matrix

    cofactorRowScalar(r[0], low, false, c[1]);
    const Minors high = minorsScalar(r[0], r[1]);
    cofactorRowScalar(r[3], high, true, c[2]);
    cofactorRowScalar(r[2], high, false, c[3]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = c[i][j] * rcp;
    return det;
}

__attribute__((target("sse"))) void clearSse(float* m) {
    const __m128 zero = _mm_setzero_ps();
    _mm_storeu_ps(m, zero);
    _mm_storeu_ps(m + 4, zero);
    _mm_storeu_ps(m + 8, zero);
    _mm_storeu_ps(m + 12, zero);
}

void clearScalar(float* m) {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
}

// Sets m to the rotation by a about one axis; c and s land at the indices
// of the two axes the rotation turns (i first, j second).
void setAxisRotation(float* m, float a, int i, int j, int fixed) {
    const float c = std::cos(a);
    const float s = std::sin(a);
    if (gSseAvailable)
        clearSse(m);
    else
        clearScalar(m);
    m[5 * fixed] = 1.0f;
    m[15] = 1.0f;
    m[5 * i] = c;
    m[4 * i + j] = s;
    m[4 * j + i] = -s;
    m[5 * j] = c;
}

void multiply(const float* a, const float* b, float* out) {
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[4 * c + row] = a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] +
                             a[8 + row] * b[4 * c + 2] + a[12 + row] * b[4 * c + 3];
    for (int k = 0; k < 16; ++k) out[k] = r[k];
}

}  // namespace

KMatrix::KMatrix() { IdentityMatrix(); }

KMatrix::KMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                 float m8, float m9, float m10, float m11, float m12, float m13, float m14,
                 float m15)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

float& KMatrix::operator()(int row, int column) { return m[4 * (column & 3) + (row & 3)]; }

float KMatrix::operator()(int row, int column) const { return m[4 * (column & 3) + (row & 3)]; }

KMatrix& KMatrix::operator*=(const KMatrix& b) {
    multiply(m, b.m, m);
    return *this;
}

KMatrix& KMatrix::operator*=(float s) {
    for (float& e : m) e *= s;
    return *this;
}

KMatrix& KMatrix::operator+=(const KMatrix& b) {
    for (int i = 0; i < 16; ++i) m[i] += b.m[i];
    return *this;
}

KMatrix& KMatrix::operator-=(const KMatrix& b) {
    for (int i = 0; i < 16; ++i) m[i] -= b.m[i];
    return *this;
}

void KMatrix::Transpose() {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            const float t = m[4 * c + r];
            m[4 * c + r] = m[4 * r + c];
            m[4 * r + c] = t;
        }
}

void KMatrix::IdentityMatrix() {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void KMatrix::ZeroMatrix() {
    for (float& e : m) e = 0.0f;
}

void KMatrix::TranslateMatrix(float x, float y, float z) {
    IdentityMatrix();
    SetTrans(x, y, z);
}

void KMatrix::SetTrans(float x, float y, float z) {
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void KMatrix::ScaleMatrix(float x, float y, float z) {
    ZeroMatrix();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
}

void KMatrix::ScaleMatrix(float s) { ScaleMatrix(s, s, s); }

void KMatrix::RotateXMatrix(float a) { setAxisRotation(m, a, 1, 2, 0); }

void KMatrix::RotateYMatrix(float a) { setAxisRotation(m, a, 2, 0, 1); }

void KMatrix::RotateZMatrix(float a) { setAxisRotation(m, a, 0, 1, 2); }

void KMatrix::RotateYXZMatrix(float x, float y, float z) {
    KMatrix ry, rx, rz;
    ry.RotateYMatrix(y);
    rx.RotateXMatrix(x);
    rz.RotateZMatrix(z);
    multiply(ry.m, rx.m, m);
    multiply(m, rz.m, m);
}

void KMatrix::RotateYXZMatrix(KVector3 angles) { RotateYXZMatrix(angles.x, angles.y, angles.z); }

void KMatrix::PerpectiveMatrix(float fovy, float aspect, float zNear, float zFar) {
    const float f = 1.0f / std::tan(fovy / 2.0f);
    ZeroMatrix();
    m[0] = f / aspect;
    m[5] = f;
    m[10] = -(zFar + zNear) / (zFar - zNear);
    m[11] = -1.0f;
    m[14] = -2.0f * zFar * zNear / (zFar - zNear);
}

void KMatrix::OrthoMatrix(float l, float r, float b, float t, float n, float f) {
    ZeroMatrix();
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = -2.0f / (f - n);
    m[12] = (r + l) / (r - l);
    m[13] = (t + b) / (t - b);
    m[14] = (f + n) / (f - n);
    m[15] = 1.0f;
}

float KMatrix::Determinant() const {
    return gSseAvailable ? cramerSse(m, nullptr) : cramerScalar(m, nullptr);
}

float KMatrix::Inverse() { return gSseAvailable ? cramerSse(m, m) : cramerScalar(m, m); }

KQuat KMatrix::GetQuat() const {
    KQuat q;
    const float t = m[0] + m[5] + m[10] + 1.0f;
    if (t > 0.0f) {
        const float s = std::sqrt(t);
        const float k = 0.5f / s;
        q.SetCoord((m[6] - m[9]) * k, (m[8] - m[2]) * k, (m[1] - m[4]) * k, s / 2.0f);
    } else if (m[0] >= m[5] && m[0] >= m[10]) {
        // For the largest diagonal element the root's argument is at least 4/3.
        const float s = std::sqrt(m[0] - m[5] - m[10] + 1.0f);
        const float k = 0.5f / s;
        q.SetCoord(s / 2.0f, (m[1] + m[4]) * k, (m[2] + m[8]) * k, (m[6] - m[9]) * k);
    } else if (m[5] >= m[10]) {
        const float s = std::sqrt(m[5] - m[0] - m[10] + 1.0f);
        const float k = 0.5f / s;
        q.SetCoord((m[1] + m[4]) * k, s / 2.0f, (m[6] + m[9]) * k, (m[8] - m[2]) * k);
    } else {
        const float s = std::sqrt(m[10] - m[0] - m[5] + 1.0f);
        const float k = 0.5f / s;
        q.SetCoord((m[2] + m[8]) * k, (m[6] + m[9]) * k, s / 2.0f, (m[1] - m[4]) * k);
    }
    return q;
}

// Column 2's length d makes both extractions blind to a uniform scale. At the
// poles the turns about Y and Z cannot be told apart: y takes the whole turn.
KVector3 KMatrix::GetAnglesYXZ() const {
    const float d = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
    const float p = 0.99999f * d;
    float x, y, z;
    if (m[9] > p) {
        x = -kHalfPi;
        y = std::atan2(-m[4], m[0]);
        z = 0.0f;
    } else if (m[9] < -p) {
        x = kHalfPi;
        y = std::atan2(m[4], m[0]);
        z = 0.0f;
    } else if (d == 0.0f) {
        x = y = z = 0.0f;
    } else {
        x = -std::asin(m[9] / d);
        y = std::atan2(m[8], m[10]);
        z = std::atan2(m[1], m[5]);
    }
    return KVector3(x * kDegreesPerRadian, y * kDegreesPerRadian, z * kDegreesPerRadian);
}

KVector3 KMatrix::GetAnglesZXY() const {
    const float d = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
    const float p = 0.99999f * d;
    float x, y, z;
    if (m[6] > p) {
        x = kHalfPi;
        y = std::atan2(m[1], m[0]);
        z = 0.0f;
    } else if (m[6] < -p) {
        x = -kHalfPi;
        y = std::atan2(-m[1], m[0]);
        z = 0.0f;
    } else if (d == 0.0f) {
        x = y = z = 0.0f;
    } else {
        x = std::asin(m[6] / d);
        y = std::atan2(-m[2], m[10]);
        z = std::atan2(-m[4], m[5]);
    }
    return KVector3(x * kDegreesPerRadian, y * kDegreesPerRadian, z * kDegreesPerRadian);
}

// ---- engine helpers

void MatrixMultiply(const KMatrix& a, const KMatrix& b, KMatrix& out) { multiply(a.m, b.m, out.m); }

KMatrix MatrixProduct(const KMatrix& a, const KMatrix& b) {
    KMatrix r;
    multiply(a.m, b.m, r.m);
    return r;
}

KMatrix MakeRotateXMatrix(float a) {
    KMatrix r;
    r.RotateXMatrix(a);
    return r;
}

KMatrix MakeRotateYMatrix(float a) {
    KMatrix r;
    r.RotateYMatrix(a);
    return r;
}

KMatrix MakeRotateZMatrix(float a) {
    KMatrix r;
    r.RotateZMatrix(a);
    return r;
}

KMatrix MakeRotateYXZMatrix(KVector3 angles) {
    KMatrix r;
    r.RotateYXZMatrix(angles.x, angles.y, angles.z);
    return r;
}

KMatrix MakeTranslateMatrix(float x, float y, float z) {
    KMatrix r;
    r.SetTrans(x, y, z);
    return r;
}

KMatrix MakeScaleMatrix(float s) {
    KMatrix r;
    r.ScaleMatrix(s);
    return r;
}

// ---- vectors transformed in place (members of the vector classes, defined
// with the matrix they read)

KVector3& KVector3::operator*=(const KMatrix& m) {
    TransformPointInto(m, *this, *this);
    return *this;
}

KVector4& KVector4::operator*=(const KMatrix& m) {
    TransformVector4(m, *this, *this);
    return *this;
}
