#include "collision/exact_state.h"

#include "collision/exact_alloc.h"

ExactCollisionState exactCollision = {};

void InitExactCollision() {
    exactCollision.boxTestCount = 0;
    exactCollision.contactCount = 0;
    exactCollision.contacts = nullptr;  // only ever called before one exists
    exactCollision.initialised = 1;
}

bool ReserveExactDescent(int frames) {
    if (frames <= exactCollision.descentCapacity) return true;
    ExactDescentFrame* grown = NewExactArray<ExactDescentFrame>(static_cast<std::size_t>(frames));
    if (!grown) return false;
    delete[] exactCollision.descentStack;  // nothing is pending between tests
    exactCollision.descentStack = grown;
    exactCollision.descentCapacity = frames;
    return true;
}
