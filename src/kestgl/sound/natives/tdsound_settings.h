// The setters and getters the deprecated group's 3D buffers and listener
// share: objectOf finds the 3D buffer or the listener behind the first
// argument (null when refused); each setting is deferred until the commit.
#pragma once

#include "dsound/dsound.h"
#include "host/args.h"
#include "host/tuple_args.h"
#include "kernel/com.h"
#include "sound/natives/tdsound_args.h"

namespace tdsound {

// The setter's answer: its first argument, nil when the device refused.
inline int answerSet(Machine* m, kern::Result r) { return kern::failed(r) ? answerNil(m) : 0; }

template <auto objectOf, class Set>
int setFloat(Machine* m, Set set) {
    Word a[2];
    takeArgs(m, a, 2);
    auto* o = objectOf(m, a[0]);
    float v = 0;
    if (!o || !floatArgOf(a[1], &v)) return answerNil(m);
    return answerSet(m, (o->*set)(v, ds::APPLY_DEFERRED));
}

template <auto objectOf, class Set>
int setVector(Machine* m, Set set) {
    Word a[4];
    takeArgs(m, a, 4);
    auto* o = objectOf(m, a[0]);
    float x = 0, y = 0, z = 0;
    if (!o || !floatArgOf(a[1], &x) || !floatArgOf(a[2], &y) || !floatArgOf(a[3], &z)) {
        return answerNil(m);
    }
    return answerSet(m, (o->*set)(x, y, z, ds::APPLY_DEFERRED));
}

template <auto objectOf, class Get>
int getFloat(Machine* m, Get get) {
    auto* o = objectOf(m, Host().HostGetStack(m, 0));
    float v = 0;
    if (!o || kern::failed((o->*get)(&v))) return answerNil(m);
    return answerWord(m, tark::FloatValue(v));
}

template <auto objectOf, class Get>
int getVector(Machine* m, Get get) {
    auto* o = objectOf(m, Host().HostGetStack(m, 0));
    ds::Vector3 v{};
    if (!o || kern::failed((o->*get)(&v))) return answerNil(m);
    return answerTuple(m, {tark::FloatValue(v.x), tark::FloatValue(v.y), tark::FloatValue(v.z)});
}

}  // namespace tdsound
