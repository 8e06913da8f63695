#include "m3d/m3d_blocks.h"

#include <cstring>

namespace {

struct Keyword {
    const char* word;
    M3dBlockRoutine routine;  // null: not read here, the block is skipped
};

// Tested in this order.
const Keyword kTopLevel[] = {
    {"material", M3DloadMat},    {"mesh", M3DloadMesh},         {"topo", M3DloadTopo},
    {"camera", M3DloadCam},      {"shell", M3DloadShell},       {"coll", M3DloadColl},
    {"anim", M3DloadAnim},       {"light", M3DloadLight},       {"colorlight", M3DloadColorLight},
    {"emitter", M3DloadEmitter}, {"particle", M3DloadParticle}, {"effect", M3DloadEffect},
};

const Keyword kChildren[] = {
    {"mesh", M3DloadMesh},
    {"camera", M3DloadCam},
    {"shell", M3DloadShell},
    {"coll", M3DloadColl},
    {"anim", M3DloadAnim},
    {"light", M3DloadLight},
    {"colorlight", M3DloadColorLight},
    {"emitter", M3DloadEmitter},
};

template <std::size_t N>
M3dBlockRoutine find(const Keyword (&table)[N], const char* keyword) {
    for (const Keyword& k : table) {
        if (std::strcmp(k.word, keyword) == 0) return k.routine;
    }
    return nullptr;
}

}  // namespace

M3dBlockRoutine M3DtopLevelRoutine(const char* keyword) { return find(kTopLevel, keyword); }
M3dBlockRoutine M3DchildRoutine(const char* keyword) { return find(kChildren, keyword); }
