/*
 * Gives scripts sounds and listeners that have a place in a session's scene tree. Both are
 * SoundNodes under the world root, linked in both directions with a SoundObject; a listener is
 * told apart by the marker its object carries. Most natives take a session and a node handle,
 * resolve them through listenerArg or sound3DArg, and then set or read values on the device's 3D
 * interfaces. Two things decide whether a sound is processed in 3D: its own enable3D flag, and
 * whether its session is the one with the active listener.
 */
#include "sound/natives/sound3d_natives.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "host/float_int.h"
#include "host/native_args.h"
#include "host/native_table.h"
#include "host/units.h"
#include "scene/object_type.h"
#include "scene/session.h"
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
// Upper bound for both cone angles, in degrees: a full circle, so a cone this wide has no outside.
constexpr int kMaxConeAngle = 360;
// In engine units, the same as 100 in the hundredths that scripts use.
constexpr float kDefaultMinDistance = 1.0f;
// Stands for "no maximum". as3dSndGetDistance recognises it by an exact comparison, so setting and
// reading must go on sharing this one constant.
constexpr float kNoMaxDistance = 1e9f;
// Used in place of zero and negative distances, because DirectSound takes only a minimum distance
// above zero.
constexpr float kSmallestDistance = 0.0001f;

// An integer argument that is given (not nil, not a reference), clamped.
bool clampedInt(Word w, std::int32_t low, std::int32_t high, std::int32_t* out) {
    std::int32_t v = 0;
    // On failure the output is left untouched, so callers must test the result before using it.
    // With limits 0 and 1000, 1500 gives 1000 and -5 gives 0.
    if (!checkInt(w, &v)) return false;
    *out = std::clamp(v, low, high);
    return true;
}

// Sound nodes of the session.
SoundNode* asSoundNode(const SessionArg& s, const HandleArg& a) {
    SceneNode* node = asTreeNode(s, a);
    // The type test has to come before the cast: the session's tree holds other kinds of nodes
    // too, and treating one of those as a SoundNode would be undefined behaviour.
    if (!node || node->type != kObjSound) return nullptr;
    return static_cast<SoundNode*>(node);
}

// Listener nodes of the session.
SoundNode* asListenerNode(const SessionArg& s, const HandleArg& a) {
    SoundNode* node = asSoundNode(s, a);
    // A sound made by as3dSndCreate is a SoundNode as well; the marker is what keeps it out of the
    // listener natives.
    if (!node || !node->soundObject || !node->soundObject->listenerMarker) return nullptr;
    return node;
}

// The loaded 3D sounds of the session's sound nodes. A buffer without the 3D
// interface (a copy whose duplicate refused it) counts as not loaded.
SoundObject* asSound3D(const SessionArg& s, const HandleArg& a) {
    SoundNode* node = asSoundNode(s, a);
    if (!node || !node->soundObject) return nullptr;
    SoundObject* sound = node->soundObject;
    // This test is what lets buffer3D follow both pointers without looking again.
    if (!sound->soundBuffer || !sound->soundBuffer->ds3dBuffer) return nullptr;
    return sound;
}

// The listener node or 3D sound of a (session, node, ...) native.
SoundNode* listenerArg(const NativeArgs& a) {
    // The session is resolved first, and the node handle is then looked up within it.
    return a.object(1, SessionHandleKind<asListenerNode>{a.object(0, kSessions)});
}
SoundObject* sound3DArg(const NativeArgs& a) {
    return a.object(1, SessionHandleKind<asSound3D>{a.object(0, kSessions)});
}

// Call it only with a sound that came from sound3DArg, which has made sure that the buffer and its
// 3D interface exist.
ds::Buffer3D* buffer3D(SoundObject* sound) { return sound->soundBuffer->ds3dBuffer; }

// Distances in hundredths: nil gives the default, 0 or less the smallest
// distance the device takes.
float distanceArg(const NativeArgs& a, int i, float byDefault) {
    std::int32_t v = 0;
    // Nil is sorted out before the sign is looked at. With the default 1.0, nil gives 1.0, 0 and
    // -5 both give 0.0001, and 250 gives 2.5.
    if (!a.checkInt(i, &v)) return byDefault;
    if (v <= 0) return kSmallestDistance;
    return lengthToEngine(v);
}

