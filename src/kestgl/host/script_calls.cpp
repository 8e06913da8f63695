/*
 * Pushes the argument, then the function above it, and pops a result only after a call that
 * succeeded.
 */
#include "host/script_calls.h"

int callScriptFunction(Machine* m, Word function, Word argument, Word* result) {
    auto& h = Host();
    if (h.HostPush(m, argument) != 0) return -1;
    if (h.HostPush(m, function) != 0) return -1;
    const int status = h.HostCallFunction(m);
    if (status < 0) return status;
    *result = h.HostPop(m);
    return 0;
}
