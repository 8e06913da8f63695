/*
 * Componentwise arithmetic on a pair of texture coordinates; assigning from a vector keeps x and y
 * and drops the rest, and the operators return the object so that they chain.
 */
#include "math/kuv.h"

KUV::KUV() : u(0.0f), v(0.0f) {}

KUV::KUV(float nu, float nv) : u(nu), v(nv) {}

KUV& KUV::operator=(const KVector3& s) {
    u = s.x;
    v = s.y;
    return *this;
}

KUV& KUV::operator=(const KVector4& s) {
    u = s.x;
    v = s.y;
    return *this;
}

KUV& KUV::operator*=(float s) {
    u *= s;
    v *= s;
    return *this;
}

KUV& KUV::operator+=(const KUV& o) {
    u += o.u;
    v += o.v;
    return *this;
}

KUV& KUV::operator-=(const KUV& o) {
    u -= o.u;
    v -= o.v;
    return *this;
}

void KUV::SetCoord(float nu, float nv) {
    u = nu;
    v = nv;
}

void KUV::SetNull() { u = v = 0.0f; }
