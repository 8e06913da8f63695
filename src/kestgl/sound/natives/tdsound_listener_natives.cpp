#include "sound/natives/tdsound_listener_natives.h"

#include "dsound/dsound.h"
#include "host/native_args.h"
#include "host/tuple_args.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_settings.h"
#include "sound/sound_state.h"

using tark::FloatValue;

namespace {

// The listener behind a live DSListener3D value: a kind of
// NativeArgs::object.
struct DsListenerKind {
    ds::Listener3D* Of(Machine* m, Word value) const {
        if (!kDsListenerObjects.Of(m, value)) return nullptr;
        return gListener3D;
    }
};
constexpr DsListenerKind kDsListeners{};

int SETDistanceFactor(Machine* m) {
    return tdsound::setFloat(m, kDsListeners, &ds::Listener3D::setDistanceFactor);
}
int SETDopplerFactor(Machine* m) {
    return tdsound::setFloat(m, kDsListeners, &ds::Listener3D::setDopplerFactor);
}
int SETRollOffFactor(Machine* m) {
    return tdsound::setFloat(m, kDsListeners, &ds::Listener3D::setRolloffFactor);
}
int SETListenerPosition3D(Machine* m) {
    return tdsound::setVector(m, kDsListeners, &ds::Listener3D::setPosition);
}
int SETListenerVelocity3D(Machine* m) {
    return tdsound::setVector(m, kDsListeners, &ds::Listener3D::setVelocity);
}

int SETListenerOrientation(Machine* m) {
    NativeArgs a(m, 7);
    ds::Listener3D* l = a.object(0, kDsListeners);
    float v[6];
    bool ok = l != nullptr;
    for (int i = 0; i < 6 && ok; i++) ok = finiteFloatArg(a, i + 1, &v[i]);
    if (!ok) return a.refuse();
    return tdsound::answerSet(
        a, l->setOrientation(v[0], v[1], v[2], v[3], v[4], v[5], ds::APPLY_DEFERRED));
}

int GETDistanceFactor(Machine* m) {
    return tdsound::getFloat(m, kDsListeners, &ds::Listener3D::getDistanceFactor);
}
int GETDopplerFactor(Machine* m) {
    return tdsound::getFloat(m, kDsListeners, &ds::Listener3D::getDopplerFactor);
}
int GETRollOffFactor(Machine* m) {
    return tdsound::getFloat(m, kDsListeners, &ds::Listener3D::getRolloffFactor);
}
int GETListenerPosition3D(Machine* m) {
    return tdsound::getVector(m, kDsListeners, &ds::Listener3D::getPosition);
}
int GETListenerVelocity3D(Machine* m) {
    return tdsound::getVector(m, kDsListeners, &ds::Listener3D::getVelocity);
}

int GETListenerOrientation3D(Machine* m) {
    NativeArgs a(m, 1);
    ds::Listener3D* l = a.object(0, kDsListeners);
    ds::Vector3 front{}, top{};
    if (!l || kern::failed(l->getOrientation(&front, &top))) return a.refuse();
    TupleAnswer answer(m);
    for (const ds::Vector3& v : {front, top}) {
        answer.Add(FloatValue(v.x));
        answer.Add(FloatValue(v.y));
        answer.Add(FloatValue(v.z));
        answer.Close(3);
    }
    answer.Close(2);
    return a.answer(answer);
}

int COMMITSoundSettings(Machine* m) {
    NativeArgs a(m, 1);
    ds::Listener3D* l = a.object(0, kDsListeners);
    if (!l || kern::failed(l->commitDeferredSettings())) return a.refuse();
    return a.answerInt(1);
}

const NativeRow kTdsoundListenerRows[] = {
    native("_SETDistanceFactor", SETDistanceFactor, 2, "fun [DSListener3D F] DSListener3D"),
    native("_SETDopplerFactor", SETDopplerFactor, 2, "fun [DSListener3D F] DSListener3D"),
    native("_SETRollOffFactor", SETRollOffFactor, 2, "fun [DSListener3D F] DSListener3D"),
    native("_SETListenerPosition3D", SETListenerPosition3D, 4,
           "fun [DSListener3D F F F] DSListener3D"),
    native("_SETListenerVelocity3D", SETListenerVelocity3D, 4,
           "fun [DSListener3D F F F] DSListener3D"),
    native("_SETListenerOrientation", SETListenerOrientation, 7,
           "fun [DSListener3D F F F F F F] DSListener3D"),
    native("_GETDistanceFactor", GETDistanceFactor, 1, "fun [DSListener3D] F"),
    native("_GETDopplerFactor", GETDopplerFactor, 1, "fun [DSListener3D] F"),
    native("_GETRollOffFactor", GETRollOffFactor, 1, "fun [DSListener3D] F"),
    native("_GETListenerPosition3D", GETListenerPosition3D, 1, "fun [DSListener3D] [F F F]"),
    native("_GETListenerVelocity3D", GETListenerVelocity3D, 1, "fun [DSListener3D] [F F F]"),
    // The type names the pair of vectors the native answers.
    native("_GETListenerOrientation3D", GETListenerOrientation3D, 1,
           "fun [DSListener3D] [[F F F] [F F F]]"),
    native("_COMMITSoundSettings", COMMITSoundSettings, 1, "fun [DSListener3D] I"),
};

}  // namespace

NativeRows tdsoundListenerRows() { return kTdsoundListenerRows; }
