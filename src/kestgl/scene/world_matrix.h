// A node's true world matrix, computed at the time of the call from the
// local transforms on its way to the root. Unlike SceneNode::worldMatrix,
// which holds whatever the last frame (in eye space) or test left there, it
// never depends on an earlier frame.
#pragma once

#include "math/kmatrix.h"

class NamedObject;
class SceneNode;

// local(top ancestor below the root) · ... · local(father) · local(node).
// Dirty local matrices on the way are rebuilt, a lasting change; nothing
// else is stored. An object that is no positioned node (a topology) stands
// for the world frame: the identity.
KMatrix NodeWorldMatrix(NamedObject* object);

// Inverts m in place. False, leaving m as it was, when it has no inverse:
// a determinant of 0, or one whose value or reciprocal is not finite (a
// scale of 0 somewhere on a node's chain of fathers).
bool InvertWorldMatrix(KMatrix& m);

// The node's ancestor directly below the world root (the top of what a
// frame from it draws), or the node itself.
SceneNode* BigFather(SceneNode* node);
