/*
 * Holds the single working record of the exact collision code, resets its counters on first use
 * and enlarges the descent stack when asked.
 */
#include "collision/exact_state.h"

#include "collision/exact_alloc.h"

ExactCollisionState gExactCollision = {};

void InitExactCollision() {
    gExactCollision.boxTestCount = 0;
    gExactCollision.contactCount = 0;
    gExactCollision.contacts = nullptr;  // only ever called before one exists
    gExactCollision.initialised = 1;
}

bool ReserveExactDescent(int frames) {
    if (frames <= gExactCollision.descentCapacity) return true;
    // The new array is in hand before the old one goes, so after a failure pointer and capacity
    // still agree.
    ExactDescentFrame* grown = NewExactArray<ExactDescentFrame>(static_cast<std::size_t>(frames));
    if (!grown) return false;
    delete[] gExactCollision.descentStack;  // nothing is pending between tests
    gExactCollision.descentStack = grown;
    gExactCollision.descentCapacity = frames;
    return true;
}