int as3dListenerCreate(NativeArgs& a) {
    // The device comes first, so when it can't start the answer is nil whatever the session
    // argument is.
    if (!EnsureSoundDevice()) return a.answerNil();
    const SessionArg s = a.object(0, kSessions);
    if (!s || !s.session->worldRoot) return a.refuse();
    auto* node = new (std::nothrow) SoundNode(s.session, 0);
    auto* sound = new (std::nothrow) SoundObject(0);
    // The marker makes the one listener interface when it is missing.
    auto* marker = new (std::nothrow) ListenerMarker();
    // Attach is reached only when all three objects were made. Up to here they are not linked to
    // one another, so on failure each is deleted by itself; deleting a null pointer does nothing.
    if (!node || !sound || !marker || !node->Attach(s.session->worldRoot)) {
        delete marker;
        delete sound;
        delete node;
        return a.answerNil();
    }
    sound->SetData(marker);
    // The links go both ways, and the listener natives depend on node->soundObject: without it
    // asListenerNode would not accept the node.
    sound->node = node;
    sound->session = s.session;
    node->soundObject = sound;
    // The node joins the frame's list at the next rebuild of the lists; it
    // stays when no handle can be had for it.
    return answerNewHandle(a, newNodeHandle(a.machine(), node, s.nodes));
}

int as3dListenerSetActive(NativeArgs& a) {
    SoundNode* node = listenerArg(a);
    if (!node) return a.refuse();
    // The session passed on is the node's owner, and the script gets back the handle word it gave.
    SetActiveListener(node->owner, node);
    return a.answer(a.word(1));
}

int as3dListenerSetRollOff(NativeArgs& a) {
    SoundNode* node = listenerArg(a);
    std::int32_t v = 0;
    // The factor is set on the device listener, so the call is refused while that interface does
    // not exist. A script value of 100 becomes the factor 1.0, and 1500 is first clamped to 1000,
    // which becomes 10.0.
    if (!node || !clampedInt(a.word(2), 0, kMaxRollOff, &v) || !gListener3D) return a.refuse();
    // One listener interface: every listener node shares the factor.
    gListener3D->setRolloffFactor(scaledInt(v, units::kToEngine), ds::APPLY_IMMEDIATE);
    return a.answer(a.word(1));
}

int as3dListenerGetRollOff(NativeArgs& a) {
    SoundNode* node = listenerArg(a);
    float factor = 0.0f;
    if (!node || !gListener3D || kern::failed(gListener3D->getRolloffFactor(&factor))) {
        return a.refuse();
    }
    // Rounding keeps a float that falls just below a whole number from reading back one too low:
    // 150 is stored as 1.5 and is read as 150 again.
    return a.answerInt(ScriptRoundHalfUp(scaled(factor, units::kToScript)));
}

int as3dSndCreate(NativeArgs& a) {
    if (a.isNil(0) || a.isNil(1)) return a.refuse();
    // This lookup accepts an AsSnd as well as a DSBuffer; the second lookup below narrows it to an
    // AsSnd.
    SoundObject* sound = a.object(1, kSoundObjects);
    const SessionArg s = a.object(0, kSessions);
    // The 3D flags must have been given when the sound was made. The buffer is not looked at, so a
    // sound that is not loaded yet can already get its node.
    if (!sound || !s || !s.session->worldRoot || !(sound->creationFlags & kSound3DFlags)) {
        return a.refuse();
    }
    // Only an AsSnd has the field for the node table (a DSBuffer has not).
    if (a.object(1, kAsSndObjects) != sound) return a.refuse();
    // A sound has one node: asked again, the answer is that node's handle
    // in this session.
    if (sound->node) return a.answer(handleWordOf(a.machine(), s.nodes, CarryingNode(*sound)));
    // Not tested for nil: nil reads as -1, which has every bit set.
    const std::int32_t flags = a.rawInt(2);
    auto* node = new (std::nothrow) SoundNode(s.session, flags);
    // Up to here the sound has not been changed, so after a failure it still counts as having no
    // node and the script can try again.
    if (!node || !node->Attach(s.session->worldRoot)) {
        delete node;
        return a.answerNil();
    }
    // The table is recorded only for a sound that has a node in it.
    setAsSndNodeTable(a.machine(), a.word(1), s.nodes);
    // From here on a repeated call finds this node and answers its handle instead of making a
    // second one.
    sound->node = node;
    sound->session = s.session;
    node->soundObject = sound;
    sound->enable3D = 1;
    // With no active listener in any session the mode is left alone. Otherwise the new sound gets
    // 3D processing only if its own session has that listener.
    if (gActiveListenerSession) sound->Apply3DMode(s.session == gActiveListenerSession);
    return answerNewHandle(a, newNodeHandle(a.machine(), node, s.nodes));
}

