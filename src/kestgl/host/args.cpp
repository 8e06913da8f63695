/*
 * Small steps over the machine's stack: answers go into the result slot, and a reflex is attached
 * from two pushed words.
 */
#include "host/args.h"

int answerWord(Machine* m, Word w) {
    Host().HostSetStack(m, 0, w);
    return 0;
}

int answerNil(Machine* m) { return answerWord(m, NIL_VALUE); }

int attachReflex(Machine* m, int type, int index, Word function, Word user) {
    auto& h = Host();
    if (h.HostPush(m, function) != 0) return -1;
    if (h.HostPush(m, user) != 0) {
        h.HostPop(m);
        return -1;
    }
    const int attached = h.HostSetReflex(m, type, index);
    // A failed attach leaves both pushed words in place.
    if (attached != 0) {
        h.HostPop(m);
        h.HostPop(m);
    }
    return attached;
}
