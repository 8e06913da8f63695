#include "particles/natives/effect_natives.h"

#include <new>

#include "particles/natives/particle_args.h"
#include "particles/particle_effect.h"
#include "particles/particle_session.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "session/handle_table.h"
#include "session/vector_units.h"

using tark::BlockRef;

namespace {

// An effect vector [x y z]: hundredths with z reversed, as scene vectors.
// Its components are not tested for nil (a nil one reads as no number).
// False for a word that is no tuple of three.
bool effectVector(Machine* m, Word tuple, KVector3* out) {
    Word f[3];
    if (!tupleFields(m, tuple, 3, f)) return false;
    *out = vectorFToEngine(floatArg(f[0]), floatArg(f[1]), floatArg(f[2]));
    return true;
}

// A vector argument that may be nil (then `*out` is left as it is).
bool optionalVector(Machine* m, Word tuple, KVector3* out) {
    return tuple == NIL_VALUE || effectVector(m, tuple, out);
}

bool effectTypeArg(Word w, int* type) {
    long long t = 0;
    if (!checkedIntArg(w, &t) || !IsEffectType(t)) return false;
    *type = static_cast<int>(t);
    return true;
}

StackAnswer& effectVectorAnswer(StackAnswer& a, const KVector3& v) {
    const ScriptVectorF s = vectorFToScript(v);
    return a.Float(s.x).Float(s.y).Float(s.z).Tuple(3);
}

}  // namespace

int M3createEffect(Machine* m) {
    Word a[5];
    takeArgs(m, a, 5);
    SessionArg s;
    int type = 0;
    KVector3 va, vb, vc;
    if (!sessionArg(m, a[0], &s) || a[1] == NIL_VALUE || !effectTypeArg(a[1], &type) ||
        a[2] == NIL_VALUE || !effectVector(m, a[2], &va) || !optionalVector(m, a[3], &vb) ||
        !optionalVector(m, a[4], &vc))
        return answerNil(m);
    auto* e = new (std::nothrow) ParticleEffect(type, va, vb, vc);
    if (!e) return answerNil(m);
    if (!AddEffect(*s.session, e)) {
        delete e;
        return answerNil(m);
    }
    return answerNewHandle(m, newNodeHandle(m, e, s.nodes));
}

int M3setEffect(Machine* m) {
    Word a[6];
    takeArgs(m, a, 6);
    SessionArg s;
    if (!sessionArg(m, a[0], &s)) return answerNil(m);
    ParticleEffect* e = effectArg(m, s, a[1]);
    if (!e) return answerNil(m);
    int type = e->effectType;
    KVector3 va = e->vectorA, vb = e->vectorB, vc = e->vectorC;
    if ((a[2] != NIL_VALUE && !effectTypeArg(a[2], &type)) || !optionalVector(m, a[3], &va) ||
        !optionalVector(m, a[4], &vb) || !optionalVector(m, a[5], &vc))
        return answerNil(m);
    e->Set(type, va, vb, vc);
    return answerInt(m, 0);
}

int M3getEffect(Machine* m) {
    Word a[2];
    takeAllArgs(m, a, 2);
    SessionArg s;
    if (!sessionArg(m, a[0], &s)) return pushAnswer(m, NIL_VALUE);
    const ParticleEffect* e = effectArg(m, s, a[1]);
    if (!e) return pushAnswer(m, NIL_VALUE);
    StackAnswer answer(m);
    answer.Int(e->effectType);
    effectVectorAnswer(answer, e->vectorA);
    effectVectorAnswer(answer, e->vectorB);
    effectVectorAnswer(answer, e->vectorC);
    return answer.Tuple(4).status();
}

int M3delEffect3d(Machine* m) {
    return deleteHandled(m, kObjEffect, [](Session& session, NamedObject* object) {
        DeleteEffect(session, static_cast<ParticleEffect*>(object));
    });
}

int M3getHEffect3d(Machine* m) {
    return answerHandleNamed(m, &SessionArg::nodes, [](Session& session, const char* name) {
        return NewestEffectNamed(session, name);
    });
}
