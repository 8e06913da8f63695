#include "sound/natives/sound3d_natives.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "host/args.h"
#include "host/float_int.h"
#include "host/native_table.h"
#include "host/tuple_args.h"
#include "host/units.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "session/handle_table.h"
#include "session/session_args.h"
#include "session/session_values.h"
#include "sound/natives/sound_args.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_node.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

// Positions and directions come from the scene in every frame
// (SoundNode::Update3D).

namespace {

constexpr int kMaxRollOff = 1000;  // hundredths: the device's factor 10
constexpr int kMaxConeAngle = 360;
constexpr float kDefaultMinDistance = 1.0f;
constexpr float kNoMaxDistance = 1e9f;
constexpr float kSmallestDistance = 0.0001f;

// An integer argument that is given (not nil, not a reference), clamped.
bool clampedIntArg(Word w, long long low, long long high, int* out) {
    long long v = 0;
    if (!checkedIntArg(w, &v)) return false;
    *out = static_cast<int>(std::clamp(v, low, high));
    return true;
}
bool clampedIntArg(Word w, int* out) { return clampedIntArg(w, INT32_MIN, INT32_MAX, out); }

SoundNode* soundNodeArg(Machine* m, const SessionArg& s, Word handle) {
    SceneNode* node = treeNodeArg(m, s, handle);
    if (!node || node->type != kObjSound) return nullptr;
    return static_cast<SoundNode*>(node);
}

// The listener node of a (session, node, ...) native; null when refused.
SoundNode* takeListener(Machine* m, Word* args, int count) {
    takeArgs(m, args, count);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return nullptr;
    SoundNode* node = soundNodeArg(m, s, args[1]);
    if (!node || !node->soundObject || !node->soundObject->listenerMarker) return nullptr;
    return node;
}

// The loaded 3D sound of a (session, node, ...) native; null when refused. A
// buffer without the 3D interface (a copy whose duplicate refused it) counts
// as not loaded.
SoundObject* take3DSound(Machine* m, Word* args, int count) {
    takeArgs(m, args, count);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return nullptr;
    SoundNode* node = soundNodeArg(m, s, args[1]);
    if (!node || !node->soundObject) return nullptr;
    SoundObject* sound = node->soundObject;
    if (!sound->soundBuffer || !sound->soundBuffer->ds3dBuffer) return nullptr;
    return sound;
}

ds::Buffer3D* buffer3D(SoundObject* sound) { return sound->soundBuffer->ds3dBuffer; }

// A new node below the world root with its handle as the answer; nil and -1
// when the machine has no memory for the handle (the node stays).
int answerNewNode(Machine* m, const SessionArg& s, SoundNode* node) {
    const BlockHandle handle = newNodeHandle(m, node, s.nodes);
    if (handle == -1) {
        answerNil(m);
        return -1;
    }
    return answerWord(m, tark::BlockRef(handle));
}

// Distances in hundredths: nil gives the default, 0 or less the smallest
// distance the device takes.
float distanceArg(Word w, float byDefault) {
    int v = 0;
    if (!clampedIntArg(w, &v)) return byDefault;
    if (v <= 0) return kSmallestDistance;
    return lengthToEngine(v);
}

}  // namespace

int as3dListenerCreate(Machine* m) {
    Word args[1];
    takeArgs(m, args, 1);
    if (!EnsureSoundDevice()) return answerNil(m);
    SessionArg s;
    if (!sessionArg(m, args[0], &s) || !s.session->worldRoot) return answerNil(m);
    auto* node = new (std::nothrow) SoundNode(s.session, 0);
    auto* sound = new (std::nothrow) SoundObject(0);
    // The marker makes the one listener interface when it is missing.
    auto* marker = new (std::nothrow) ListenerMarker();
    if (!node || !sound || !marker || !node->Attach(s.session->worldRoot)) {
        delete marker;
        delete sound;
        delete node;
        return answerNil(m);
    }
    sound->SetData(marker);
    sound->node = node;
    sound->session = s.session;
    node->soundObject = sound;
    // The node joins the frame's list at the next rebuild of the lists.
    return answerNewNode(m, s, node);
}

