#include "m3d/m3d_blocks.h"

#include <cstring>

#include "particles/particle_effect.h"
#include "particles/particle_session.h"
#include "particles/particle_type.h"
#include "scene/name_lookup.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace {

struct Keyword {
    const char* word;
    M3dBlock block;
};

// Node blocks first: most openings are of nodes.
const Keyword kKeywords[] = {
    {"mesh", M3dBlock::Mesh},
    {"camera", M3dBlock::Camera},
    {"shell", M3dBlock::Shell},
    {"coll", M3dBlock::Coll},
    {"anim", M3dBlock::Anim},
    {"light", M3dBlock::Light},
    {"colorlight", M3dBlock::ColorLight},
    {"emitter", M3dBlock::Emitter},
    {"material", M3dBlock::Material},
    {"topo", M3dBlock::Topo},
    {"particle", M3dBlock::Particle},
    {"effect", M3dBlock::Effect},
};

}  // namespace

// The compare is exact and case-sensitive: "mesh" gives Mesh, "Mesh" gives None.
M3dBlock M3DblockOf(const char* keyword) {
    for (const Keyword& k : kKeywords) {
        if (std::strcmp(k.word, keyword) == 0) return k.block;
    }
    return M3dBlock::None;
}

bool M3DopensUnnamed(const M3dLineReader* r, bool topLevel) {
    // "mesh {" has two tokens and passes; "mesh door {" has three, so it is an opening with a
    // name.
    if (r->count != 2 || !r->Is(2, "{")) return false;
    const M3dBlock b = M3DblockOf(r->Token(1));
    return M3DisNodeBlock(b) || (topLevel && b != M3dBlock::None);
}

namespace {

template <class T>
T* madeByLoad(const M3dLoad& load, NameIndex<T>& named, const char* name) {
    if (!M3DisStandIn(name)) return nullptr;
    T* newest = named.Newest(name);
    // Looking at the newest is enough: when its serial id is below firstSerial, it was there
    // before the load began.
    return newest && newest->serialId >= load.firstSerial ? newest : nullptr;
}

}  // namespace

Topology* M3DtopologyNamed(M3dLoad& load, const char* name) {
    Topology* t = madeByLoad(load, load.session->topologyNames, name);
    return t ? t : FirstTopologyNamed(load.session, name);
}

ParticleType* M3DparticleTypeNamed(M3dLoad& load, const char* name) {
    ParticleType* t = madeByLoad(load, load.session->particleTypeNames, name);
    return t ? t : FirstParticleTypeNamed(*load.session, name);
}

ParticleEffect* M3DeffectNamed(M3dLoad& load, const char* name) {
    ParticleEffect* e = madeByLoad(load, load.session->effectNames, name);
    return e ? e : FirstEffectNamed(*load.session, name);
}
