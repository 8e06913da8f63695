// Single-precision 3-vectors and 3x3 matrices of the exact collision code.
// Matrices are stored by rows (row r, column c at 3r + c); a box's axes are
// the columns of its rotation. Every operation sums its terms in index
// order, so a result is the same wherever it is computed.
#pragma once

#include <cmath>

struct ExactVector {
    float v[3];

    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
};

struct ExactMatrix {
    float m[9];

    float& operator()(int r, int c) { return m[3 * r + c]; }
    float operator()(int r, int c) const { return m[3 * r + c]; }
};

inline ExactVector MakeVector(float x, float y, float z) { return ExactVector{{x, y, z}}; }

inline ExactMatrix IdentityMatrix3() {
    return ExactMatrix{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}

inline ExactVector Add(const ExactVector& a, const ExactVector& b) {
    return ExactVector{{a[0] + b[0], a[1] + b[1], a[2] + b[2]}};
}

inline ExactVector Sub(const ExactVector& a, const ExactVector& b) {
    return ExactVector{{a[0] - b[0], a[1] - b[1], a[2] - b[2]}};
}

inline ExactVector Scale(float s, const ExactVector& a) {
    return ExactVector{{s * a[0], s * a[1], s * a[2]}};
}

inline float Dot(const ExactVector& a, const ExactVector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline ExactVector Cross(const ExactVector& a, const ExactVector& b) {
    return ExactVector{
        {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}

// M · x
inline ExactVector Transform(const ExactMatrix& m, const ExactVector& x) {
    return ExactVector{{m.m[0] * x[0] + m.m[1] * x[1] + m.m[2] * x[2],
                        m.m[3] * x[0] + m.m[4] * x[1] + m.m[5] * x[2],
                        m.m[6] * x[0] + m.m[7] * x[1] + m.m[8] * x[2]}};
}

// Mᵀ · x
inline ExactVector TransformTransposed(const ExactMatrix& m, const ExactVector& x) {
    return ExactVector{{m.m[0] * x[0] + m.m[3] * x[1] + m.m[6] * x[2],
                        m.m[1] * x[0] + m.m[4] * x[1] + m.m[7] * x[2],
                        m.m[2] * x[0] + m.m[5] * x[1] + m.m[8] * x[2]}};
}

// A · B
inline ExactMatrix Multiply(const ExactMatrix& a, const ExactMatrix& b) {
    ExactMatrix r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    return r;
}

// Aᵀ · B
inline ExactMatrix MultiplyTransposed(const ExactMatrix& a, const ExactMatrix& b) {
    ExactMatrix r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r(i, j) = a(0, i) * b(0, j) + a(1, i) * b(1, j) + a(2, i) * b(2, j);
    return r;
}

inline ExactVector Column(const ExactMatrix& m, int c) {
    return ExactVector{{m(0, c), m(1, c), m(2, c)}};
}

inline void SetColumn(ExactMatrix& m, int c, const ExactVector& v) {
    m(0, c) = v[0];
    m(1, c) = v[1];
    m(2, c) = v[2];
}
