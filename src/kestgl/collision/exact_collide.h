// The exact tests of two built models, each placed in the world by a
// rotation R, a translation T and a uniform scale s (a model point x lies at
// s · R · x + T). Both descend the two trees at once, second children before
// first children, and list the intersecting triangle pairs in
// gExactCollision (exact_state.h), where their results stay until the next
// test starts.
#pragma once

#include "collision/exact_model.h"
#include "collision/exact_result.h"

// Mode 2 stops at the first contact; any other mode lists them all.
inline constexpr int kExactFirstContact = 2;
inline constexpr int kExactAllContacts = 1;

// Static test. 10, or 12 when the contact list cannot grow (the contacts
// found so far stay), or 13 when a model is missing or not built (nothing
// is touched). After 10 or 12, contacts, contactCount, boxTestCount and
// triangleTestCount describe the test.
ExactResult ExactCollide(const ExactMatrix& R1, const ExactVector& T1, float s1,
                         const ExactModel* m1, const ExactMatrix& R2, const ExactVector& T2,
                         float s2, const ExactModel* m2, int mode);

// Swept test: during one step the first model moves by V1 and the second by
// V2, without turning. Answers 13 or 12 as the static test, else 10; when
// both models are single triangles, the pair's own answer instead: 1 met
// during the step, -1 touching at the start, 10 no contact. Also sets
// sweptStatus, earliestTime, earliestPairIds and decidingNormal.
int ExactCollideSwept(const ExactMatrix& R1, const ExactVector& T1, float s1, const ExactVector& V1,
                      const ExactModel* m1, const ExactMatrix& R2, const ExactVector& T2, float s2,
                      const ExactVector& V2, const ExactModel* m2, int mode);
