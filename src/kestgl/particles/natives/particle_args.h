// Arguments of the particle natives: emitter, particle type and effect
// handles of a session (all three live in its node table), tuples and
// script lists.
#pragma once

#include <vector>

#include "host/units.h"
#include "math/kvector.h"
#include "session/session_args.h"

class EmitterNode;
class NamedObject;
class ParticleEffect;
class ParticleType;

// Null for nil, released or foreign handles and for objects of another kind.
EmitterNode* emitterArg(Machine* m, const SessionArg& s, Word handle);
ParticleType* particleTypeArg(Machine* m, const SessionArg& s, Word handle);
ParticleEffect* effectArg(Machine* m, const SessionArg& s, Word handle);

// The (S3d, handle) natives that delete a particle type or an effect: the
// object of that kind leaves its session by del and its handle is killed;
// answers 0, or nil when either argument is refused.
int deleteHandled(Machine* m, int kind, void (*del)(Session&, NamedObject*));

// The first n fields of a tuple; false when the word is nil, no reference
// or a block of fewer fields.
bool tupleFields(Machine* m, Word tuple, int n, Word* fields);

// The elements of a script list (nil, or [element, rest] cells) in order;
// false for a cell that is no pair and for a list that runs in a circle.
bool listElements(Machine* m, Word list, std::vector<Word>* elements);

// A particle value: script floats are hundredths.
inline float hundredths(Word w) { return scaled(floatArg(w), 0.01f); }
inline float toHundredths(float v) { return scaled(v, 100.0f); }

// An answer built on the machine's stack (for natives that took all their
// arguments): the first refused push or tuple is kept as the status to
// return, after which nothing more is pushed.
class StackAnswer {
public:
    explicit StackAnswer(Machine* m) : m_(m) {}
    StackAnswer& Push(Word w);
    StackAnswer& Int(std::int32_t v) { return Push(tark::IntValue(v)); }
    StackAnswer& Float(float f) { return Push(tark::FloatValue(f)); }
    // The n words on top become one tuple.
    StackAnswer& Tuple(int n);
    // The n words on top become a script list, the deepest first; nil for 0.
    StackAnswer& List(int n);
    int status() const { return status_; }

private:
    Machine* m_;
    int status_ = 0;
};
