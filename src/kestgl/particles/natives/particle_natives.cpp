// The group "ParticleEngine": its two type names, its constants and its
// natives, in registration order.
#include "particles/natives/particle_natives.h"

#include "host/native_table.h"
#include "particles/natives/effect_natives.h"
#include "particles/natives/emitter_natives.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "particles/natives/particle_type_natives.h"

namespace {

using tark::IntValue;

// Four texts hold a TAB before the result type, as scripts know them.
const NativeRow kParticleRows[] = {
    typeName("HPart3d"),
    typeName("HEffect3d"),
    constant("EFFECT_CONSTANT", IntValue(kEffectConstant), "I"),
    constant("EFFECT_ELECTRIC", IntValue(kEffectElectric), "I"),
    constant("EFFECT_MAGNETIC", IntValue(kEffectMagnetic), "I"),
    constant("EFFECT_HELICOID", IntValue(kEffectHelicoid), "I"),
    constant("EFFECT_CHAOTIC0", IntValue(kEffectChaotic0), "I"),
    constant("EFFECT_PLANCOLL", IntValue(kEffectPlanColl), "I"),
    constant("EFFECT_CHAOTIC1", IntValue(kEffectChaotic1), "I"),
    constant("VOLUME_CONE", IntValue(kVolumeCone), "I"),
    constant("VOLUME_SPHERE", IntValue(kVolumeSphere), "I"),
    constant("VOLUME_PLAN", IntValue(kVolumePlan), "I"),
    constant("VOLUME_LINE", IntValue(kVolumeLine), "I"),
    constant("PCL_ENABLE", IntValue(2), "I"),
    constant("PCL_RESTART", IntValue(4), "I"),
    constant("PCL_DISABLE", IntValue(0), "I"),
    constant("PCL_BILLBOARD", IntValue(kPclBillboard), "I"),
    constant("PCL_RAINBOW", IntValue(kPclRainbow), "I"),
    constant("PCL_JITTER", IntValue(kPclJitter), "I"),
    constant("PCL_INFINIT", IntValue(kPclInfinit), "I"),
    constant("PCL_ADDITIVE", IntValue(kPclAdditive), "I"),
    native("make_rgba", make_rgba, 4, "fun [I I I I] I"),
    native("get_rgba", get_rgba, 1, "fun [I] [I I I I]"),
    native("M3createEmitter", M3createEmitter, 4, "fun [S3d I F [I [F F F] [F F F]]] H3d"),
    native("M3setEmitter", M3setEmitter, 5, "fun [S3d H3d I F [I [F F F] [F F F]]] I"),
    native("M3getEmitter", M3getEmitter, 2, "fun [S3d H3d] [I F [I [F F F] [F F F]]]"),
    native("M3setEmitterState", M3setEmitterState, 3, "fun [S3d H3d I] I"),
    native("M3getEmitterState", M3getEmitterState, 2, "fun [S3d H3d] I"),
    native("M3setEmitterTimestep", M3setEmitterTimestep, 3, "fun [S3d H3d F] F"),
    native("M3getEmitterTimestep", M3getEmitterTimestep, 2, "fun [S3d H3d] F"),
    native("M3setParticleFather", M3setParticleFather, 3, "fun [S3d H3d H3d] I"),
    native("M3createParticle", M3createParticle, 9, "fun [S3d H3d I F F F F F F] HPart3d"),
    native("M3setParticle", M3setParticle, 10, "fun [S3d HPart3d H3d I F F F F F F] I"),
    native("M3getParticle", M3getParticle, 2, "fun [S3d HPart3d] [H3d I F F F F F F] I"),
    native("M3setParticleColors", M3setParticleColors, 3, "fun [S3d HPart3d [[I F] r1]] I"),
    native("M3getParticleColors", M3getParticleColors, 2, "fun [S3d HPart3d]\t[[I F] r1]"),
    native("M3setParticleSizes", M3setParticleSizes, 3, "fun [S3d HPart3d [[F F] r1]] I"),
    native("M3getParticleSizes", M3getParticleSizes, 2, "fun [S3d HPart3d]\t[[F F] r1]"),
    native("M3setParticleSpins", M3setParticleSpins, 3, "fun [S3d HPart3d [[F F] r1]] I"),
    native("M3getParticleSpins", M3getParticleSpins, 2, "fun [S3d HPart3d]\t[[F F] r1]"),
    native("M3linkParticleList", M3linkParticleList, 3, "fun [S3d H3d [HPart3d r1]] I"),
    native("M3getLinkedParticleList", M3getLinkedParticleList, 2, "fun [S3d H3d] [HPart3d r1]"),
    native("M3createEffect", M3createEffect, 5, "fun [S3d I [F F F] [F F F] [F F F]] HEffect3d"),
    native("M3setEffect", M3setEffect, 6, "fun [S3d HEffect3d I [F F F] [F F F] [F F F]]\tI"),
    native("M3getEffect", M3getEffect, 2, "fun [S3d HEffect3d] [I [F F F] [F F F] [F F F]]"),
    native("M3linkEffectList", M3linkEffectList, 3, "fun [S3d H3d [HEffect3d r1]] I"),
    native("M3getLinkedEffectList", M3getLinkedEffectList, 2, "fun [S3d H3d] [HEffect3d r1]"),
    native("M3HPart3dName", M3HPart3dName, 2, "fun [S3d HPart3d] S"),
    native("M3renameHPart3d", M3renameHPart3d, 3, "fun [S3d HPart3d S] I"),
    native("M3delPart3d", M3delPart3d, 2, "fun [S3d HPart3d] I"),
    native("M3getHPart3d", M3getHPart3d, 2, "fun [S3d S] HPart3d"),
    native("M3HEffect3dName", M3HPart3dName, 2, "fun [S3d HEffect3d] S"),
    native("M3renameHEffect3d", M3renameHPart3d, 3, "fun [S3d HEffect3d S] I"),
    native("M3delEffect3d", M3delEffect3d, 2, "fun [S3d HEffect3d] I"),
    native("M3getHEffect3d", M3getHEffect3d, 2, "fun [S3d S] HEffect3d"),
};

static_assert(sizeof(kParticleRows) / sizeof(kParticleRows[0]) == 55);

}  // namespace

int RegisterParticleNatives(Machine* m, tark::HostServiceTable*) {
    return registerNativeGroup(m, "ParticleEngine", kParticleRows);
}