int as3dSndSetCone(NativeArgs& a) {
    SoundObject* sound = sound3DArg(a);
    if (!sound) return a.refuse();
    Word angles[2];
    std::int32_t inside = 0, outside = 0;
    // The angles are set both or not at all, since the device takes them in one call. [400 -10]
    // sets 360 and 0, while [90 nil] changes nothing.
    if (a.checkTuple(2, 2, angles) && clampedInt(angles[0], 0, kMaxConeAngle, &inside) &&
        clampedInt(angles[1], 0, kMaxConeAngle, &outside)) {
        buffer3D(sound)->setConeAngles(static_cast<std::uint32_t>(inside),
                                       static_cast<std::uint32_t>(outside), ds::APPLY_IMMEDIATE);
    }
    // The volume is handled apart from the angles, so either can be changed while the other is
    // nil.
    std::int32_t volume = 0;
    // Deferred: heard from the next commit of the frame's update.
    if (a.checkInt(3, &volume)) sound->soundBuffer->SetConeOutsideVolume(volume);
    return a.answer(a.word(1));
}

int as3dSndGetCone(NativeArgs& a) {
    SoundObject* sound = sound3DArg(a);
    std::uint32_t inside = 0, outside = 0;
    if (!sound || kern::failed(buffer3D(sound)->getConeAngles(&inside, &outside))) {
        return a.refuse();
    }
    // The angles come from the device, but the volume is the value kept in the sound buffer, so it
    // is on the script's scale and needs no conversion.
    return a.answerTuple({tark::IntValue(static_cast<std::int32_t>(inside)),
                          tark::IntValue(static_cast<std::int32_t>(outside)),
                          tark::IntValue(sound->soundBuffer->coneOutsideVolume)});
}

// Here nil does not keep the old value, as it does in as3dSndSetCone. It puts the default back, so
// a call that is to change one distance must pass the other again.
int as3dSndSetDistance(NativeArgs& a) {
    SoundObject* sound = sound3DArg(a);
    if (!sound) return a.refuse();
    // No order between the two is enforced.
    buffer3D(sound)->setMinDistance(distanceArg(a, 2, kDefaultMinDistance), ds::APPLY_IMMEDIATE);
    buffer3D(sound)->setMaxDistance(distanceArg(a, 3, kNoMaxDistance), ds::APPLY_IMMEDIATE);
    return a.answer(a.word(1));
}

int as3dSndGetDistance(NativeArgs& a) {
    SoundObject* sound = sound3DArg(a);
    float minimum = 0.0f, maximum = 0.0f;
    // One failed read refuses the whole call, so the script never gets a pair with one value
    // missing.
    if (!sound || kern::failed(buffer3D(sound)->getMinDistance(&minimum)) ||
        kern::failed(buffer3D(sound)->getMaxDistance(&maximum))) {
        return a.refuse();
    }
    // The maximum that nil set reads back as nil.
    const Word farWord =
        maximum == kNoMaxDistance ? NIL_VALUE : scriptIntWord(lengthToScript(maximum));
    return a.answerTuple({scriptIntWord(lengthToScript(minimum)), farWord});
}

int as3dSndEnable(NativeArgs& a) {
    SoundObject* sound = sound3DArg(a);
    if (!sound) return a.refuse();
    sound->enable3D = 1;
    // The flag is stored in any case; the device is switched only if the sound's session has the
    // active listener. The test for a null session matters: with no active listener both pointers
    // could be null and would compare equal.
    if (sound->session && sound->session == gActiveListenerSession) sound->Apply3DMode(true);
    return a.answer(a.word(1));
}

int as3dSndDisable(NativeArgs& a) {
    SoundObject* sound = sound3DArg(a);
    if (!sound) return a.refuse();
    sound->enable3D = 0;
    // No session test is needed for switching off, because plain playback is right whether or not
    // a listener is active.
    sound->Apply3DMode(false);
    return a.answer(a.word(1));
}

