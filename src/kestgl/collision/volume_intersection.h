// Whether two objects of a scene touch now: every scene collision node of
// one object's subtree against every one of the other's, by their
// bounding-volume trees.
#pragma once

#include "math/kmatrix.h"
#include "math/kvector.h"

class CollisionNode;
class SceneNode;
class Session;

// -1 (outputs untouched) when a and b are the same node; else 1 with the
// first touching pair (a's side, b's side), or 0 with both outputs null.
// A's collision nodes are taken in pre-order, and for each B's in the same
// order; b's subtree is no part of a, nor a's of b. The session is unused.
int TestIntersection(Session* session, SceneNode* a, SceneNode* b, CollisionNode** hitA,
                     CollisionNode** hitB);

// Whether two bounding-volume trees, placed by the world matrices and
// scales of the scene collision nodes at their tops, touch.
bool TestBoundingVolumes(const CollisionNode& a, const KMatrix& wa, float sa,
                         const CollisionNode& b, const KMatrix& wb, float sb);

struct WorldVolume;

// The separating-axis test of two boxes; faces that just touch overlap.
bool ObbObbOverlap(const WorldVolume& a, const WorldVolume& b);
// The same of two boxes given by centres and half axes alone; a zero half
// axis faces along the world's unit axis.
bool ObbObbOverlap(const KVector3& ca, const KVector3 a[3], const KVector3& cb,
                   const KVector3 b[3]);
// Whether the projections on axis l of two volumes whose centres lie d apart
// overlap; every length is scaled by |l|, which need not be 1.
bool ProjectedRadiiOverlap(const KVector3& d, float ra, float rb, const KVector3& l);

// The sum of the absolute projections of three axes, as both tests use it.
float ProjectedExtent(const KVector3& l, const KVector3 axes[3]);
