/*
 * Lets scripts make, change, read, delete and find particle effects. Arguments are checked first,
 * and an effect is made or changed only when they have all passed. A new effect joins its session
 * through AddEffect and then gets a handle from the session's node table. Emitters hold plain
 * pointers to effects, so a change made here acts on each emitter linked to the effect at its next
 * update. effectVector and addEffectVector must stay mirror images: both reverse z, so a vector
 * read back can be passed in again.
 */
#include <new>

#include "handles/handle_table.h"
#include "particles/natives/particle_args.h"
#include "particles/natives/particle_natives.h"
#include "particles/particle_effect.h"
#include "particles/particle_session.h"
#include "scene/object_type.h"
#include "scene/session.h"

namespace {

// An effect vector [x y z]: hundredths with z reversed, as scene vectors.
// Its components are not tested for nil (a nil one reads as no number).
// False for a word that is no tuple of three.
bool effectVector(Machine* m, Word tuple, KVector3* out) {
    ScriptVectorF v;
    // `*out` is written only once the tuple has passed: [100.0 200.0 300.0] becomes (1, 2, -3).
    if (!checkVectorAtLeast(m, tuple, &v)) return false;
    *out = KVector3(hundredthsFToEngine(v.x), hundredthsFToEngine(v.y), -hundredthsFToEngine(v.z));
    return true;
}

// A vector argument that may be nil (then `*out` is left as it is).
bool optionalVector(const NativeArgs& a, int i, KVector3* out) {
    return a.isNil(i) || effectVector(a.machine(), a.word(i), out);
}

bool effectTypeArg(const NativeArgs& a, int i, int* type) {
    std::int32_t t = 0;
    // An unknown type is refused here because ApplyEffects would pass over it without a word.
    if (!a.checkInt(i, &t) || !IsEffectType(t)) return false;
    *type = t;
    return true;
}

void addEffectVector(TupleAnswer& t, const KVector3& v) {
    t.Add(tark::FloatValue(toHundredths(v.x)));
    t.Add(tark::FloatValue(toHundredths(v.y)));
    t.Add(tark::FloatValue(-toHundredths(v.z)));
    // Folds the last three values into one tuple, so that M3getEffect's Close(4) finds four: the
    // type and three vectors.
    t.Close(3);
}

int M3createEffect(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    int type = 0;
    KVector3 va, vb, vc;
    if (!s || a.isNil(1) || !effectTypeArg(a, 1, &type) || a.isNil(2) ||
        !effectVector(a.machine(), a.word(2), &va) || !optionalVector(a, 3, &vb) ||
        !optionalVector(a, 4, &vc))
        return a.refuse();
    auto* e = new (std::nothrow) ParticleEffect(type, va, vb, vc);
    if (!e) return a.answerNil();
    // Until AddEffect succeeds the effect belongs to this function, which must delete it on
    // failure; no handle exists yet.
    if (!AddEffect(*s.session, e)) {
        delete e;
        return a.answerNil();
    }
    return answerNewHandle(a, newNodeHandle(a.machine(), e, s.nodes));
}

int M3setEffect(NativeArgs& a) {
    ParticleEffect* e = a.object(1, effectsOf(a.object(0, kSessions)));
    if (!e) return a.refuse();
    // The current values are the defaults for nil arguments. Set gets them all together at the
    // end, so a refusal halfway leaves the effect as it was.
    int type = e->effectType;
    KVector3 va = e->vectorA, vb = e->vectorB, vc = e->vectorC;
    if ((!a.isNil(2) && !effectTypeArg(a, 2, &type)) || !optionalVector(a, 3, &va) ||
        !optionalVector(a, 4, &vb) || !optionalVector(a, 5, &vc))
        return a.refuse();
    e->Set(type, va, vb, vc);
    return a.answerInt(0);
}

int M3getEffect(NativeArgs& a) {
    const ParticleEffect* e = a.object(1, effectsOf(a.object(0, kSessions)));
    if (!e) return a.refuse();
    TupleAnswer answer(a.machine());
    answer.Add(tark::IntValue(e->effectType));
    addEffectVector(answer, e->vectorA);
    addEffectVector(answer, e->vectorB);
    // For kEffectChaotic1 this is the walk's present value, since EmitterNode::Update rewrites
    // vectorC at each step. For the same reason a nil C in M3setEffect lets the walk go on from
    // where it is.
    addEffectVector(answer, e->vectorC);
    answer.Close(4);
    return a.answer(answer);
}

int M3delEffect3d(NativeArgs& a) {
    return deleteHandled(a, kObjEffect, [](Session& session, NamedObject* object) {
        DeleteEffect(session, static_cast<ParticleEffect*>(object));
    });
}

int M3getHEffect3d(NativeArgs& a) {
    return answerHandleNamed(a, &SessionArg::nodes, [](Session& session, const char* name) {
        return NewestEffectNamed(session, name);
    });
}

// M3setEffect's text holds a TAB before the result type, as scripts know it.
const NativeRow kEffectNativeRows[] = {
    native<M3createEffect, 5>(
        "M3createEffect", "fun [S3d I [F F F] [F F F] [F F F]] HEffect3d",
        "Makes a particle effect and answers its handle: an EFFECT_ type and its vectors A, "
        "B and C in hundredths, z reversed as in the node natives (nil B or C: [0 0 0]; A is "
        "required). Link it to emitters with M3linkEffectList. Nil for another type."),
    native<M3setEffect, 6>("M3setEffect", "fun [S3d HEffect3d I [F F F] [F F F] [F F F]]\tI",
                           "Changes an effect's type and vectors A, B, C, as M3createEffect "
                           "takes them, and answers 0; nil keeps one."),
    native<M3getEffect, 2, AnswerForm::Pushed>(
        "M3getEffect", "fun [S3d HEffect3d] [I [F F F] [F F F] [F F F]]",
        "Answers an effect as [type A B C], as M3createEffect takes them."),
    native<M3delEffect3d, 2>("M3delEffect3d", "fun [S3d HEffect3d] I",
                             "Unlinks an effect from every emitter, deletes it and answers 0; "
                             "its handle reads as released."),
    native<M3getHEffect3d, 2>("M3getHEffect3d", "fun [S3d S] HEffect3d",
                              "Answers the effect of that name (the newest of several); nil for "
                              "none."),
};

}  // namespace

NativeRows effectNativeRows() { return kEffectNativeRows; }
