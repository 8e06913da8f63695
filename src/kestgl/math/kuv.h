// Texture-coordinate value type, exported to other modules.
#pragma once

#include "math/export.h"
#include "math/kvector.h"

// Two floats without padding, so neighbours in an array lie 8 bytes apart; the assertion below
// pins this layout, and a virtual or another field would break it.
class KESTGL_EXPORT KUV {
public:
    float u, v;

    KUV();
    KUV(float nu, float nv);
    KUV(const KUV&) = default;
    KUV& operator=(const KUV&) = default;
    KUV& operator=(const KVector3& s);  // u, v = x, y
    KUV& operator=(const KVector4& s);

    KUV& operator*=(float s);
    KUV& operator+=(const KUV& o);
    KUV& operator-=(const KUV& o);
    void SetCoord(float nu, float nv);
    void SetNull();
};

static_assert(sizeof(KUV) == 8 && offsetof(KUV, u) == 0 && offsetof(KUV, v) == 4);
