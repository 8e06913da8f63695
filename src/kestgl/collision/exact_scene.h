// What the scene side uses of the exact collision code: a topology's model
// built from its faces or dropped, a node's placement from its world fields,
// and the two tests of two placed meshes.
#pragma once

#include "collision/exact_math.h"
#include "collision/exact_model.h"
#include "math/kmatrix.h"
#include "math/kvector.h"

class Topology;

// A model placed in the world: a model point x lies at
// scale · rotation · x + translation.
struct ExactPlacement {
    ExactMatrix rotation;
    ExactVector translation;
    float scale;
};

inline ExactVector ToExactVector(const KVector3& v) { return MakeVector(v.x, v.y, v.z); }
inline KVector3 ToKVector(const ExactVector& v) { return KVector3(v[0], v[1], v[2]); }

// From a node's world matrix, position and scale: the rotation is the upper
// left 3x3 of the matrix divided by the scale. False, with `out` untouched,
// when the scale is 0 or not finite: such a node cannot be placed.
bool ExactPlacementFromWorld(const KMatrix& world, const KVector3& position, float scale,
                             ExactPlacement* out);

// What a topology asks of the collision code (scene/scene_hooks.h): its
// exact model deleted when it goes. The module installs the table when it
// loads; installing it again changes nothing.
void InstallCollisionHooks();

// Replaces the topology's model by one over its faces, the triangle ids
// being the face indices. Faces with an index outside the topology's
// vertices are left out. A topology without usable faces still gets a model
// (not built, so every test finds no contact). True with hasExactModel 1;
// false when memory ran short: the topology is then left without a model
// and with hasExactModel 0.
bool BuildTopologyExactModel(Topology& topology);

// Drops the topology's model, if any; hasExactModel becomes 0.
void DestroyTopologyExactModel(Topology& topology);

// Whether the two placed models' triangles intersect (touching counts), by
// the first-contact test with b as the first model. False when either model
// is missing or not built, or a placement's scale is 0 or not finite.
bool TestExactIntersection(const ExactModel* a, const ExactPlacement& pa, const ExactModel* b,
                           const ExactPlacement& pb);

// Whether model a, moving by `motion` (b standing still), meets b during the
// motion or touches it at the start; the contacts stay listed in
// gExactCollision. When a test ran, `motion` is scaled by the earliest time
// of impact (unchanged when none was recorded); gExactCollision.sweptStatus
// then tells a hit during the motion (1) from touching at the start (-1).
// False, with `motion` unchanged, for the cases TestExactIntersection
// refuses.
bool TestExactCollision(const ExactModel* a, const ExactPlacement& pa, const ExactModel* b,
                        const ExactPlacement& pb, ExactVector& motion);
