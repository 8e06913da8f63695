/*
 * Gives scripts three integer constants on separate bits, so 1 and 2 combine to 3.
 */
#include "script/anim_natives.h"

namespace {

const NativeRow kRows[] = {
    constant("ANIM_POS", tark::IntValue(1), "I"),
    constant("ANIM_ANG", tark::IntValue(2), "I"),
    constant("ANIM_TOP", tark::IntValue(4), "I"),
};

}  // namespace

NativeRows animNativeRows() { return kRows; }
