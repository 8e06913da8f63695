// The one working record of the exact collision code: the results of the
// last test and what the builds and tests keep between calls. Builds and
// tests run one at a time, on the machine's thread only.
#pragma once

#include <cstdint>

#include "collision/exact_math.h"

struct ExactContact {
    std::int32_t id1;  // triangle of the first model
    std::int32_t id2;  // triangle of the second model
};

// One pending box pair of a descent: the two boxes and the placement of the
// second in the first's coordinates (and, for the swept test, the motion).
struct ExactDescentFrame {
    std::uint32_t box1;
    std::uint32_t box2;
    ExactMatrix rotation;
    ExactVector translation;
    ExactVector motion;
};

struct ExactCollisionState {
    int boxTestCount;
    int triangleTestCount;
    // Grows as needed and is kept from test to test; never freed.
    ExactContact* contacts;
    int contactCount;
    int contactCapacity;
    int firstContactMode;  // 1: the static test stops at its first contact
    // From the first model's coordinates into the second's:
    // x2 = leafScale · leafRotation · x1 + leafTranslation.
    ExactMatrix leafRotation;
    ExactVector leafTranslation;
    float leafScale;
    // Swept test: the second model's motion relative to the first, in the
    // second model's coordinates.
    ExactVector relativeMotion;
    float earliestTime;  // 1.0 when no time was recorded
    int sweptStatus;     // 0 none, 1 met during the step, -1 touching at the start
    int earliestPairIds[2];
    int decidingNormal[2];
    int initialised;
    // The descents' pending pairs, so that a deep tree costs heap, not
    // stack. Builds grow it to twice their tree's depth, so no test of two
    // built models needs to grow it; never freed.
    ExactDescentFrame* descentStack;
    int descentCapacity;
};

extern ExactCollisionState gExactCollision;

// Counters and contact count to 0, no contact array yet; called by every
// entry point while `initialised` is 0.
void InitExactCollision();
inline void EnsureExactCollisionInitialised() {
    if (!gExactCollision.initialised) InitExactCollision();
}

// Makes room for `frames` pending pairs; false when that memory cannot be had
// (the stack keeps what it held).
bool ReserveExactDescent(int frames);
