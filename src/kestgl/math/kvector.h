// Vector value types of the engine, also exported to other modules of the
// machine. Plain values: no virtuals, no heap.
#pragma once

#include <cstddef>

#include "math/export.h"

class KMatrix;
class KVector4;

// A point, direction or angle triple. 16 bytes so that arrays of them stay
// aligned for four-wide loads; the fourth word carries nothing.
class alignas(16) KESTGL_EXPORT KVector3 {
public:
    float x, y, z;
    float pad;  // never read

    KVector3();
    KVector3(float nx, float ny, float nz);
    KVector3(const KVector3&) = default;
    KVector3& operator=(const KVector3&) = default;
    KVector3& operator=(const KVector4& v);  // w is dropped

    KVector3& operator*=(const KMatrix& m);  // point transform, no division by w
    KVector3& operator*=(float s);
    KVector3& operator+=(const KVector3& v);
    KVector3& operator-=(const KVector3& v);

    float Length() const;
    float SqLength() const;
    KVector3& Normalize();  // a near-zero vector stays as it is
    void SetCoord(float nx, float ny, float nz);
    void SetNull();
};

// A homogeneous vector or an RGBA colour; components 0..3 are x, y, z, w.
class KESTGL_EXPORT KVector4 {
public:
    float x, y, z, w;

    KVector4();
    KVector4(float nx, float ny, float nz, float nw);
    KVector4(const KVector4&) = default;
    KVector4& operator=(const KVector4&) = default;
    KVector4& operator=(const KVector3& v);  // w = 0

    // The index is taken modulo 4, so a stray index never leaves the vector.
    float& operator[](int i);
    const float& operator[](int i) const;
    float& operator()(int i);

    KVector4& operator*=(const KMatrix& m);  // M·v, all four read first
    KVector4& operator*=(float s);
    KVector4& operator+=(const KVector4& v);
    KVector4& operator-=(const KVector4& v);

    float Length() const;
    float SqLength() const;
    KVector4& Normalize();
    void SetCoord(float nx, float ny, float nz, float nw);
    void SetNull();
};

static_assert(sizeof(KVector3) == 16 && alignof(KVector3) == 16);
static_assert(offsetof(KVector3, x) == 0 && offsetof(KVector3, y) == 4 &&
              offsetof(KVector3, z) == 8);
static_assert(sizeof(KVector4) == 16);
static_assert(offsetof(KVector4, x) == 0 && offsetof(KVector4, y) == 4 &&
              offsetof(KVector4, z) == 8 && offsetof(KVector4, w) == 12);

// Engine helpers; small enough to stay inline in the inner loops.
inline KVector3 ScaleVector3(float s, const KVector3& v) {
    return KVector3(s * v.x, s * v.y, s * v.z);
}
inline float DotVector3(const KVector3& a, const KVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KVector3 AddVector3(const KVector3& a, const KVector3& b) {
    return KVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline KVector3 SubVector3(const KVector3& a, const KVector3& b) {
    return KVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline KVector3 CrossVector3(const KVector3& a, const KVector3& b) {
    return KVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
