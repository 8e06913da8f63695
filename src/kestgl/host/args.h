// The answer helpers every native shares, and the older argument helpers.
// New natives take their arguments through NativeArgs (host/native_args.h).
#pragma once

#include <cstdint>

#include "host/float_int.h"
#include "host/host.h"

// To be replaced by NativeArgs and its checks as the native files are
// converted (host/native_args.h names the new read of each):
// Pops arguments 2..n (the last first) into args[1..n-1] and reads the first
// one, which stays on the stack as the result slot, into args[0]
// (NativeArgs, AnswerForm::InSlot).
void takeArgs(Machine* m, Word* args, int count);
// Pops all n arguments, for natives that push their answer
// (AnswerForm::Pushed).
void takeAllArgs(Machine* m, Word* args, int count);
// The bytes of a string argument (NUL-terminated), or null for nil or a
// value that is not a string (checkString).
const char* stringArg(Machine* m, Word value);
// The integer of a script value (arithmetic shift; rawInt).
inline std::int32_t intArg(Word w) { return tark::IntOf(w); }
// Script integers: false for nil and for references (checkInt).
bool checkedIntArg(Word w, long long* out);
// The float of a script value (rawFloat).
inline float floatArg(Word w) { return tark::FloatOf(w); }

// The word of an integer answer; kNoScriptInt (a float that was NaN) is nil.
inline Word scriptIntWord(std::int32_t v) {
    return v == kNoScriptInt ? NIL_VALUE : tark::IntValue(v);
}

// Answers in the result slot (depth 0); each returns 0 for the native.
int answerWord(Machine* m, Word w);
int answerNil(Machine* m);
// The integer through scriptIntWord.
int answerInt(Machine* m, std::int32_t v);
// For natives that took all their arguments off the stack.
int pushAnswer(Machine* m, Word w);

// Attaches [function, user] as reflex `index` of the object of that type in
// the result slot (depth 0), which stays the answer. Returns the machine's
// status; on failure the stack is as it was.
int attachReflex(Machine* m, int type, int index, Word function, Word user);
