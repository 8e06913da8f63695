// Calls of script functions from the module (a topology's render callback).
#pragma once

#include "host/host.h"

// Calls the script function with one argument: 0 and its result, taken off
// the stack; otherwise the call's negative status (-1 when the stack has no
// room for the argument and the function), the stack left as the machine
// left it. The callee may allocate: only what is on the stack, or reachable
// from it, survives the call.
int callScriptFunction(Machine* m, Word function, Word argument, Word* result);
