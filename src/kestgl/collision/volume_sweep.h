// Swept tests of bounding volumes: when one volume, or one tree of volumes,
// moving by a motion relative to another first meets it, as a fraction of
// the motion, and the separating axis of the contact.
#pragma once

#include "math/kmatrix.h"
#include "math/kvector.h"

class CollisionNode;
struct WorldVolume;

// Results of the swept tests.
enum SweepResult : int {
    kSweepStartOverlap = -1,  // the volumes already overlap at time 0
    kSweepNone = 0,           // no contact within the motion
    kSweepContact = 1,        // contact at a time in [0, 1)
};

// Two bounding-volume trees, a moving by `motion`: the result, the time and,
// for a contact, the separating axis of the contact (unnormalised: a half
// axis, a cross product of two, or zero between two spheres).
int TestBoundingVolumesSwept(const CollisionNode& a, const KMatrix& wa, float sa,
                             const CollisionNode& b, const KMatrix& wb, float sb,
                             const KVector3& motion, float* time, KVector3* normal);

// A box moving by `motion` towards a sphere: its three face axes only. The
// two meet at the latest entry over the axes, unless one axis is left before
// another is entered (they pass by); an instant of contact counts. Judged in
// double precision: the answer is the single-precision rule's wherever that
// lies within rounding of it.
int SphereObbImpact(const WorldVolume& box, const KVector3& sphereCentre, float radius,
                    const KVector3& motion, float* time, KVector3* normal);
// Box a moving by `motion` towards box b, on the fifteen separating axes,
// which meet and pass by as for SphereObbImpact.
int ObbObbImpact(const WorldVolume& a, const WorldVolume& b, const KVector3& motion, float* time,
                 KVector3* normal);
// On one axis l: -1 when the projections overlap at time 0 (t = -1), 0 when
// they do not meet within the motion, 1 when they meet at t. The offset d
// between the centres shrinks as d - t m.
int AxisImpactTime(const KVector3& d, float ra, float rb, const KVector3& m, const KVector3& l,
                   float* t);
// 1 when a t^2 + b t + c reaches 0 for a t in [0, 1] (t = the first such
// time; only touching 0 counts, also where the rounding of the coefficients
// leaves it just short), else 0 with t = 1.0 or a value of at least 1.
int SolveImpactTime(float a, float b, float c, float* t);
