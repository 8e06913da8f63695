// The group "ParticleEngine": its two type names and its constants, and
// its families' natives, in registration order.
#include "particles/natives/particle_natives.h"

#include "host/native_table.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"

namespace {

using tark::IntValue;

// These 21 rows, two type names and 19 constants, answer to the first 21 names of kParticleOrder;
// a new constant needs its name there too, and the asserted count of 55 raised. The PCL_ names
// fall into three sets that do not mix: PCL_ENABLE, PCL_RESTART and PCL_DISABLE are emitter states
// with their values 2, 4 and 0 written here, PCL_BILLBOARD, PCL_RAINBOW and PCL_JITTER are flags
// of a particle type, PCL_INFINIT and PCL_ADDITIVE flags of an emitter. The other values come from
// the engine's own constants, so a script's number and the engine's stay the same when one is
// changed there.
const NativeRow kParticleGroupRows[] = {
    typeName("HPart3d",
             "A handle of a session's particle type (M3createParticle, or a particle block of "
             "M3D text): the shape, life, rate and keys of one kind of particle."),
    typeName("HEffect3d",
             "A handle of a session's particle effect (M3createEffect, or an effect block): a "
             "force or motion rule for the particles of the emitters it is linked to."),
    constant("EFFECT_CONSTANT", IntValue(kEffectConstant), "I",
             "Effect type of M3createEffect: a constant acceleration A (per time unit), such "
             "as gravity."),
    constant("EFFECT_ELECTRIC", IntValue(kEffectElectric), "I",
             "Effect type: a charge at the point A from the emitter, of strength B's x times "
             "the type's polarity over its weight; positive pushes away. Weight 0: no effect."),
    constant("EFFECT_MAGNETIC", IntValue(kEffectMagnetic), "I",
             "Effect type: turns the particles' velocity about the axis A, by B's x over the "
             "weight each frame. Weight 0: no effect."),
    constant("EFFECT_HELICOID", IntValue(kEffectHelicoid), "I",
             "Effect type: a helix along the axis A from the emitter, of radii B's x and y and "
             "of period B's z in the particle's age."),
    constant("EFFECT_CHAOTIC0", IntValue(kEffectChaotic0), "I",
             "Effect type: each frame a random velocity kick between A and B."),
    constant("EFFECT_PLANCOLL", IntValue(kEffectPlanColl), "I",
             "Effect type: a bounce on the plane of normal A through the point B. C: the share "
             "of the speed along the plane kept and of the speed across it reflected (100.0 = "
             "all), and the bounce distance as its z, negative since z is reversed."),
    constant("EFFECT_CHAOTIC1", IntValue(kEffectChaotic1), "I",
             "Effect type: a velocity drift C that wanders at random between A and B."),
    constant("VOLUME_CONE", IntValue(kVolumeCone), "I",
             "Emission volume of M3createEmitter: from the emitter's place in directions on a "
             "cone about its y axis, of radii A's x and z at height A's y; speed A's y over "
             "the life."),
    constant("VOLUME_SPHERE", IntValue(kVolumeSphere), "I",
             "Emission volume (the default): from the emitter's place in every direction, at "
             "the speed that covers A's x in the particle's life."),
    constant("VOLUME_PLAN", IntValue(kVolumePlan), "I",
             "Emission volume: at rest, anywhere on the emitter's x-z plane within A's x and "
             "z either way."),
    constant("VOLUME_LINE", IntValue(kVolumeLine), "I",
             "Emission volume: at rest, anywhere on the emitter's x axis within A's x either "
             "way."),
    constant("PCL_ENABLE", IntValue(2), "I",
             "State of M3setEmitterState: emit, the clock going on from where it is (past the "
             "duration the next frame stops it again)."),
    constant("PCL_RESTART", IntValue(4), "I",
             "State of M3setEmitterState: start the emission clock again at 0 and emit; the "
             "live particles stay."),
    constant("PCL_DISABLE", IntValue(0), "I",
             "State of M3setEmitterState: stop emitting and set the clock back to 0; the live "
             "particles live on."),
    constant("PCL_BILLBOARD", IntValue(kPclBillboard), "I",
             "Particle type flag of M3createParticle: the shape faces the camera, its spin "
             "turning it about the view axis."),
    constant("PCL_RAINBOW", IntValue(kPclRainbow), "I",
             "Particle type flag: each particle takes one colour key at random and keeps it "
             "for its life."),
    constant("PCL_JITTER", IntValue(kPclJitter), "I",
             "Particle type flag: each particle starts at random angles, turned by its spin "
             "about all three axes (unless PCL_BILLBOARD is set too)."),
    constant("PCL_INFINIT", IntValue(kPclInfinit), "I",
             "Emitter flag of M3createEmitter: emit without end, whatever the duration."),
    constant("PCL_ADDITIVE", IntValue(kPclAdditive), "I",
             "Emitter flag: the shape's blended faces are drawn adding their light."),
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

// Joins the constants and the three families into one list and registers it as a single group, so
// a script sees one "ParticleEngine" however the natives are spread over the families. The host's
// service table is left unnamed because nothing here reads it. The result is that of
// registerNativeGroup, passed on unchanged for the caller to judge.
int RegisterParticleNatives(Machine* m, tark::HostServiceTable*) {
    // The order list is needed because the families interleave: make_rgba and get_rgba stand
    // before M3createEmitter, while M3createParticle, of the same family as those two, stands
    // after the emitter natives. Joining the families end to end would give another order. The
    // particle-type family brings 17 rows, among them M3HEffect3dName and M3renameHEffect3d, so
    // with the 21 above the emitter and effect families have 17 names left to fill. The
    // static_assert counts the names in the list only, not the rows handed in here, so a native
    // added to a family must be entered in both places under the same spelling.
    const std::vector<NativeRow> rows = composeRows(
        kParticleOrder,
        {kParticleGroupRows, particleTypeNativeRows(), emitterNativeRows(), effectNativeRows()});
    // The group name is the one scripts and the header know. The vector itself ends with this
    // function, while the names and texts in kParticleGroupRows are string literals and last as
    // long as the program.
    return registerNativeGroup(m, "ParticleEngine", rows);
}
