#include "sound/sound_node.h"

#include "scene/object_type.h"

SoundNode::SoundNode(Session* owner, int f) : SceneNode(owner), flags(f) { type = OBJ_SOUND; }

SoundNode::~SoundNode() = default;

void SoundNode::Update3D(SoundNode*) {}
