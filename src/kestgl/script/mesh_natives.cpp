/*
 * Gives scripts three integer flags on separate bits; all of them together make 7.
 */
#include "script/mesh_natives.h"

namespace {

const NativeRow kRows[] = {
    constant("MESH_STATIC", tark::IntValue(1), "I"),
    constant("MESH_MULTI_TOPO", tark::IntValue(2), "I"),
    constant("MESH_NOT_CLICKABLE", tark::IntValue(4), "I"),
};

}  // namespace

NativeRows meshNativeRows() { return kRows; }
