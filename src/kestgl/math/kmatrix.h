// The engine's 4x4 matrix, exported to other modules of the machine.
// Column-major like OpenGL (row r, column c at m[4c + r]), column vectors:
// in A·B the matrix B acts first. Angles in are radians, angles out degrees.
#pragma once

#include "math/export.h"
#include "math/kquat.h"
#include "math/kvector.h"

class alignas(16) KESTGL_EXPORT KMatrix {
public:
    float m[16];

    KMatrix();  // identity
    KMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
            float m8, float m9, float m10, float m11, float m12, float m13, float m14,
            float m15);  // storage order, first column first
    KMatrix(const KMatrix&) = default;
    KMatrix& operator=(const KMatrix&) = default;

    // (row, column); indices are taken modulo 4 so a stray one stays inside.
    float& operator()(int row, int column);
    float operator()(int row, int column) const;

    KMatrix& operator*=(const KMatrix& b);  // this = this · b; b may be this
    KMatrix& operator*=(float s);
    KMatrix& operator+=(const KMatrix& b);
    KMatrix& operator-=(const KMatrix& b);

    void Transpose();
    void IdentityMatrix();
    void ZeroMatrix();
    void TranslateMatrix(float x, float y, float z);  // identity plus translation
    void SetTrans(float x, float y, float z);         // m12..m14 only
    void ScaleMatrix(float x, float y, float z);
    void ScaleMatrix(float s);

    // glRotate-form rotations about one axis; the whole matrix is set.
    void RotateXMatrix(float a);
    void RotateYXZMatrix(float x, float y, float z);  // RotY(y)·RotX(x)·RotZ(z)
    void RotateYXZMatrix(KVector3 angles);
    void RotateYMatrix(float a);
    void RotateZMatrix(float a);

    // gluPerspective with the full vertical field of view in radians.
    void PerpectiveMatrix(float fovy, float aspect, float zNear, float zFar);
    // Note: the translation terms are (r+l)/(r-l), (t+b)/(t-b), (f+n)/(f-n),
    // not negated as in glOrtho.
    void OrthoMatrix(float l, float r, float b, float t, float n, float f);

    float Determinant() const;
    // Inverts in place and returns the determinant. A singular matrix (no
    // finite reciprocal of the determinant) is left unchanged.
    float Inverse();

    KQuat GetQuat() const;          // of the upper 3x3, taken as a pure rotation
    KVector3 GetAnglesYXZ() const;  // degrees, rotation = RotY(y)·RotX(x)·RotZ(z)
    KVector3 GetAnglesZXY() const;  // degrees, rotation = RotZ(z)·RotX(x)·RotY(y)
};

static_assert(sizeof(KMatrix) == 64 && alignof(KMatrix) == 16);
static_assert(offsetof(KMatrix, m) == 0);

// Engine helpers.
void MatrixMultiply(const KMatrix& a, const KMatrix& b, KMatrix& out);  // out may alias a or b
KMatrix MatrixProduct(const KMatrix& a, const KMatrix& b);
KMatrix MakeRotateXMatrix(float a);
KMatrix MakeRotateYMatrix(float a);
KMatrix MakeRotateZMatrix(float a);
KMatrix MakeRotateYXZMatrix(KVector3 angles);
KMatrix MakeTranslateMatrix(float x, float y, float z);
KMatrix MakeScaleMatrix(float s);

// M·(v, 1), x, y, z only.
inline KVector3 TransformPoint(const KMatrix& mat, const KVector3& v) {
    const float* m = mat.m;
    return KVector3(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12],
                    m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                    m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
}

// M·(v, 0): the rotation and scale part only, as for normals.
inline KVector3 RotateVector(const KMatrix& mat, const KVector3& v) {
    const float* m = mat.m;
    return KVector3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                    m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

// out = M·(v, 1); out may be v; out's fourth word is left alone.
inline void TransformPointInto(const KMatrix& mat, const KVector3& v, KVector3& out) {
    const float* m = mat.m;
    const float x = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
    const float y = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
    const float z = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
    out.x = x;
    out.y = y;
    out.z = z;
}

// out = M·v over four components; out may be v.
inline void TransformVector4(const KMatrix& mat, const KVector4& v, KVector4& out) {
    const float* m = mat.m;
    const float x = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w;
    const float y = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w;
    const float z = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w;
    const float w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w;
    out.x = x;
    out.y = y;
    out.z = z;
    out.w = w;
}
