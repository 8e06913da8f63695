/*
 * Creates a light node with its eye direction cleared.
 */
#include "scene/light_node.h"

#include "scene/object_type.h"

LightNode::LightNode(Session* ownerSession) : SceneNode(ownerSession) {
    type = kObjLight;
    eyeDirection.SetNull();
}
