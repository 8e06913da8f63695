// The group "ParticleEngine": its two type names and its constants, and
// its families' natives, in registration order.
#include "particles/natives/particle_natives.h"

#include "host/native_table.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"

namespace {

using tark::IntValue;

const NativeRow kParticleGroupRows[] = {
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
};

// Every entry of the group, in registration order.
// clang-format off
constexpr const char* kParticleOrder[] = {
    "HPart3d", "HEffect3d", "EFFECT_CONSTANT", "EFFECT_ELECTRIC", "EFFECT_MAGNETIC",
    "EFFECT_HELICOID", "EFFECT_CHAOTIC0", "EFFECT_PLANCOLL", "EFFECT_CHAOTIC1", "VOLUME_CONE",
    "VOLUME_SPHERE", "VOLUME_PLAN", "VOLUME_LINE", "PCL_ENABLE", "PCL_RESTART", "PCL_DISABLE",
    "PCL_BILLBOARD", "PCL_RAINBOW", "PCL_JITTER", "PCL_INFINIT", "PCL_ADDITIVE", "make_rgba",
    "get_rgba", "M3createEmitter", "M3setEmitter", "M3getEmitter", "M3setEmitterState",
    "M3getEmitterState", "M3setEmitterTimestep", "M3getEmitterTimestep", "M3setParticleFather",
    "M3createParticle", "M3setParticle", "M3getParticle", "M3setParticleColors",
    "M3getParticleColors", "M3setParticleSizes", "M3getParticleSizes", "M3setParticleSpins",
    "M3getParticleSpins", "M3linkParticleList", "M3getLinkedParticleList", "M3createEffect",
    "M3setEffect", "M3getEffect", "M3linkEffectList", "M3getLinkedEffectList", "M3HPart3dName",
    "M3renameHPart3d", "M3delPart3d", "M3getHPart3d", "M3HEffect3dName", "M3renameHEffect3d",
    "M3delEffect3d", "M3getHEffect3d",
};
// clang-format on
static_assert(sizeof kParticleOrder / sizeof kParticleOrder[0] == 55);

}  // namespace

int RegisterParticleNatives(Machine* m, tark::HostServiceTable*) {
    const std::vector<NativeRow> rows = composeRows(
        kParticleOrder,
        {kParticleGroupRows, particleTypeNativeRows(), emitterNativeRows(), effectNativeRows()});
    return registerNativeGroup(m, "ParticleEngine", rows);
}