// The number after each function is its count of script arguments and must match the signature
// beside it. A tuple counts as one, so as3dSndSetCone has 4: session, node, angle pair and volume.
const NativeRow k3DSoundRows[] = {
    constant("AS_SND_LINKED_TO_H3D", tark::IntValue(kAsSndLinkedToH3D), "I",
             "Flag of as3dSndCreate: the new sound node owns its AsSnd, and deleting the node (or "
             "a node above it) destroys the sound. With 0 the sound outlives its node."),
    native<as3dListenerCreate, 1>(
        "as3dListenerCreate", "fun [S3d] H3d",
        "Makes a listener node, the ears of 3D sound, as the first child of the session's root and "
        "answers its handle; nil when the sound device cannot start. It hears nothing until "
        "as3dListenerSetActive. All listeners share one device listener, placed in each frame of "
        "the session while the node lies in the subtree the camera draws (facing along its -z "
        "axis, +y up); until a listener node is placed, sounds are heard from the camera."),
    native<as3dListenerSetActive, 2>(
        "as3dListenerSetActive", "fun [S3d H3d] H3d",
        "Makes the listener node the session's active listener, which the session's frames place. "
        "When another session had the active listener, its sounds lose their 3D processing and "
        "this session's enabled sounds get it. Answers the node's handle; nil for a node that is "
        "not a listener."),
    native<as3dListenerSetRollOff, 3>(
        "as3dListenerSetRollOff", "fun [S3d H3d I] H3d",
        "Sets how fast sounds fade with distance, in hundredths of the device's normal roll-off "
        "(100 normal, 0 none), clamped to 0..1000. One factor serves every listener. Answers the "
        "node's handle; nil for a node that is not a listener or a nil factor."),
    native<as3dListenerGetRollOff, 2>("as3dListenerGetRollOff", "fun [S3d H3d] I",
                                      "Answers the roll-off factor in hundredths (100 until set); "
                                      "nil for a node that is not a listener."),
    native<as3dSndCreate, 3>(
        "as3dSndCreate", "fun [S3d AsSnd I] H3d",
        "Makes a sound node for an AsSnd made with AS_SND_CTRL3D (loaded or not), as the first "
        "child of the session's root, and answers its handle. Flags: AS_SND_LINKED_TO_H3D or 0; "
        "nil counts as AS_SND_LINKED_TO_H3D. A sound has one node: asked again, the answer is that "
        "node's handle (nil from another session). The sound is heard from the node's place, aimed "
        "along its -z axis, from the frames drawn once a listener is active, while the node lies "
        "in the subtree the camera draws: link it there (M3link)."),
    native<as3dSndSetCone, 4>(
        "as3dSndSetCone", "fun [S3d H3d [I I] I] H3d",
        "Sets the sound's cone: [inside outside] angles in degrees, each clamped to 0..360 (nil, "
        "or a nil angle, keeps both), and the volume outside the cone on the 0..100 scale of "
        "asSndSetVolume (nil keeps it; heard from the next frame). Answers the node's handle; nil "
        "for a node whose sound is not loaded."),
    native<as3dSndGetCone, 2>("as3dSndGetCone", "fun [S3d H3d] [I I I]",
                              "Answers [inside angle, outside angle, outside volume]: the angles "
                              "in degrees (360 and 360 until set), the volume on the 0..100 scale "
                              "(0 until set); nil for a node whose sound is not loaded."),
    native<as3dSndSetDistance, 4>(
        "as3dSndSetDistance", "fun [S3d H3d I I] H3d",
        "Sets the sound's distances in hundredths: the minimum, within which it is at full volume "
        "(nil: 100), and the maximum, beyond which it is muted (nil: none). 0 or less gives the "
        "smallest distance, 0.0001 units; the two are not put in order. Answers the node's handle; "
        "nil for a node whose sound is not loaded."),
    native<as3dSndGetDistance, 2>(
        "as3dSndGetDistance", "fun [S3d H3d] [I I]",
        "Answers [minimum, maximum] in hundredths (100 and nil until set), the maximum nil when "
        "there is none; nil for a node whose sound is not loaded."),
    native<as3dSndEnable, 2>(
        "as3dSndEnable", "fun [S3d H3d] H3d",
        "Turns 3D processing on for the node's sound (a new sound node has it on); it is heard in "
        "3D while its session has the active listener. Answers the node's handle; nil for a node "
        "whose sound is not loaded."),
    native<as3dSndDisable, 2>(
        "as3dSndDisable", "fun [S3d H3d] H3d",
        "Turns 3D processing off for the node's sound: it plays as a plain sound, wherever the "
        "node is. Answers the node's handle; nil for a node whose sound is not loaded."),
};

}  // namespace

// No object type is registered here, because the nodes reach scripts as session handles and not as
// host objects of their own.
int register3DSound(Machine* m) { return registerNativeGroup(m, "3D Sound", k3DSoundRows); }
