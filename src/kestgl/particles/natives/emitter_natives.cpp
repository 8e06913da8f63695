/*
 * Gives scripts control of emitters: making them below the world root, setting their parameters,
 * time step and father, starting and stopping them, and linking particle types and effects.
 * Nothing here moves a particle; the natives write fields that EmitterNode::Update reads at its
 * next step. A new emitter has no links and does not emit, so a script must link a type and enable
 * the emitter before anything spawns. Emitter vectors keep the sign of z, unlike effect vectors.
 */
#include <cmath>
#include <new>

#include "handles/handle_table.h"
#include "host/native_table.h"
#include "host/script_lists.h"
#include "particles/emitter_node.h"
#include "particles/natives/particle_args.h"
#include "particles/natives/particle_natives.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/session.h"

namespace {

// Emitter states a script sets.
enum ScriptEmitterState : int {
    // These are commands, not bits to combine: M3setEmitterState takes exactly one of them, and
    // answers kPclEnable for a restart as well.
    kPclDisable = 0,
    kPclEnable = 2,
    kPclRestart = 4,
};

// The emitter of a (session, emitter, ...) native.
EmitterNode* emitterOf(const NativeArgs& a) {
    return a.object(1, emittersOf(a.object(0, kSessions)));
}

// An emitter vector [x y z] in hundredths, z as given; a nil component takes
// the fallback's. False for a word that is no tuple of three.
bool emitterVector(Machine* m, Word tuple, const KVector3& fallback, KVector3* out) {
    Word f[3];
    if (!checkTupleAtLeast(m, tuple, 3, f)) return false;
    const float fallbacks[3] = {fallback.x, fallback.y, fallback.z};
    float c[3];
    // Nil is tested before the conversion, and the fallback is already in engine units: with the
    // fallback (1, 0, 0), [nil 250.0 nil] gives (1, 2.5, 0).
    for (int i = 0; i < 3; i++) c[i] = f[i] == NIL_VALUE ? fallbacks[i] : hundredths(f[i]);
    *out = KVector3(c[0], c[1], c[2]);
    return true;
}

// The volume field of the tuple: nil gives the sphere, a kind outside 1..4
// (or a value that is no integer) refuses.
bool volumeField(Word w, int* volume) {
    std::int32_t v = 0;
    // SetParameters would turn an unknown kind into the sphere; testing here lets the script learn
    // of it, so 7 refuses and only nil means the sphere.
    if (!optInt(w, kVolumeSphere, &v) || !IsEmissionVolume(v)) return false;
    *volume = v;
    return true;
}

void addEmitterVector(TupleAnswer& t, const KVector3& v) {
    t.Add(tark::FloatValue(toHundredths(v.x)));
    t.Add(tark::FloatValue(toHundredths(v.y)));
    t.Add(tark::FloatValue(toHundredths(v.z)));
    t.Close(3);
}

bool releasedHandle(Machine* m, Word handle) {
    Word field0 = 0;
    // A released handle is a tuple whose first field is 0. The shape test has to come first, as
    // field0 starts at 0 and a word that is no tuple would otherwise pass for a released handle.
    return checkTupleAtLeast(m, handle, 1, &field0) && field0 == 0;
}

// The handles of objects, as a list in their order; nil for none.
template <class Objects>
int answerHandleList(NativeArgs& a, const SessionArg& s, const Objects& objects) {
    // The session stays on the stack while the elements are looked up and
    // pushed.
    if (const int status = a.hold(s.value)) return status;
    ScriptListBuilder list(a.machine());
    for (const void* object : objects) {
        // A status other than 0 ends the native at once and becomes its result, as with the hold
        // above.
        if (const int status = list.Push(handleWordOf(a.machine(), s.nodes, object))) {
            return status;
        }
    }
    return a.answer(list);
}

// Takes (session, emitter, list), empties the emitter's list, then links
// each element; every element is checked before anything is linked.
template <class Clear, class Link>
int linkList(NativeArgs& a, Clear clear, Link link) {
    const SessionArg s = a.object(0, kSessions);
    EmitterNode* e = a.object(1, emittersOf(s));
    if (!e) return a.refuse();
    // The old links go before the list is even read, so a refusal further down still leaves the
    // emitter without them.
    clear(*e);
    if (a.isNil(2)) return a.answerInt(0);
    std::vector<Word> elements;
    if (!listElements(a.machine(), a.word(2), &elements)) return a.refuse();
    for (Word w : elements) {
        if (w == NIL_VALUE) return a.refuse();
    }
    // A released handle, or one of another session or kind, links nothing.
    for (Word w : elements) link(*e, s, w);
    // This is the length of the list given, not the number of links made: three handles, one of
    // them released, answer 3 and link two.
    return a.answerInt(static_cast<std::int32_t>(elements.size()));
}

int M3createEmitter(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    // The root is tested before anything is made, as the new node is attached to it below.
    if (!s || !s.session->worldRoot) return a.refuse();
    EmitterParams p;
    p.session = s.session;
    // Not tested for nil: nil sets every flag.
    p.flags = a.rawInt(1);
    // Without kPclInfinit a duration of 0 still emits for one update. Update tests elapsed >
    // duration before it advances the clock: 0 > 0 fails and the update emits, then 0.01 > 0 stops
    // the emitter.
    p.duration = hundredthsOr(a, 2, 0.0f);
    p.volume = kVolumeSphere;
    // For the sphere, A.x divided by the type's life is the spawn speed, so this default carries a
    // particle one unit from its start over a full life, effects aside.
    p.vectorA = KVector3(1.0f, 0.0f, 0.0f);
    if (!a.isNil(3)) {
        Word f[3];
        if (!a.checkTupleAtLeast(3, 3, f) || !volumeField(f[0], &p.volume)) return a.refuse();
        // Components of a given A fall back to zero, not to the default above: [nil 200.0 nil]
        // gives (0, 2, 0), while a nil A keeps (1, 0, 0).
        const KVector3 zero;
        if (f[1] != NIL_VALUE && !emitterVector(a.machine(), f[1], zero, &p.vectorA))
            return a.refuse();
        if (f[2] != NIL_VALUE && !emitterVector(a.machine(), f[2], zero, &p.vectorB))
            return a.refuse();
    }
    auto* e = new (std::nothrow) EmitterNode(p);
    if (!e) return a.answerNil();
    // The render lists take it in at their next rebuild.
    e->Attach(s.session->worldRoot);
    return answerNewHandle(a, newNodeHandle(a.machine(), e, s.nodes));
}

int M3setEmitter(NativeArgs& a) {
    EmitterNode* e = emitterOf(a);
    if (!e) return a.refuse();
    const int flags = a.rawIntOr(2, e->flags);
    const float duration = hundredthsOr(a, 3, e->duration);
    int volume = e->volume;
    // All values are gathered in locals and handed over in one call, so a refusal for a bad tuple
    // leaves the emitter unchanged.
    KVector3 va = e->vectorA, vb = e->vectorB;
    if (!a.isNil(4)) {
        Word f[3];
        if (!a.checkTupleAtLeast(4, 3, f) || !volumeField(f[0], &volume)) return a.refuse();
        if (f[1] != NIL_VALUE && !emitterVector(a.machine(), f[1], e->vectorA, &va))
            return a.refuse();
        if (f[2] == NIL_VALUE)
            vb = KVector3();
        else if (!emitterVector(a.machine(), f[2], e->vectorB, &vb))
            return a.refuse();
    }
    // The sign of the duration is dropped in there. A duration now below the elapsed time stops
    // the emitter at its next update; a longer one does not wake an emitter that has already
    // stopped, which takes M3setEmitterState.
    e->SetParameters(flags, duration, volume, va, vb);
    return a.answerInt(0);
}

int M3getEmitter(NativeArgs& a) {
    const EmitterNode* e = emitterOf(a);
    if (!e) return a.refuse();
    TupleAnswer answer(a.machine());
    answer.Add(tark::IntValue(e->flags));
    answer.Add(tark::FloatValue(toHundredths(e->duration)));
    answer.Add(tark::IntValue(e->volume));
    addEmitterVector(answer, e->vectorA);
    addEmitterVector(answer, e->vectorB);
    // The first Close gathers volume, A and B into the inner tuple; the second gathers flags,
    // duration and that tuple.
    answer.Close(3);
    answer.Close(3);
    return a.answer(answer);
}

int M3setEmitterState(NativeArgs& a) {
    EmitterNode* e = emitterOf(a);
    std::int32_t state = 0;
    if (!e || !a.checkInt(2, &state)) return a.refuse();
    switch (state) {
        // The clock is left alone. If the duration has already run out, the next Update clears the
        // bit again, so only a restart, or a disable followed by an enable, gives a full new
        // duration.
        case kPclEnable: e->stateFlags |= kEmitterEmitting; return a.answerInt(kPclEnable);
        case kPclRestart:
            // Live particles stay; only the clock starts again.
            e->emissionCounter = 0;
            e->elapsed = 0.0f;
            e->stateFlags |= kEmitterEmitting;
            return a.answerInt(kPclEnable);
        case kPclDisable:
            // From 0 the next emitting update counts to 1, and there Update zeroes each link's
            // spawnedInCycle. Old counts left standing would hold back new particles: at rate 3,
            // count 2 and 300 already spawned, 6 - 300 gives none.
            e->emissionCounter = 0;
            e->stateFlags &= ~static_cast<std::uint32_t>(kEmitterEmitting);
            e->elapsed = 0.0f;
            return a.answerInt(kPclDisable);
        default: return a.refuse();
    }
}

int M3getEmitterState(NativeArgs& a) {
    const EmitterNode* e = emitterOf(a);
    if (!e) return a.refuse();
    // An answer of 0 can mean a stopped emitter or one that emits but has no particle yet.
    return a.answerInt((e->stateFlags & kEmitterEmitting) ? e->particleCount : 0);
}

int M3setEmitterTimestep(NativeArgs& a) {
    EmitterNode* e = emitterOf(a);
    if (!e || a.isNil(2)) return a.refuse();
    // Update adds the step to ages and to the elapsed time. With a negative one particles would
    // grow younger and never reach the end of their life.
    const float step = std::fabs(a.rawFloat(2));
    // 0 keeps the step; so does a step that is no finite number, which
    // would stop every particle's clock for good.
    if (step != 0.0f && std::isfinite(step)) {
        // The number of emitting steps taken so far is kept.
        e->elapsed = step / e->timeStep * e->elapsed;
        // Stored last, because the rescaling divides by the old step: 0.5 elapsed after 50 steps
        // of 0.01 becomes 1.0 at a step of 0.02, which is again 50 steps.
        e->timeStep = step;
    }
    return a.answerFloat(e->timeStep);
}

int M3getEmitterTimestep(NativeArgs& a) {
    const EmitterNode* e = emitterOf(a);
    if (!e) return a.refuse();
    return a.answerFloat(e->timeStep);
}

int M3setParticleFather(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    EmitterNode* e = a.object(1, emittersOf(s));
    if (!e || a.isNil(2)) return a.refuse();
    // Tested before the node lookup because this is how a script takes the father away; nil has
    // already been refused.
    if (releasedHandle(a.machine(), a.word(2))) {
        e->father = nullptr;
        return a.answerInt(0);
    }
    // A positioned node of this session.
    SceneNode* father = a.object(2, treeNodesOf(s));
    if (!father) return a.refuse();
    // Only SpawnParticle applies the father's matrix, which Update refreshes beforehand. Particles
    // already alive keep their world positions and velocities; those spawned from the next update
    // on are placed by the new father.
    e->father = father;
    return a.answerInt(0);
}

int M3linkParticleList(NativeArgs& a) {
    // Each link has its own particles and spawn count, which is why a type listed twice emits
    // twice: at rate 3 an emitting update makes 6 particles instead of 3.
    return linkList(
        a, [](EmitterNode& e) { e.ClearLinks(); },
        [&a](EmitterNode& e, const SessionArg& s, Word w) {
            e.LinkParticleType(particleTypesOf(s).Of(a.machine(), w));
        });
}

int M3linkEffectList(NativeArgs& a) {
    return linkList(
        a,
        [](EmitterNode& e) {
            // The flag falls with the list and LinkEffect raises it again. If no element turns out
            // to be an effect it stays 0, and Update skips the effect passes.
            e.effectsLinked = 0;
            e.effects.clear();
        },
        [&a](EmitterNode& e, const SessionArg& s, Word w) {
            e.LinkEffect(effectsOf(s).Of(a.machine(), w));
        });
}

int M3getLinkedParticleList(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const EmitterNode* e = a.object(1, emittersOf(s));
    if (!e) return a.refuse();
    // answerHandleList walks plain object pointers, so the types are first taken out of their
    // links; the effects list already has that form.
    std::vector<const void*> types;
    for (const ParticleLink& l : e->links) types.push_back(l.type);
    return answerHandleList(a, s, types);
}

int M3getLinkedEffectList(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const EmitterNode* e = a.object(1, emittersOf(s));
    if (!e) return a.refuse();
    return answerHandleList(a, s, e->effects);
}

// The number given to native counts the script's arguments, the session included, and must cover
// each index the function reads. Natives that answer a tuple or a list are marked
// AnswerForm::Pushed.
const NativeRow kEmitterNativeRows[] = {
    native<M3createEmitter, 4>(
        "M3createEmitter", "fun [S3d I F [I [F F F] [F F F]]] H3d",
        "Makes an emitter node below the session's root, not emitting, and answers its "
        "handle. Arguments: flags (PCL_INFINIT, PCL_ADDITIVE; nil sets all), the emission "
        "duration in hundredths of a time unit (nil: 0), and [volume A B]: a VOLUME_ constant "
        "(nil: VOLUME_SPHERE, another integer: nil answered) and its vectors in hundredths, z "
        "as given (B is kept, not used); nil: a sphere with A [100.0 0.0 0.0]. Only OpenGL "
        "frames move and draw particles, one time step a frame; an emitter made after a "
        "frame is taken in from the next change of the tree (M3link, say)."),
    native<M3setEmitter, 5>(
        "M3setEmitter", "fun [S3d H3d I F [I [F F F] [F F F]]] I",
        "Changes an emitter's flags, duration and [volume A B], as M3createEmitter takes "
        "them, and answers 0. Nil keeps the flags, the duration, the whole tuple, A or a "
        "component; but a nil volume in the tuple gives VOLUME_SPHERE and a nil B [0 0 0]. "
        "Particles, clock and links stay."),
    native<M3getEmitter, 2, AnswerForm::Pushed>(
        "M3getEmitter", "fun [S3d H3d] [I F [I [F F F] [F F F]]]",
        "Answers an emitter as [flags duration [volume A B]], in M3createEmitter's units."),
    native<M3setEmitterState, 3>(
        "M3setEmitterState", "fun [S3d H3d I] I",
        "Sets whether an emitter emits: PCL_ENABLE, PCL_RESTART or PCL_DISABLE. Answers "
        "PCL_ENABLE (2) for the first two, PCL_DISABLE (0) for the last, nil for another "
        "value."),
    native<M3getEmitterState, 2>(
        "M3getEmitterState", "fun [S3d H3d] I",
        "Answers the number of live particles the emitter's last frame left while it emits, "
        "and 0 when it does not emit (its particles may still live): not a PCL_ state."),
    native<M3setEmitterTimestep, 3>(
        "M3setEmitterTimestep", "fun [S3d H3d F] F",
        "Sets the time an emitter's frame adds (a float in time units, 0.01 for a new "
        "emitter; the sign is dropped, 0 keeps the step) and answers the step in force. The "
        "step is held as the float it is given, and a script float has its lowest bit "
        "cleared: 0.05 arrives, and comes back, as 0.049999997. The emission time so far is "
        "rescaled, so as many emitting frames are left."),
    native<M3getEmitterTimestep, 2>("M3getEmitterTimestep", "fun [S3d H3d] F",
                                    "Answers the time an emitter's frame adds, in time units."),
    native<M3setParticleFather, 3>(
        "M3setParticleFather", "fun [S3d H3d H3d] I",
        "Takes the emitter first, then a node: new particles are also placed by that node's "
        "world matrix. A released node handle takes the node away. Answers 0; nil for a "
        "topology or another session's node."),
    native<M3linkParticleList, 3>(
        "M3linkParticleList", "fun [S3d H3d [HPart3d r1]] I",
        "Drops every particle type (and particle) of the emitter, then links the listed "
        "types in order (a type listed twice emits twice) and answers the list's length. A "
        "nil list leaves none and answers 0; a nil element answers nil, the types dropped."),
    native<M3getLinkedParticleList, 2, AnswerForm::Pushed>(
        "M3getLinkedParticleList", "fun [S3d H3d] [HPart3d r1]",
        "Answers the particle types linked to the emitter, in link order; nil for none."),
    native<M3linkEffectList, 3>(
        "M3linkEffectList", "fun [S3d H3d [HEffect3d r1]] I",
        "Drops every effect of the emitter, then links the listed effects in order and "
        "answers the list's length. A nil list leaves none and answers 0; a nil element "
        "answers nil, the effects dropped."),
    native<M3getLinkedEffectList, 2, AnswerForm::Pushed>(
        "M3getLinkedEffectList", "fun [S3d H3d] [HEffect3d r1]",
        "Answers the effects linked to the emitter, in link order; nil for none."),
};

}  // namespace

NativeRows emitterNativeRows() { return kEmitterNativeRows; }