int as3dListenerSetActive(Machine* m) {
    Word args[2];
    SoundNode* node = takeListener(m, args, 2);
    if (!node) return answerNil(m);
    SetActiveListener(node->owner, node);
    return answerWord(m, args[1]);
}

int as3dListenerSetRollOff(Machine* m) {
    Word args[3];
    SoundNode* node = takeListener(m, args, 3);
    int v = 0;
    if (!node || !clampedIntArg(args[2], 0, kMaxRollOff, &v) || !gListener3D) return answerNil(m);
    // One listener interface: every listener node shares the factor.
    gListener3D->setRolloffFactor(scaledInt(v, units::kToEngine), ds::APPLY_IMMEDIATE);
    return answerWord(m, args[1]);
}

int as3dListenerGetRollOff(Machine* m) {
    Word args[2];
    SoundNode* node = takeListener(m, args, 2);
    float factor = 0.0f;
    if (!node || !gListener3D || kern::failed(gListener3D->getRolloffFactor(&factor))) {
        return answerNil(m);
    }
    return answerInt(m, ScriptRoundHalfUp(scaled(factor, units::kToScript)));
}

int as3dSndCreate(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    SessionArg s;
    if (args[0] == NIL_VALUE || args[1] == NIL_VALUE) return answerNil(m);
    SoundObject* sound = soundObjectOf(m, args[1]);
    if (!sound || !sessionArg(m, args[0], &s) || !s.session->worldRoot ||
        !(sound->creationFlags & kSound3DFlags)) {
        return answerNil(m);
    }
    // Only an AsSnd has the field for the node table (a DSBuffer has not).
    if (kAsSndObjects.Of(m, args[1]) != sound) return answerNil(m);
    const BlockHandle block = tark::HandleOf(args[1]);
    // A sound has one node: asked again, the answer is that node's handle
    // in this session.
    if (sound->node) return answerWord(m, handleWordOf(m, s.nodes, CarryingNode(*sound)));
    // Not tested for nil: nil reads as -1, which has every bit set.
    const int flags = intArg(args[2]);
    auto* node = new (std::nothrow) SoundNode(s.session, flags);
    if (!node || !node->Attach(s.session->worldRoot)) {
        delete node;
        return answerNil(m);
    }
    // The table is recorded only for a sound that has a node in it.
    Host().HostStoreField(m, block, kAsSndNodeTable,
                          Host().HostFetchField(m, tark::HandleOf(args[0]), kS3DNodes));
    sound->node = node;
    sound->session = s.session;
    node->soundObject = sound;
    sound->enable3D = 1;
    if (gActiveListenerSession) sound->Apply3DMode(s.session == gActiveListenerSession);
    return answerNewNode(m, s, node);
}

int as3dSndSetCone(Machine* m) {
    Word args[4];
    SoundObject* sound = take3DSound(m, args, 4);
    if (!sound) return answerNil(m);
    Word angles[2];
    int inside = 0, outside = 0;
    if (tupleArg(m, args[2], 2, angles) && clampedIntArg(angles[0], 0, kMaxConeAngle, &inside) &&
        clampedIntArg(angles[1], 0, kMaxConeAngle, &outside)) {
        buffer3D(sound)->setConeAngles(static_cast<std::uint32_t>(inside),
                                       static_cast<std::uint32_t>(outside), ds::APPLY_IMMEDIATE);
    }
    int volume = 0;
    // Deferred: heard from the next commit of the frame's update.
    if (clampedIntArg(args[3], &volume)) sound->soundBuffer->SetConeOutsideVolume(volume);
    return answerWord(m, args[1]);
}

