/*
 * Gives scripts one integer constant, the single bit of value 2.
 */
#include "script/texture_natives.h"

namespace {

const NativeRow kRows[] = {
    constant("TEX_MIPMAP", tark::IntValue(2), "I"),
};

}  // namespace

NativeRows textureNativeRows() { return kRows; }
