#include "sound/sound_node.h"

#include <cstdint>

#include "host/host.h"
#include "math/kmatrix.h"
#include "math/kvector.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "sound/all_sounds.h"
#include "sound/sound_buffer.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

SoundNode::SoundNode(Session* owner, int f) : SceneNode(owner), flags(f) { type = kObjSound; }

SoundNode::~SoundNode() {
    SoundObject* sound = soundObject;
    soundObject = nullptr;
    if (!sound) return;
    // The sound outlives its node unless the node owns it: it must not
    // reach back to a node, nor count as part of the node's session.
    sound->node = nullptr;
    sound->session = nullptr;
    if (sound->listenerMarker) {
        // A listener's object belongs to its node alone. The active session
        // stops being active with the listener that made it so, which keeps
        // it from outliving the session.
        if (owner && owner->listener == this && gActiveListenerSession == owner) {
            gActiveListenerSession = nullptr;
        }
        delete sound;
        return;
    }
    if (flags & kAsSndLinkedToH3D) {
        // Its destroy callback releases and deletes the sound.
        Host().HostDeleteObjectByHandle(gMachine, gAsSndType,
                                        static_cast<Word>(reinterpret_cast<std::uintptr_t>(sound)));
    }
}

void SoundNode::Update3D(SoundNode* listener) {
    const KVector3& p = worldPosition;
    const float* m = worldMatrix.m;
    if (this == listener) {
        if (!gListener3D) return;
        KVector4 front, top;
        TransformVector4(worldMatrix, KVector4(0.0f, 0.0f, -1.0f, 0.0f), front);
        TransformVector4(worldMatrix, KVector4(0.0f, 1.0f, 0.0f, 0.0f), top);
        gListener3D->setPosition(p.x, p.y, -p.z, ds::APPLY_DEFERRED);
        gListener3D->setOrientation(front.x, front.y, -front.z, top.x, top.y, -top.z,
                                    ds::APPLY_DEFERRED);
        gListener3D->commitDeferredSettings();
        return;
    }
    if (soundObject && soundObject->soundBuffer && soundObject->soundBuffer->ds3dBuffer) {
        ds::Buffer3D* b = soundObject->soundBuffer->ds3dBuffer;
        b->setPosition(p.x, p.y, -p.z, ds::APPLY_DEFERRED);
        // The node's -z axis.
        b->setConeOrientation(-m[8], -m[9], m[10], ds::APPLY_DEFERRED);
    }
    if (gListener3D) gListener3D->commitDeferredSettings();
}

void SetActiveListener(Session* session, SoundNode* listenerNode) {
    if (session != gActiveListenerSession) {
        if (gActiveListenerSession && gSoundDevice) Update3DModes(session);
        gActiveListenerSession = session;
    }
    if (session) session->SetListener(listenerNode);
}
