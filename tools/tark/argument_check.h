// A call script's argument held against the type text of its place, before
// the native is called: a native reads its arguments' words by its type,
// so a float where an integer goes would be read as the float's bits.
#pragma once

#include <string>
#include <vector>

#include "tark/machine.h"
#include "tark/type_text.h"

namespace tarktool {

struct ArgumentFit {
    // Empty when the value fits; else what differs, "an integer goes there,
    // given the float 1.5", and where inside the argument, "element 1,
    // item 0" (empty for the argument itself).
    std::string error;
    std::string where;
    // An integer stood where a float goes: `pushed` is the value with the
    // float of each such integer in its place.
    bool converted = false;
    tark::Val pushed;
};

// `shown` is the argument as the script sees it: a literal, or an answer
// decoded by its native's type. A reference (a handle, an object, a
// function) fits only a place of a type name, never a number, string,
// tuple or list, whatever its block holds; but a block of `opaque` (what
// opaqueBlocks found) fits where a tuple or list goes.
ArgumentFit fitArgument(const tark::Val& shown, const tark::TypeNode& type,
                        const std::vector<tark::Word>& opaque);

// The words of the references in `shown`, decoded by `type`, that stand
// where the type asks a number, string, tuple or list: blocks that did not
// fit it.
std::vector<tark::Word> opaqueBlocks(const tark::Val& shown, const tark::TypeNode& type);

}  // namespace tarktool
