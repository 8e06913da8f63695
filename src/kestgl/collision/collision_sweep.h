// The first contact of two objects' collision volumes when one moves by a
// motion relative to the other, over both subtrees, and the response that
// turns the blocked rest of the motion into a slide along the contact plane.
#pragma once

#include "collision/volume_sweep.h"
#include "math/kvector.h"

class CollisionNode;
class SceneNode;
class Session;

// a moves by `motion` (world space, engine units) relative to b. Answers -1
// without writing anything when a and b are the same node. Otherwise the
// result with the time (1.0 for none, -1.0 for a start overlap, else the
// fraction of the motion before the first contact) and the pair met; for a
// contact also the response, which keeps a gap (0 or more) to the contact
// plane. The session is unused; the motion is not changed.
int TestCollision(Session* session, SceneNode* a, SceneNode* b, const KVector3& motion, float* time,
                  KVector3* response, float gap, CollisionNode** hitA, CollisionNode** hitB);
