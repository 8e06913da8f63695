#include "particles/natives/emitter_natives.h"

#include <cmath>
#include <new>

#include "host/script_lists.h"
#include "particles/emitter_node.h"
#include "particles/natives/particle_args.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/session.h"
#include "session/handle_table.h"

using tark::BlockRef;

namespace {

// Emitter states a script sets.
enum ScriptEmitterState : int {
    kPclDisable = 0,
    kPclEnable = 2,
    kPclRestart = 4,
};

// Takes the count arguments of a (session, emitter, ...) native.
bool takeEmitter(Machine* m, Word* args, int count, SessionArg* s, EmitterNode** e) {
    takeArgs(m, args, count);
    if (!sessionArg(m, args[0], s)) return false;
    *e = emitterArg(m, *s, args[1]);
    return *e != nullptr;
}

// An emitter vector [x y z] in hundredths, z as given; a nil component takes
// the fallback's. False for a word that is no tuple of three.
bool emitterVector(Machine* m, Word tuple, const KVector3& fallback, KVector3* out) {
    Word f[3];
    if (!tupleFields(m, tuple, 3, f)) return false;
    const float fallbacks[3] = {fallback.x, fallback.y, fallback.z};
    float c[3];
    for (int i = 0; i < 3; i++) c[i] = f[i] == NIL_VALUE ? fallbacks[i] : hundredths(f[i]);
    *out = KVector3(c[0], c[1], c[2]);
    return true;
}

// The volume field of the tuple: nil gives the sphere, a kind outside 1..4
// (or a value that is no integer) refuses.
bool volumeField(Word w, int* volume) {
    if (w == NIL_VALUE) {
        *volume = kVolumeSphere;
        return true;
    }
    long long v = 0;
    if (!checkedIntArg(w, &v) || !IsEmissionVolume(v)) return false;
    *volume = static_cast<int>(v);
    return true;
}

StackAnswer& emitterVectorAnswer(StackAnswer& a, const KVector3& v) {
    return a.Float(toHundredths(v.x)).Float(toHundredths(v.y)).Float(toHundredths(v.z)).Tuple(3);
}

bool releasedHandle(Machine* m, Word handle) {
    Word field0 = 0;
    return tupleFields(m, handle, 1, &field0) && field0 == 0;
}

// The handles of objects, as a list in their order; nil for none.
template <class Objects>
int answerHandleList(Machine* m, const SessionArg& s, const Objects& objects) {
    auto& h = Host();
    // The session rides on top while the elements are looked up and pushed.
    int status = h.HostPush(m, s.value);
    if (status != 0) return status;
    ScriptListBuilder list(m);
    for (const void* object : objects) {
        status = list.PushBelowTop(handleWordOf(m, s.nodes, object));
        if (status != 0) return status;
    }
    h.HostPop(m);
    return list.Close();
}

// Takes (session, emitter, list), empties the emitter's list, then links
// each element; every element is checked before anything is linked.
template <class Clear, class Link>
int linkList(Machine* m, Clear clear, Link link) {
    Word a[3];
    SessionArg s;
    EmitterNode* e = nullptr;
    if (!takeEmitter(m, a, 3, &s, &e)) return answerNil(m);
    clear(*e);
    if (a[2] == NIL_VALUE) return answerInt(m, 0);
    std::vector<Word> elements;
    if (!listElements(m, a[2], &elements)) return answerNil(m);
    for (Word w : elements) {
        if (w == NIL_VALUE) return answerNil(m);
    }
    // A released handle, or one of another session or kind, links nothing.
    for (Word w : elements) link(*e, s, w);
    return answerInt(m, static_cast<std::int32_t>(elements.size()));
}

}  // namespace

int M3createEmitter(Machine* m) {
    Word a[4];
    takeArgs(m, a, 4);
    SessionArg s;
    if (!sessionArg(m, a[0], &s) || !s.session->worldRoot) return answerNil(m);
    EmitterParams p;
    p.session = s.session;
    // Not tested for nil: nil sets every flag.
    p.flags = intArg(a[1]);
    p.duration = a[2] == NIL_VALUE ? 0.0f : hundredths(a[2]);
    p.volume = kVolumeSphere;
    p.vectorA = KVector3(1.0f, 0.0f, 0.0f);
    if (a[3] != NIL_VALUE) {
        Word f[3];
        if (!tupleFields(m, a[3], 3, f) || !volumeField(f[0], &p.volume)) return answerNil(m);
        const KVector3 zero;
        if (f[1] != NIL_VALUE && !emitterVector(m, f[1], zero, &p.vectorA)) return answerNil(m);
        if (f[2] != NIL_VALUE && !emitterVector(m, f[2], zero, &p.vectorB)) return answerNil(m);
    }
    auto* e = new (std::nothrow) EmitterNode(p);
    if (!e) return answerNil(m);
    // The render lists take it in at their next rebuild.
    e->Attach(s.session->worldRoot);
    return answerNewHandle(m, newNodeHandle(m, e, s.nodes));
}

