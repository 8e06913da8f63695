// An empty node that only groups and moves its children.
#pragma once

#include "scene/scene_node.h"

class ShellNode : public SceneNode {
public:
    explicit ShellNode(Session* owner);
};
