#include "collision/collision_node.h"

#include "scene/object_type.h"

// The vectors start at zero.
CollisionNode::CollisionNode(Session* ownerSession, CollisionShapeKind kind)
    : SceneNode(ownerSession), shape(kind) {
    type = kObjCollision;
}

CollisionNode::~CollisionNode() {
    delete firstVolume;
    delete secondVolume;
}