int M3setEmitter(Machine* m) {
    Word a[5];
    SessionArg s;
    EmitterNode* e = nullptr;
    if (!takeEmitter(m, a, 5, &s, &e)) return answerNil(m);
    const int flags = a[2] == NIL_VALUE ? e->flags : intArg(a[2]);
    const float duration = a[3] == NIL_VALUE ? e->duration : hundredths(a[3]);
    int volume = e->volume;
    KVector3 va = e->vectorA, vb = e->vectorB;
    if (a[4] != NIL_VALUE) {
        Word f[3];
        if (!tupleFields(m, a[4], 3, f) || !volumeField(f[0], &volume)) return answerNil(m);
        if (f[1] != NIL_VALUE && !emitterVector(m, f[1], e->vectorA, &va)) return answerNil(m);
        if (f[2] == NIL_VALUE)
            vb = KVector3();
        else if (!emitterVector(m, f[2], e->vectorB, &vb))
            return answerNil(m);
    }
    e->SetParameters(flags, duration, volume, va, vb);
    return answerInt(m, 0);
}

int M3getEmitter(Machine* m) {
    Word a[2];
    takeAllArgs(m, a, 2);
    SessionArg s;
    if (!sessionArg(m, a[0], &s)) return pushAnswer(m, NIL_VALUE);
    const EmitterNode* e = emitterArg(m, s, a[1]);
    if (!e) return pushAnswer(m, NIL_VALUE);
    StackAnswer answer(m);
    answer.Int(e->flags).Float(toHundredths(e->duration)).Int(e->volume);
    emitterVectorAnswer(answer, e->vectorA);
    emitterVectorAnswer(answer, e->vectorB);
    return answer.Tuple(3).Tuple(3).status();
}

int M3setEmitterState(Machine* m) {
    Word a[3];
    SessionArg s;
    EmitterNode* e = nullptr;
    if (!takeEmitter(m, a, 3, &s, &e)) return answerNil(m);
    long long state = 0;
    if (!checkedIntArg(a[2], &state)) return answerNil(m);
    switch (state) {
        case kPclEnable: e->stateFlags |= kEmitterEmitting; return answerInt(m, kPclEnable);
        case kPclRestart:
            // Live particles stay; only the clock starts again.
            e->emissionCounter = 0;
            e->elapsed = 0.0f;
            e->stateFlags |= kEmitterEmitting;
            return answerInt(m, kPclEnable);
        case kPclDisable:
            e->emissionCounter = 0;
            e->stateFlags &= ~static_cast<std::uint32_t>(kEmitterEmitting);
            e->elapsed = 0.0f;
            return answerInt(m, kPclDisable);
        default: return answerNil(m);
    }
}

int M3getEmitterState(Machine* m) {
    Word a[2];
    SessionArg s;
    EmitterNode* e = nullptr;
    if (!takeEmitter(m, a, 2, &s, &e)) return answerNil(m);
    return answerInt(m, (e->stateFlags & kEmitterEmitting) ? e->particleCount : 0);
}

int M3setEmitterTimestep(Machine* m) {
    Word a[3];
    SessionArg s;
    EmitterNode* e = nullptr;
    if (!takeEmitter(m, a, 3, &s, &e) || a[2] == NIL_VALUE) return answerNil(m);
    const float step = std::fabs(floatArg(a[2]));
    // 0 keeps the step; so does a step that is no finite number, which
    // would stop every particle's clock for good.
    if (step != 0.0f && std::isfinite(step)) {
        // The number of emitting steps taken so far is kept.
        e->elapsed = step / e->timeStep * e->elapsed;
        e->timeStep = step;
    }
    return answerWord(m, tark::FloatValue(e->timeStep));
}

int M3getEmitterTimestep(Machine* m) {
    Word a[2];
    SessionArg s;
    EmitterNode* e = nullptr;
    if (!takeEmitter(m, a, 2, &s, &e)) return answerNil(m);
    return answerWord(m, tark::FloatValue(e->timeStep));
}

int M3setParticleFather(Machine* m) {
    Word a[3];
    SessionArg s;
    EmitterNode* e = nullptr;
    if (!takeEmitter(m, a, 3, &s, &e) || a[2] == NIL_VALUE) return answerNil(m);
    if (releasedHandle(m, a[2])) {
        e->father = nullptr;
        return answerInt(m, 0);
    }
    // A positioned node of this session.
    SceneNode* father = treeNodeArg(m, s, a[2]);
    if (!father) return answerNil(m);
    e->father = father;
    return answerInt(m, 0);
}

int M3linkParticleList(Machine* m) {
    return linkList(
        m, [](EmitterNode& e) { e.ClearLinks(); },
        [m](EmitterNode& e, const SessionArg& s, Word w) {
            e.LinkParticleType(particleTypeArg(m, s, w));
        });
}

int M3linkEffectList(Machine* m) {
    return linkList(
        m,
        [](EmitterNode& e) {
            e.effectsLinked = 0;
            e.effects.clear();
        },
        [m](EmitterNode& e, const SessionArg& s, Word w) { e.LinkEffect(effectArg(m, s, w)); });
}

int M3getLinkedParticleList(Machine* m) {
    Word a[2];
    takeAllArgs(m, a, 2);
    SessionArg s;
    if (!sessionArg(m, a[0], &s)) return pushAnswer(m, NIL_VALUE);
    const EmitterNode* e = emitterArg(m, s, a[1]);
    if (!e) return pushAnswer(m, NIL_VALUE);
    std::vector<const void*> types;
    for (const ParticleLink& l : e->links) types.push_back(l.type);
    return answerHandleList(m, s, types);
}

int M3getLinkedEffectList(Machine* m) {
    Word a[2];
    takeAllArgs(m, a, 2);
    SessionArg s;
    if (!sessionArg(m, a[0], &s)) return pushAnswer(m, NIL_VALUE);
    const EmitterNode* e = emitterArg(m, s, a[1]);
    if (!e) return pushAnswer(m, NIL_VALUE);
    return answerHandleList(m, s, e->effects);
}
