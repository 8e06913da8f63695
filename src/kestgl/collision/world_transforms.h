// True world matrices of the nodes a collision test looks at, brought up to
// date at the start of every test (a frame leaves eye-space matrices there).
#pragma once

#include "math/kmatrix.h"
#include "math/kvector.h"

class CollisionNode;
class SceneNode;

// The node's world matrix and scale from its chain of positioned ancestors.
// Animation nodes on the way up are left out: they drive their father and
// do not move what hangs below them. The world position is not written.
void ComputeWorldMatrix(SceneNode* node);
// The world matrix and scale of every node below the node, from the given
// matrix and scale; here animation nodes count like any other node.
void ComputeSubtreeWorldMatrices(SceneNode* node, const KMatrix& world, float scale);
// Both, for one object of a test.
void ComputeObjectWorldMatrices(SceneNode* node);

// A volume of a tree placed by the world matrix and scale of the scene
// collision node at the top of the tree.
struct WorldVolume {
    KVector3 centre;
    KVector3 halfAxes[3];
    // The directions a box's faces separate along: its half axes, but for a
    // zero half size the node's own unit axis turned into the world, along
    // which the box reaches nowhere. A flat or point box then still has a
    // face there, rather than a zero vector that separates nothing.
    KVector3 faceAxes[3];
    float radius;
};
WorldVolume PlaceVolume(const CollisionNode& volume, const KMatrix& world, float scale);
// Face axis i of a box whose half axis i is `half` in its frame and `placed`
// in the world, the frame placed by `world`.
KVector3 FaceAxis(const KMatrix& world, const KVector3& half, const KVector3& placed, int i);
