#include "scene/scene_node.h"

SceneNode::SceneNode(Session* ownerSession) : owner(ownerSession) { worldPosition.SetNull(); }

SceneNode::~SceneNode() {
    // No pointer of the session may outlive the node.
    if (owner) ForgetSessionNode(*owner, this);
}
