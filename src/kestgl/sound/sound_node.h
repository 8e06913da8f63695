// The scene node (type 8) that places a sound or the 3D listener in the
// tree: it carries one SoundObject, a 3D sound or the listener's object.
#pragma once

#include "scene/scene_node.h"
#include "sound/sound_object.h"

class Session;

// Bit of SoundNode::flags; the same value is the script constant.
inline constexpr int kAsSndLinkedToH3D = 1;  // the node owns its AsSnd object

class SoundNode : public SceneNode, public SoundCarrier {
public:
    SoundNode(Session* owner, int flags);
    ~SoundNode() override;

    // Gives the device this node's place from the matrices the frame has
    // just computed: the listener's position and orientation, or a sound's
    // position and cone direction.
    void Update3D(SoundNode* listener);

    int flags = 0;
};

// Makes the session's listener the active one: the sounds switch their 3D
// processing to follow it.
void SetActiveListener(Session* session, SoundNode* listenerNode);

// The node carrying a sound, or null (SoundObject keeps it as its carrier,
// a base at another address: what names the node uses this one).
inline SoundNode* CarryingNode(const SoundObject& sound) {
    return static_cast<SoundNode*>(sound.node);
}
