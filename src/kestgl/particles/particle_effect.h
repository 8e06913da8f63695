// A force or motion rule applied to the particles of the emitters it is
// linked to. A session resource (type 16, script type HEffect3d).
#pragma once

#include "math/kvector.h"
#include "scene/named_object.h"

// ParticleEffect::effectType; the same values are the EFFECT_ constants.
enum EffectType : int {
    EFFECT_CONSTANT = 1,  // constant acceleration A
    EFFECT_ELECTRIC = 2,  // charge B.x at the point A (relative to the emitter)
    EFFECT_MAGNETIC = 3,  // velocity turned about A, by B.x
    EFFECT_HELICOID = 4,  // ellipse of radii B.x, B.y across A, period B.z
    EFFECT_CHAOTIC0 = 5,  // random kick between A and B
    EFFECT_PLANCOLL = 6,  // bounce on the plane of normal A through B, C the factors
    EFFECT_CHAOTIC1 = 7,  // velocity C walking randomly between A and B
};
inline bool IsEffectType(long long t) { return t >= EFFECT_CONSTANT && t <= EFFECT_CHAOTIC1; }

class ParticleEffect : public NamedObject {
public:
    ParticleEffect(int type, const KVector3& a, const KVector3& b, const KVector3& c);

    void Set(int type, const KVector3& a, const KVector3& b, const KVector3& c);

    int effectType = 0;
    KVector3 vectorA;
    KVector3 vectorB;
    KVector3 vectorC;
};
