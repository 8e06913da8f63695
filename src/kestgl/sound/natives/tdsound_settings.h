// The setters and getters the deprecated group's 3D buffers and listener
// share: the kind finds the 3D buffer or the listener behind the first
// argument (null when refused); each setting is deferred until the commit.
#pragma once

#include "dsound/dsound.h"
#include "host/native_args.h"
#include "kernel/com.h"
#include "sound/natives/tdsound_args.h"

namespace tdsound {

// The setter's answer: its first argument, nil when the device refused.
inline int answerSet(NativeArgs& a, kern::Result r) {
    return kern::failed(r) ? a.answerNil() : a.answerFirst();
}

template <class Kind, class Set>
int setFloat(NativeArgs& a, const Kind& kind, Set set) {
    auto* o = a.object(0, kind);
    float v = 0;
    if (!o || !finiteFloatArg(a, 1, &v)) return a.refuse();
    return answerSet(a, (o->*set)(v, ds::APPLY_DEFERRED));
}

template <class Kind, class Set>
int setVector(NativeArgs& a, const Kind& kind, Set set) {
    auto* o = a.object(0, kind);
    float x = 0, y = 0, z = 0;
    if (!o || !finiteFloatArg(a, 1, &x) || !finiteFloatArg(a, 2, &y) || !finiteFloatArg(a, 3, &z)) {
        return a.refuse();
    }
    return answerSet(a, (o->*set)(x, y, z, ds::APPLY_DEFERRED));
}

template <class Kind, class Get>
int getFloat(NativeArgs& a, const Kind& kind, Get get) {
    auto* o = a.object(0, kind);
    float v = 0;
    if (!o || kern::failed((o->*get)(&v))) return a.refuse();
    return a.answerFloat(v);
}

template <class Kind, class Get>
int getVector(NativeArgs& a, const Kind& kind, Get get) {
    auto* o = a.object(0, kind);
    ds::Vector3 v{};
    if (!o || kern::failed((o->*get)(&v))) return a.refuse();
    return a.answerTuple({tark::FloatValue(v.x), tark::FloatValue(v.y), tark::FloatValue(v.z)});
}

}  // namespace tdsound
