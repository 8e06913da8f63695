#include "m3d/m3d_blocks.h"

#include <cstring>

namespace {

struct Keyword {
    const char* word;
    M3dBlockRoutine routine;  // null: not read yet, the block is skipped
};

// Tested in this order.
const Keyword kTopLevel[] = {
    {"material", nullptr}, {"mesh", nullptr},     {"topo", nullptr},       {"camera", nullptr},
    {"shell", nullptr},    {"coll", nullptr},     {"anim", nullptr},       {"light", nullptr},
    {"colorlight", nullptr}, {"emitter", nullptr}, {"particle", nullptr}, {"effect", nullptr},
};

}  // namespace

M3dBlockRoutine m3dTopLevelRoutine(const char* keyword) {
    for (const Keyword& k : kTopLevel) {
        if (std::strcmp(k.word, keyword) == 0) return k.routine;
    }
    return nullptr;
}
