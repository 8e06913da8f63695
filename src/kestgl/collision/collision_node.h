// The scene node kind that carries a bounding volume. A scene collision node
// sits in the tree like any node; below it hangs a tree of further volumes
// (at most two under each) that are no scene nodes: they have no handle, no
// tree links and no transform of their own, and all of them are expressed
// in the frame of the scene collision node at the top.
#pragma once

#include "math/kvector.h"
#include "scene/scene_node.h"

enum CollisionShapeKind : int {
    kCollGroup = -1,  // no volume: only the children count
    kCollSphere = 0,  // centre, radius
    kCollObb = 1,     // centre, halfAxes
};

class CollisionNode : public SceneNode {
public:
    CollisionNode(Session* owner, CollisionShapeKind shape);
    // The volumes below go with the node.
    ~CollisionNode() override;

    KVector3 centre;
    int shape;  // CollisionShapeKind
    // Axis direction times the half extent along it; the three count as
    // perpendicular to one another.
    KVector3 halfAxes[3];
    float radius = 0.0f;
    // The two volumes below this one (owned; never a second without a
    // first). Named apart from the tree links, which a scene collision node
    // also has for its scene children.
    CollisionNode* firstVolume = nullptr;
    CollisionNode* secondVolume = nullptr;
};
