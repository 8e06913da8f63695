/*
 * Member arithmetic for the three- and four-component vectors. The compound operators and
 * Normalize change the object in place and return it, so calls chain. Length and Normalize both
 * build on SqLength, which alone avoids the square root and is enough for comparing lengths. The
 * fourth word of a KVector3 takes no part in any of this, while w of a KVector4 counts like the
 * other components.
 */
#include "math/kvector.h"

#include <cmath>

// ---- KVector3

KVector3::KVector3() : x(0.0f), y(0.0f), z(0.0f), pad(0.0f) {}

KVector3::KVector3(float nx, float ny, float nz) : x(nx), y(ny), z(nz), pad(0.0f) {}

// Writes three words only; pad keeps what it held.
KVector3& KVector3::operator=(const KVector4& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
}

KVector3& KVector3::operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

KVector3& KVector3::operator+=(const KVector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

KVector3& KVector3::operator-=(const KVector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

float KVector3::SqLength() const { return x * x + y * y + z * z; }

float KVector3::Length() const { return std::sqrt(SqLength()); }

KVector3& KVector3::Normalize() {
    float len = Length();
    // With len replaced by 1 the scaling below changes nothing, so a zero vector stays zero
    // instead of dividing by zero. Otherwise (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    if (len > -1e-6 && len < 1e-6) len = 1.0f;  // too short to have a direction
    const float inv = 1.0f / len;
    x *= inv;
    y *= inv;
    z *= inv;
    return *this;
}

void KVector3::SetCoord(float nx, float ny, float nz) {
    x = nx;
    y = ny;
    z = nz;
}

void KVector3::SetNull() { x = y = z = 0.0f; }

// ---- KVector4

KVector4::KVector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}

KVector4::KVector4(float nx, float ny, float nz, float nw) : x(nx), y(ny), z(nz), w(nw) {}

KVector4& KVector4::operator=(const KVector3& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    w = 0.0f;
    return *this;
}

// The mask also folds negative indices: 5 gives y and -1 gives w.
float& KVector4::operator[](int i) {
    switch (i & 3) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: return w;
    }
}

const float& KVector4::operator[](int i) const {
    switch (i & 3) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: return w;
    }
}

float& KVector4::operator()(int i) { return (*this)[i]; }

KVector4& KVector4::operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
}

KVector4& KVector4::operator+=(const KVector4& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    w += v.w;
    return *this;
}

KVector4& KVector4::operator-=(const KVector4& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    w -= v.w;
    return *this;
}

float KVector4::SqLength() const { return x * x + y * y + z * z + w * w; }

float KVector4::Length() const { return std::sqrt(SqLength()); }

KVector4& KVector4::Normalize() {
    float len = Length();
    // w is part of the length here: (0, 0, 3, 4) becomes (0, 0, 0.6, 0.8), which is not a division
    // by w.
    if (len > -1e-6 && len < 1e-6) len = 1.0f;
    const float inv = 1.0f / len;
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
    return *this;
}

void KVector4::SetCoord(float nx, float ny, float nz, float nw) {
    x = nx;
    y = ny;
    z = nz;
    w = nw;
}

void KVector4::SetNull() { x = y = z = w = 0.0f; }