int as3dSndGetCone(Machine* m) {
    Word args[2];
    SoundObject* sound = take3DSound(m, args, 2);
    std::uint32_t inside = 0, outside = 0;
    if (!sound || kern::failed(buffer3D(sound)->getConeAngles(&inside, &outside))) {
        return answerNil(m);
    }
    return answerTuple(m, {tark::IntValue(static_cast<std::int32_t>(inside)),
                           tark::IntValue(static_cast<std::int32_t>(outside)),
                           tark::IntValue(sound->soundBuffer->coneOutsideVolume)});
}

int as3dSndSetDistance(Machine* m) {
    Word args[4];
    SoundObject* sound = take3DSound(m, args, 4);
    if (!sound) return answerNil(m);
    // No order between the two is enforced.
    buffer3D(sound)->setMinDistance(distanceArg(args[2], kDefaultMinDistance), ds::APPLY_IMMEDIATE);
    buffer3D(sound)->setMaxDistance(distanceArg(args[3], kNoMaxDistance), ds::APPLY_IMMEDIATE);
    return answerWord(m, args[1]);
}

int as3dSndGetDistance(Machine* m) {
    Word args[2];
    SoundObject* sound = take3DSound(m, args, 2);
    float minimum = 0.0f, maximum = 0.0f;
    if (!sound || kern::failed(buffer3D(sound)->getMinDistance(&minimum)) ||
        kern::failed(buffer3D(sound)->getMaxDistance(&maximum))) {
        return answerNil(m);
    }
    // The maximum that nil set reads back as nil.
    const Word farWord =
        maximum == kNoMaxDistance ? NIL_VALUE : scriptIntWord(lengthToScript(maximum));
    return answerTuple(m, {scriptIntWord(lengthToScript(minimum)), farWord});
}

int as3dSndEnable(Machine* m) {
    Word args[2];
    SoundObject* sound = take3DSound(m, args, 2);
    if (!sound) return answerNil(m);
    sound->enable3D = 1;
    if (sound->session && sound->session == gActiveListenerSession) sound->Apply3DMode(true);
    return answerWord(m, args[1]);
}

int as3dSndDisable(Machine* m) {
    Word args[2];
    SoundObject* sound = take3DSound(m, args, 2);
    if (!sound) return answerNil(m);
    sound->enable3D = 0;
    sound->Apply3DMode(false);
    return answerWord(m, args[1]);
}

namespace {

const NativeRow k3DSoundRows[] = {
    constant("AS_SND_LINKED_TO_H3D", tark::IntValue(kAsSndLinkedToH3D), "I"),
    native("as3dListenerCreate", as3dListenerCreate, 1, "fun [S3d] H3d"),
    native("as3dListenerSetActive", as3dListenerSetActive, 2, "fun [S3d H3d] H3d"),
    native("as3dListenerSetRollOff", as3dListenerSetRollOff, 3, "fun [S3d H3d I] H3d"),
    native("as3dListenerGetRollOff", as3dListenerGetRollOff, 2, "fun [S3d H3d] I"),
    native("as3dSndCreate", as3dSndCreate, 3, "fun [S3d AsSnd I] H3d"),
    native("as3dSndSetCone", as3dSndSetCone, 4, "fun [S3d H3d [I I] I] H3d"),
    native("as3dSndGetCone", as3dSndGetCone, 2, "fun [S3d H3d] [I I I]"),
    native("as3dSndSetDistance", as3dSndSetDistance, 4, "fun [S3d H3d I I] H3d"),
    native("as3dSndGetDistance", as3dSndGetDistance, 2, "fun [S3d H3d] [I I]"),
    native("as3dSndEnable", as3dSndEnable, 2, "fun [S3d H3d] H3d"),
    native("as3dSndDisable", as3dSndDisable, 2, "fun [S3d H3d] H3d"),
};

}  // namespace

int register3DSound(Machine* m) { return registerNativeGroup(m, "3D Sound", k3DSoundRows); }
