/*
 * Builds a list on the machine's stack, counting each successful push so that closing folds
 * exactly that many pairs.
 */
#include "host/script_lists.h"

int ScriptListBuilder::Push(Word element) {
    const int status = Host().HostPush(m_, element);
    if (status == 0) count_++;
    return status;
}

int ScriptListBuilder::Close() {
    auto& h = Host();
    int status = h.HostPush(m_, NIL_VALUE);
    if (status != 0) return status;
    // Folding runs from the last element back: 1, 2 gives [2 nil], then [1 [2 nil]].
    for (int i = 0; i < count_; i++) {
        status = h.HostPush(m_, tark::IntValue(2));
        if (status != 0) return status;
        status = h.HostMakeTuple(m_);
        if (status != 0) return status;
    }
    return 0;
}
