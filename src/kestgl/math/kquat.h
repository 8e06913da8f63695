// Quaternion value type (exported) and the engine's rotation interpolation.
#pragma once

#include "math/export.h"
#include "math/kvector.h"

class KMatrix;

// Vector part x, y, z and scalar part w; each component sits in its own
// 16-byte slot. Not kept normalised: GetMatrix divides by the squared norm.
class KESTGL_EXPORT KQuat {
public:
    alignas(16) float x;
    alignas(16) float y;
    alignas(16) float z;
    alignas(16) float w;

    KQuat();  // all four 0
    KQuat(float nx, float ny, float nz, float nw);
    KQuat(const KQuat&) = default;
    KQuat& operator=(const KQuat&) = default;

    void SetCoord(float nx, float ny, float nz, float nw);
    KQuat& operator*=(float s);
    KQuat& operator+=(const KQuat& q);
    KQuat& operator-=(const KQuat& q);

    KMatrix GetMatrix() const;      // rotation matrix; the zero quaternion gives the identity
    KVector3 GetAnglesYXZ() const;  // degrees
    KVector3 GetAnglesZXY() const;  // degrees
};

static_assert(sizeof(KQuat) == 64 && alignof(KQuat) == 16);
static_assert(offsetof(KQuat, x) == 0 && offsetof(KQuat, y) == 16 && offsetof(KQuat, z) == 32 &&
              offsetof(KQuat, w) == 48);

// Shortest-path spherical interpolation; t is not clamped, the result is
// not normalised.
KQuat SlerpQuat(KQuat q1, KQuat q2, float t);

// Orientation between two YXZ angle triples (degrees), as canonical angles.
KVector3 InterpolateAnglesYXZ(KVector3 from, KVector3 to, float t);

// Callers of GetMatrix need the whole matrix type.
#include "math/kmatrix.h"
