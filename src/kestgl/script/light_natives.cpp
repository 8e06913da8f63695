/*
 * Gives scripts two runs of integer constants, 0 to 3 and 0 to 1; they overlap, so a number alone
 * does not identify its constant.
 */
#include "script/light_natives.h"

namespace {

const NativeRow kRows[] = {
    constant("LIGHT_AMBIENT", tark::IntValue(0), "I"),
    constant("LIGHT_PARA", tark::IntValue(1), "I"),
    constant("LIGHT_OMNI", tark::IntValue(2), "I"),
    constant("LIGHT_SPOT", tark::IntValue(3), "I"),
    constant("LIGHT_CLASSIC", tark::IntValue(0), "I"),
    constant("LIGHT_SATURATED", tark::IntValue(1), "I"),
};

}  // namespace

NativeRows lightNativeRows() { return kRows; }
