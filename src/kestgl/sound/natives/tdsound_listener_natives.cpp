/*
 * Natives for the 3D listener of the sound device. A script value is only a handle: kDsListeners
 * checks that it is live and then gives the one shared gListener3D. Setters hand their values to
 * the device as deferred, and COMMITSoundSettings applies them together with the waiting settings
 * of the 3D buffers. Getters answer committed values, so a script that sets and then reads without
 * a commit still gets the old ones.
 */
#include "dsound/dsound.h"
#include "host/native_args.h"
#include "host/tuple_args.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_rows.h"
#include "sound/natives/tdsound_settings.h"
#include "sound/sound_state.h"

using tark::FloatValue;

namespace {

// The listener behind a live DSListener3D value: a kind of
// NativeArgs::object.
struct DsListenerKind {
    ds::Listener3D* Of(Machine* m, Word value) const {
        // The handle is only tested, not used to choose a listener. Two live handles reach the
        // same device listener, so what is set through one is read back through the other.
        if (!kDsListenerObjects.Of(m, value)) return nullptr;
        // May be null even for a live handle, when the device has no 3D listener; the natives then
        // refuse.
        return gListener3D;
    }
};
constexpr DsListenerKind kDsListeners{};

int SETDistanceFactor(NativeArgs& a) {
    // The shared helper reads the float and calls the given method. The natives for the three
    // factors differ only in the member pointer they pass.
    return tdsound::setFloat(a, kDsListeners, &ds::Listener3D::setDistanceFactor);
}
int SETDopplerFactor(NativeArgs& a) {
    return tdsound::setFloat(a, kDsListeners, &ds::Listener3D::setDopplerFactor);
}
int SETRollOffFactor(NativeArgs& a) {
    return tdsound::setFloat(a, kDsListeners, &ds::Listener3D::setRolloffFactor);
}
int SETListenerPosition3D(NativeArgs& a) {
    // The same kind serves vectors: x, y and z are arguments 1 to 3, after the listener.
    return tdsound::setVector(a, kDsListeners, &ds::Listener3D::setPosition);
}
int SETListenerVelocity3D(NativeArgs& a) {
    return tdsound::setVector(a, kDsListeners, &ds::Listener3D::setVelocity);
}

int SETListenerOrientation(NativeArgs& a) {
    ds::Listener3D* l = a.object(0, kDsListeners);
    float v[6];
    bool ok = l != nullptr;
    // Argument 0 is the listener, so v[i] comes from argument i + 1: v[0] to v[2] are the front
    // vector from arguments 1 to 3, v[3] to v[5] the top vector from 4 to 6. The loop ends at the
    // first value that is nil or not finite.
    for (int i = 0; i < 6 && ok; i++) ok = finiteFloatArg(a, i + 1, &v[i]);
    if (!ok) return a.refuse();
    // Reached only with all six values read, and both vectors go in one call, so the device does
    // not get a new front with an old top.
    return tdsound::answerSet(
        a, l->setOrientation(v[0], v[1], v[2], v[3], v[4], v[5], ds::APPLY_DEFERRED));
}

int GETDistanceFactor(NativeArgs& a) {
    // The getters use the same kind as the setters, so a dead handle is turned away in the same
    // manner.
    return tdsound::getFloat(a, kDsListeners, &ds::Listener3D::getDistanceFactor);
}
int GETDopplerFactor(NativeArgs& a) {
    return tdsound::getFloat(a, kDsListeners, &ds::Listener3D::getDopplerFactor);
}
int GETRollOffFactor(NativeArgs& a) {
    return tdsound::getFloat(a, kDsListeners, &ds::Listener3D::getRolloffFactor);
}
int GETListenerPosition3D(NativeArgs& a) {
    return tdsound::getVector(a, kDsListeners, &ds::Listener3D::getPosition);
}
int GETListenerVelocity3D(NativeArgs& a) {
    return tdsound::getVector(a, kDsListeners, &ds::Listener3D::getVelocity);
}

int GETListenerOrientation3D(NativeArgs& a) {
    ds::Listener3D* l = a.object(0, kDsListeners);
    ds::Vector3 front{}, top{};
    // A failed read is refused before the tuple is begun, so no half-built answer is left behind.
    if (!l || kern::failed(l->getOrientation(&front, &top))) return a.refuse();
    // The answer is built from the inside out: three floats are added and closed into a triple,
    // once for front and once for top, and the two triples are then closed into a pair. For the
    // default orientation that gives [[0 0 1] [0 1 0]].
    TupleAnswer answer(a.machine());
    for (const ds::Vector3& v : {front, top}) {
        answer.Add(FloatValue(v.x));
        answer.Add(FloatValue(v.y));
        answer.Add(FloatValue(v.z));
        answer.Close(3);
    }
    // Counts the two triples just made, not the six floats.
    answer.Close(2);
    return a.answer(answer);
}

int COMMITSoundSettings(NativeArgs& a) {
    ds::Listener3D* l = a.object(0, kDsListeners);
    // The commit belongs to the listener but reaches the 3D buffers too, so one call is enough
    // after setting up several sounds.
    if (!l || kern::failed(l->commitDeferredSettings())) return a.refuse();
    // Answers the number 1 and not the listener, unlike the setters.
    return a.answerInt(1);
}

// Argument counts include the listener, so the orientation setter has 7: the handle and two
// vectors of three floats. The group's sequence comes from kOrder, where these names must appear
// with the same spelling.
const NativeRow kTdsoundListenerRows[] = {
    native<SETDistanceFactor, 2>(
        "_SETDistanceFactor", "fun [DSListener3D F] DSListener3D",
        "Sets the listener's distance factor, metres per distance unit (default 1, above 0), which "
        "the device keeps; no mixing here depends on it. Like every listener setter it takes "
        "effect, and reads back, from the next _COMMITSoundSettings. Answers the listener; nil for "
        "a value the device refuses or when the device has no 3D listener."),
    native<SETDopplerFactor, 2>(
        "_SETDopplerFactor", "fun [DSListener3D F] DSListener3D",
        "Sets the Doppler factor, 0..10 (default 1), which the device keeps; no Doppler shift is "
        "mixed. From the next _COMMITSoundSettings; answers the listener, nil for a value outside "
        "0..10."),
    native<SETRollOffFactor, 2>(
        "_SETRollOffFactor", "fun [DSListener3D F] DSListener3D",
        "Sets how fast sounds fade with distance, 0 (not at all) to 10, 1 the normal rate: the "
        "factor as3dListenerSetRollOff sets in hundredths. From the next _COMMITSoundSettings; "
        "answers the listener, nil for a value outside 0..10."),
    native<SETListenerPosition3D, 4>(
        "_SETListenerPosition3D", "fun [DSListener3D F F F] DSListener3D",
        "Sets the listener's position (x, y, z) in the device's units and axes, as given; from the "
        "next _COMMITSoundSettings. The 3D Sound group's frames set it too, for a placed listener "
        "node. Answers the listener; nil for a value that is not finite."),
    native<SETListenerVelocity3D, 4>(
        "_SETListenerVelocity3D", "fun [DSListener3D F F F] DSListener3D",
        "Sets the listener's velocity (x, y, z) in the device's units per second, which the device "
        "keeps: it moves nothing and no Doppler shift is mixed. From the next "
        "_COMMITSoundSettings; answers the listener."),
    native<SETListenerOrientation, 7>(
        "_SETListenerOrientation", "fun [DSListener3D F F F F F F] DSListener3D",
        "Turns the listener: (listener, front x, y, z, top x, y, z), the way it faces and its up "
        "direction, neither zero (default front (0, 0, 1), top (0, 1, 0)); from the next "
        "_COMMITSoundSettings. Answers the listener; nil for a zero or not finite vector."),
    native<GETDistanceFactor, 1>(
        "_GETDistanceFactor", "fun [DSListener3D] F",
        "Answers the committed distance factor, metres per distance unit."),
    native<GETDopplerFactor, 1>("_GETDopplerFactor", "fun [DSListener3D] F",
                                "Answers the committed Doppler factor."),
    native<GETRollOffFactor, 1>("_GETRollOffFactor", "fun [DSListener3D] F",
                                "Answers the committed roll-off factor (1 is the normal rate)."),
    native<GETListenerPosition3D, 1>(
        "_GETListenerPosition3D", "fun [DSListener3D] [F F F]",
        "Answers the listener's committed position [x y z] in the device's units and axes."),
    native<GETListenerVelocity3D, 1>(
        "_GETListenerVelocity3D", "fun [DSListener3D] [F F F]",
        "Answers the listener's committed velocity [x y z] in the device's units per second."),
    // The type names the pair of vectors the native answers.
    native<GETListenerOrientation3D, 1>(
        "_GETListenerOrientation3D", "fun [DSListener3D] [[F F F] [F F F]]",
        "Answers the listener's committed orientation as [[front x y z] [top x y z]]."),
    native<COMMITSoundSettings, 1>(
        "_COMMITSoundSettings", "fun [DSListener3D] I",
        "Applies every 3D setting made since the last commit, of the listener and of every 3D "
        "buffer, and answers 1 (a frame of the 3D Sound group's listener commits too). Nil when "
        "the device has no 3D listener."),
};

}  // namespace

NativeRows tdsoundListenerRows() { return kTdsoundListenerRows; }
