// A force or motion rule applied to the particles of the emitters it is
// linked to. A session resource (type 16, script type HEffect3d).
#pragma once

#include "math/kvector.h"
#include "scene/named_object.h"

// ParticleEffect::effectType; the same values are the EFFECT_ constants.
enum EffectType : int {
    kEffectConstant = 1,  // constant acceleration A
    kEffectElectric = 2,  // charge B.x at the point A (relative to the emitter)
    kEffectMagnetic = 3,  // velocity turned about A, by B.x
    kEffectHelicoid = 4,  // ellipse of radii B.x, B.y across A, period B.z
    kEffectChaotic0 = 5,  // random kick between A and B
    kEffectPlanColl = 6,  // bounce on the plane of normal A through B, C the factors
    kEffectChaotic1 = 7,  // velocity C walking randomly between A and B
};
inline bool IsEffectType(long long t) { return t >= kEffectConstant && t <= kEffectChaotic1; }

class ParticleEffect : public NamedObject {
public:
    ParticleEffect(int type, const KVector3& a, const KVector3& b, const KVector3& c);

    void Set(int type, const KVector3& a, const KVector3& b, const KVector3& c);

    int effectType = 0;
    KVector3 vectorA;
    KVector3 vectorB;
    KVector3 vectorC;
};
