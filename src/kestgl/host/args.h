// What the reader (host/native_args.h) and the object builders share: the
// word of an integer answer, the result slot, and reflexes.
#pragma once

#include <cstdint>

#include "host/float_int.h"
#include "host/host.h"

// The word of an integer answer; kNoScriptInt (a float that was NaN) is nil.
inline Word scriptIntWord(std::int32_t v) {
    return v == kNoScriptInt ? NIL_VALUE : tark::IntValue(v);
}

// Answers in the result slot (depth 0), for the reader and the object
// builders of host/; each returns 0.
int answerWord(Machine* m, Word w);
int answerNil(Machine* m);

// Attaches [function, user] as reflex `index` of the object of that type in
// the result slot (depth 0), which stays the answer. Returns the machine's
// status; on failure the stack is as it was.
int attachReflex(Machine* m, int type, int index, Word function, Word user);
