/*
 * Gives scripts nine integer flags, one for each bit from 1 to 256, so any set of them adds up
 * without clashes: MAT_TEXTURED with MAT_LIGHT is 9. A new flag needs an unused bit.
 */
#include "script/material_natives.h"

namespace {

const NativeRow kRows[] = {
    constant("MAT_COLOR1", tark::IntValue(256), "I"),
    constant("MAT_COLOR2", tark::IntValue(32), "I"),
    constant("MAT_COLOR_VERTEX", tark::IntValue(64), "I"),
    constant("MAT_TEXTURED", tark::IntValue(1), "I"),
    constant("MAT_TEXTURED_BIS", tark::IntValue(128), "I"),
    constant("MAT_LIGHT", tark::IntValue(8), "I"),
    constant("MAT_GOURAUD", tark::IntValue(2), "I"),
    constant("MAT_TRANSP", tark::IntValue(4), "I"),
    constant("MAT_ENV", tark::IntValue(16), "I"),
};

}  // namespace

NativeRows materialNativeRows() { return kRows; }
