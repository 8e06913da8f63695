#include "m3d/m3d_blocks.h"

#include <cstring>

namespace {

template <class Routine>
struct Keyword {
    const char* word;
    Routine routine;
};

const Keyword<M3dBlockRoutine> kResources[] = {
    {"material", M3DloadMat},
    {"topo", M3DloadTopo},
    {"particle", M3DloadParticle},
    {"effect", M3DloadEffect},
};

const Keyword<M3dNodeRoutine> kNodes[] = {
    {"mesh", M3DloadMesh},
    {"camera", M3DloadCam},
    {"shell", M3DloadShell},
    {"coll", M3DloadColl},
    {"anim", M3DloadAnim},
    {"light", M3DloadLight},
    {"colorlight", M3DloadColorLight},
    {"emitter", M3DloadEmitter},
};

template <class Routine, std::size_t N>
Routine find(const Keyword<Routine> (&table)[N], const char* keyword) {
    for (const Keyword<Routine>& k : table) {
        if (std::strcmp(k.word, keyword) == 0) return k.routine;
    }
    return nullptr;
}

}  // namespace

M3dBlockRoutine M3DresourceRoutine(const char* keyword) { return find(kResources, keyword); }
M3dNodeRoutine M3DnodeRoutine(const char* keyword) { return find(kNodes, keyword); }

bool M3DopensUnnamed(const M3dLineReader* r, bool topLevel) {
    if (r->count != 2 || !r->Is(2, "{")) return false;
    const char* keyword = r->Token(1);
    return M3DnodeRoutine(keyword) || (topLevel && M3DresourceRoutine(keyword));
}
