/*
 * Quaternion arithmetic and the orientation blending built on it. Euler angles are not read from a
 * quaternion directly: it becomes a KMatrix first, and the matrix yields the degrees.
 * InterpolateAnglesYXZ runs the whole path, from degrees through radians, matrices and quaternions
 * to a slerp, then back through a matrix. SlerpQuat may return a non-unit result, which GetMatrix
 * absorbs by dividing by the squared norm.
 */
#include "math/kquat.h"

#include <cmath>

#include "math/kmatrix.h"

KQuat::KQuat() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}

KQuat::KQuat(float nx, float ny, float nz, float nw) : x(nx), y(ny), z(nz), w(nw) {}

void KQuat::SetCoord(float nx, float ny, float nz, float nw) {
    x = nx;
    y = ny;
    z = nz;
    w = nw;
}

KQuat& KQuat::operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
}

KQuat& KQuat::operator+=(const KQuat& q) {
    x += q.x;
    y += q.y;
    z += q.z;
    w += q.w;
    return *this;
}

KQuat& KQuat::operator-=(const KQuat& q) {
    x -= q.x;
    y -= q.y;
    z -= q.z;
    w -= q.w;
    return *this;
}

KMatrix KQuat::GetMatrix() const {
    KMatrix r;  // identity: also the answer for a quaternion with no usable norm
    // The factor cancels the length: (0, 0, 2, 2) gives n = 2/8 = 0.25, so m[0] = 0 and m[1] = 1,
    // a quarter turn about z. A zero quaternion makes n infinite.
    const float n = 2.0f / (x * x + y * y + z * z + w * w);
    if (!std::isfinite(n)) return r;
    float* m = r.m;
    m[0] = 1.0f - n * (y * y + z * z);
    m[1] = n * (x * y + w * z);
    m[2] = n * (x * z - w * y);
    m[4] = n * (x * y - w * z);
    m[5] = 1.0f - n * (x * x + z * z);
    m[6] = n * (y * z + w * x);
    m[8] = n * (x * z + w * y);
    m[9] = n * (y * z - w * x);
    m[10] = 1.0f - n * (x * x + y * y);
    return r;
}

KVector3 KQuat::GetAnglesYXZ() const { return GetMatrix().GetAnglesYXZ(); }

KVector3 KQuat::GetAnglesZXY() const { return GetMatrix().GetAnglesZXY(); }

KQuat SlerpQuat(KQuat q1, KQuat q2, float t) {
    float d = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    // q and -q are the same rotation, so flipping one endpoint changes only the route between
    // them.
    if (d < 0.0f) {  // take the shorter arc
        d = -d;
        q1.SetCoord(-q1.x, -q1.y, -q1.z, -q1.w);
    }
    float a, b;
    // A d that rounding pushes above 1 also takes the linear branch, so acos is not given an
    // argument beyond 1.
    if (1.0f - d > 0.001f) {
        const float omega = std::acos(d);
        const float r = 1.0f / std::sin(omega);
        a = std::sin((1.0f - t) * omega) * r;
        b = std::sin(t * omega) * r;
    } else {  // nearly the same orientation: sin ω would lose every digit
        a = 1.0f - t;
        b = t;
    }
    return KQuat(a * q1.x + b * q2.x, a * q1.y + b * q2.y, a * q1.z + b * q2.z,
                 a * q1.w + b * q2.w);
}

KVector3 InterpolateAnglesYXZ(KVector3 from, KVector3 to, float t) {
    constexpr float kRadiansPerDegree = 0.017453292f;
    const KMatrix m1 = MakeRotateYXZMatrix(KVector3(
        from.x * kRadiansPerDegree, from.y * kRadiansPerDegree, from.z * kRadiansPerDegree));
    const KMatrix m2 = MakeRotateYXZMatrix(
        KVector3(to.x * kRadiansPerDegree, to.y * kRadiansPerDegree, to.z * kRadiansPerDegree));
    const KQuat q = SlerpQuat(m1.GetQuat(), m2.GetQuat(), t);
    return q.GetMatrix().GetAnglesYXZ();
}
