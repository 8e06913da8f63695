#include "collision/collision_node.h"

#include "scene/object_type.h"

// The vectors start at zero.
CollisionNode::CollisionNode(Session* ownerSession, CollisionShapeKind kind)
    : SceneNode(ownerSession), shape(kind) {
    type = kObjCollision;
}

CollisionNode::~CollisionNode() {
    // A tree read from a text may be of any depth: it is taken apart
    // without recursion or allocation. While the volume at hand has a first
    // volume, that one is rotated up above it; a volume without one goes,
    // and its second takes its place.
    for (CollisionNode* v : {firstVolume, secondVolume}) {
        while (v) {
            CollisionNode* first = v->firstVolume;
            if (first) {
                v->firstVolume = first->secondVolume;
                first->secondVolume = v;
                v = first;
            } else {
                CollisionNode* second = v->secondVolume;
                v->secondVolume = nullptr;
                delete v;
                v = second;
            }
        }
    }
}
