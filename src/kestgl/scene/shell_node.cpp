/*
 * Builds a scene node that differs only in its type tag.
 */
#include "scene/shell_node.h"

#include "scene/object_type.h"

ShellNode::ShellNode(Session* ownerSession) : SceneNode(ownerSession) { type = kObjShell; }
