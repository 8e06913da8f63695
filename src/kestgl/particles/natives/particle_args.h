// Arguments of the particle natives: emitter, particle type and effect
// handles of a session (all three live in its node table), and script lists.
#pragma once

#include <vector>

#include "handles/session_args.h"
#include "host/units.h"
#include "math/kvector.h"

class EmitterNode;
class NamedObject;
class ParticleEffect;
class ParticleType;

// ---- kinds of NativeArgs::object (SessionHandleKind, handles/session_args.h),
// bound to the session argument: null for nil, released or foreign handles
// and for objects of another kind

EmitterNode* asEmitter(const SessionArg& s, const HandleArg& a);
ParticleType* asParticleType(const SessionArg& s, const HandleArg& a);
ParticleEffect* asEffect(const SessionArg& s, const HandleArg& a);
inline auto emittersOf(const SessionArg& s) { return SessionHandleKind<asEmitter>{s}; }
inline auto particleTypesOf(const SessionArg& s) { return SessionHandleKind<asParticleType>{s}; }
inline auto effectsOf(const SessionArg& s) { return SessionHandleKind<asEffect>{s}; }

// The (S3d, handle) natives that delete a particle type or an effect: the
// object of that kind leaves its session by del and its handle is killed;
// answers 0, or nil when either argument is refused.
int deleteHandled(NativeArgs& a, int kind, void (*del)(Session&, NamedObject*));

// The elements of a script list (nil, or cells of two or more fields, the
// element and the rest first) in order; false for a cell that is no such
// block and for a list that runs in a circle.
bool listElements(Machine* m, Word list, std::vector<Word>* elements);

// A particle value: script floats are hundredths, kept and answered as the
// decimal the script gave (host/units.h).
inline float hundredths(Word w) { return hundredthsFToEngine(rawFloat(w)); }
// Argument i as a particle value, or `fallback` (kept as it is) for nil.
inline float hundredthsOr(const NativeArgs& a, int i, float fallback) {
    return a.isNil(i) ? fallback : hundredths(a.word(i));
}
inline float toHundredths(float v) { return hundredthsFToScript(v); }
