#include "m3d/m3d_blocks.h"

#include <cstring>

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

M3dBlock M3DblockOf(const char* keyword) {
    for (const Keyword& k : kKeywords) {
        if (std::strcmp(k.word, keyword) == 0) return k.block;
    }
    return M3dBlock::None;
}

bool M3DopensUnnamed(const M3dLineReader* r, bool topLevel) {
    if (r->count != 2 || !r->Is(2, "{")) return false;
    const M3dBlock b = M3DblockOf(r->Token(1));
    return M3DisNodeBlock(b) || (topLevel && b != M3dBlock::None);
}
