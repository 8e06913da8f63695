/*
 * The constructor tags the object as an effect, then hands over to Set, which replaces rule and
 * vectors together.
 */
#include "particles/particle_effect.h"

#include "scene/object_type.h"

ParticleEffect::ParticleEffect(int type, const KVector3& a, const KVector3& b, const KVector3& c) {
    this->type = kObjEffect;
    Set(type, a, b, c);
}

void ParticleEffect::Set(int type, const KVector3& a, const KVector3& b, const KVector3& c) {
    effectType = type;
    vectorA = a;
    vectorB = b;
    vectorC = c;
}
