#include "particles/natives/particle_type_natives.h"

#include <cmath>
#include <exception>
#include <new>
#include <vector>

#include "host/float_int.h"
#include "particles/natives/particle_args.h"
#include "particles/particle_session.h"
#include "particles/particle_type.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "session/handle_table.h"

using tark::BlockRef;

namespace {

// Takes the count arguments of a (session, type, ...) native.
bool takeType(Machine* m, Word* args, int count, SessionArg* s, ParticleType** t) {
    takeArgs(m, args, count);
    if (!sessionArg(m, args[0], s)) return false;
    *t = particleTypeArg(m, *s, args[1]);
    return *t != nullptr;
}

// A shape argument: a topology of the session, or null.
Topology* shapeArg(Machine* m, const SessionArg& s, Word handle) {
    NamedObject* object = nodeArg(m, s, handle, NodeKind::NodeOrTopology);
    return object && object->type == kObjTopology ? static_cast<Topology*>(object) : nullptr;
}

float hundredthsOr(Word w, float fallback) { return w == NIL_VALUE ? fallback : hundredths(w); }

// Key times are percent of the life: above 100, or no number, gives 100.
float keyTime(Word w) {
    const float t = floatArg(w);
    if (!(t <= 100.0f)) return 100.0f;
    return t < 0.0f ? 0.0f : t;
}

// The [value, time] pairs of a key list, each checked before any is used;
// false for a nil or malformed list or a nil element.
bool keyPairs(Machine* m, Word list, std::vector<Word>* pairs) {
    if (list == NIL_VALUE) return false;
    std::vector<Word> elements;
    if (!listElements(m, list, &elements)) return false;
    pairs->clear();
    for (Word e : elements) {
        Word pair[2];
        if (e == NIL_VALUE || !tupleFields(m, e, 2, pair)) return false;
        pairs->push_back(pair[0]);
        pairs->push_back(pair[1]);
    }
    return true;
}

// Replaces one track from a key list; answers the number of keys, or nil.
template <class Key, class Make>
int setTrack(Machine* m, std::vector<Key> ParticleType::*track, Make make, bool sort) {
    Word a[3];
    SessionArg s;
    ParticleType* t = nullptr;
    if (!takeType(m, a, 3, &s, &t)) return answerNil(m);
    std::vector<Word> pairs;
    if (!keyPairs(m, a[2], &pairs)) return answerNil(m);
    std::vector<Key> keys;
    try {
        keys.reserve(pairs.size() / 2);
    } catch (const std::exception&) {
        return answerNil(m);
    }
    for (std::size_t i = 0; i < pairs.size(); i += 2) keys.push_back(make(pairs[i], pairs[i + 1]));
    (t->*track).swap(keys);
    if (sort) t->SortKeys();
    return answerInt(m, static_cast<std::int32_t>((t->*track).size()));
}

// The colour integer of a key: red in the top byte of its word, alpha in
// bits 1 to 7.
Word colourWord(const float* rgba) {
    const std::uint32_t r = static_cast<std::uint32_t>(RoundHalfUp(rgba[0] * 255.0f)) & 255u;
    const std::uint32_t g = static_cast<std::uint32_t>(RoundHalfUp(rgba[1] * 255.0f)) & 255u;
    const std::uint32_t b = static_cast<std::uint32_t>(RoundHalfUp(rgba[2] * 255.0f)) & 255u;
    const std::uint32_t alpha = static_cast<std::uint32_t>(RoundHalfUp(rgba[3] * 127.0f)) & 127u;
    return r << 24 | g << 16 | b << 8 | alpha << 1;
}

// Answers a track as a list of two-element tuples, in key order.
template <class Key, class Push>
int answerTrack(Machine* m, const std::vector<Key> ParticleType::*track, Push push) {
    Word a[2];
    takeAllArgs(m, a, 2);
    SessionArg s;
    if (!sessionArg(m, a[0], &s)) return pushAnswer(m, NIL_VALUE);
    const ParticleType* t = particleTypeArg(m, s, a[1]);
    if (!t) return pushAnswer(m, NIL_VALUE);
    StackAnswer answer(m);
    for (const Key& k : t->*track) push(answer, k).Tuple(2);
    return answer.List(static_cast<int>((t->*track).size())).status();
}

}  // namespace

int make_rgba(Machine* m) {
    Word a[4];
    takeArgs(m, a, 4);
    for (Word w : a) {
        if (w == NIL_VALUE) return answerNil(m);
    }
    const auto byte = [](Word w) { return static_cast<std::uint32_t>(intArg(w)) & 255u; };
    // The lowest alpha bit does not survive.
    const std::uint32_t alpha = (static_cast<std::uint32_t>(intArg(a[3])) >> 1) & 63u;
    return answerWord(m, byte(a[0]) << 24 | byte(a[1]) << 16 | byte(a[2]) << 8 | alpha << 2);
}

int get_rgba(Machine* m) {
    Word a[1];
    takeAllArgs(m, a, 1);
    if (a[0] == NIL_VALUE) return pushAnswer(m, NIL_VALUE);
    const Word w = a[0];
    return StackAnswer(m)
        .Int(static_cast<std::int32_t>(w >> 24))
        .Int(static_cast<std::int32_t>(w >> 16 & 255u))
        .Int(static_cast<std::int32_t>(w >> 8 & 255u))
        .Int(static_cast<std::int32_t>(w >> 1 & 126u))
        .Tuple(4)
        .status();
}

int M3createParticle(Machine* m) {
    Word a[9];
    takeArgs(m, a, 9);
    SessionArg s;
    if (!sessionArg(m, a[0], &s)) return answerNil(m);
    // A released shape is refused before its kind is looked at.
    Topology* shape = shapeArg(m, s, a[1]);
    if (!shape) return answerNil(m);
    const int flags = a[2] == NIL_VALUE ? 0 : intArg(a[2]);
    // Defaults are engine values, not hundredths.
    auto* t = new (std::nothrow)
        ParticleType(shape, flags, hundredthsOr(a[3], 100.0f), hundredthsOr(a[4], 100.0f),
                     hundredthsOr(a[5], 0.0f), hundredthsOr(a[6], 1.0f), hundredthsOr(a[7], 0.0f),
                     hundredthsOr(a[8], 0.0f));
    if (!t) return answerNil(m);
    if (!AddParticleType(*s.session, t)) {
        delete t;
        return answerNil(m);
    }
    return answerNewHandle(m, newNodeHandle(m, t, s.nodes));
}

int M3setParticle(Machine* m) {
    Word a[10];
    SessionArg s;
    ParticleType* t = nullptr;
    if (!takeType(m, a, 10, &s, &t)) return answerNil(m);
    // A shape that is nil, released or no topology keeps the current one.
    Topology* shape = shapeArg(m, s, a[2]);
    t->Set(shape ? shape : t->shape, a[3] == NIL_VALUE ? t->flags : intArg(a[3]),
           hundredthsOr(a[4], t->life), hundredthsOr(a[5], t->rate), hundredthsOr(a[6], t->weight),
           hundredthsOr(a[7], t->FirstSize()), hundredthsOr(a[8], t->FirstSpin()),
           hundredthsOr(a[9], t->polarity));
    return answerInt(m, 0);
}

int M3getParticle(Machine* m) {
    Word a[2];
    takeAllArgs(m, a, 2);
    SessionArg s;
    if (!sessionArg(m, a[0], &s)) return pushAnswer(m, NIL_VALUE);
    const ParticleType* t = particleTypeArg(m, s, a[1]);
    if (!t) return pushAnswer(m, NIL_VALUE);
    return StackAnswer(m)
        .Push(handleWordOf(m, s.nodes, t->shape))
        .Int(t->flags)
        .Float(toHundredths(t->life))
        .Float(toHundredths(t->rate))
        .Float(toHundredths(t->weight))
        .Float(toHundredths(t->FirstSize()))
        .Float(toHundredths(t->FirstSpin()))
        .Float(toHundredths(t->polarity))
        .Tuple(8)
        .status();
}

int M3setParticleColors(Machine* m) {
    return setTrack(
        m, &ParticleType::colourKeys,
        [](Word colour, Word time) {
            const std::int32_t c = intArg(colour);
            ParticleColorKey k;
            k.time = keyTime(time);
            k.rgba[0] = static_cast<float>((c >> 23) & 255) / 255.0f;
            k.rgba[1] = static_cast<float>((c >> 15) & 255) / 255.0f;
            k.rgba[2] = static_cast<float>((c >> 7) & 255) / 255.0f;
            k.rgba[3] = static_cast<float>(c & 126) / 127.0f;
            return k;
        },
        false);
}

int M3setParticleSizes(Machine* m) {
    // Sizes sort all three tracks.
    return setTrack(
        m, &ParticleType::sizeKeys,
        [](Word size, Word time) {
            return ParticleKey{keyTime(time), hundredths(size)};
        },
        true);
}

int M3setParticleSpins(Machine* m) {
    // Script spins are whole hundredths of a radian per update.
    return setTrack(
        m, &ParticleType::spinKeys,
        [](Word spin, Word time) {
            return ParticleKey{keyTime(time), scaled(std::trunc(floatArg(spin)), 0.01f)};
        },
        false);
}

int M3getParticleColors(Machine* m) {
    return answerTrack(m, &ParticleType::colourKeys,
                       [](StackAnswer& a, const ParticleColorKey& k) -> StackAnswer& {
                           return a.Push(colourWord(k.rgba)).Float(k.time);
                       });
}

int M3getParticleSizes(Machine* m) {
    return answerTrack(m, &ParticleType::sizeKeys,
                       [](StackAnswer& a, const ParticleKey& k) -> StackAnswer& {
                           return a.Float(toHundredths(k.value)).Float(k.time);
                       });
}

int M3getParticleSpins(Machine* m) {
    return answerTrack(m, &ParticleType::spinKeys,
                       [](StackAnswer& a, const ParticleKey& k) -> StackAnswer& {
                           return a.Float(toHundredths(k.value)).Float(k.time);
                       });
}

int M3delPart3d(Machine* m) {
    return deleteHandled(m, kObjParticleType, [](Session& session, NamedObject* object) {
        DeleteParticleType(session, static_cast<ParticleType*>(object));
    });
}

int M3getHPart3d(Machine* m) {
    return answerHandleNamed(m, &SessionArg::nodes, [](Session& session, const char* name) {
        return NewestParticleTypeNamed(session, name);
    });
}

int M3HPart3dName(Machine* m) {
    Word a[2];
    takeAllArgs(m, a, 2);
    SessionArg s;
    HandleArg h;
    if (!sessionArg(m, a[0], &s) || !handleArg(m, s.nodes, a[1], &h))
        return pushAnswer(m, NIL_VALUE);
    return Host().HostPushString(m, h.object->name.c_str());
}

int M3renameHPart3d(Machine* m) {
    Word a[3];
    takeArgs(m, a, 3);
    SessionArg s;
    HandleArg h;
    if (!sessionArg(m, a[0], &s) || !handleArg(m, s.nodes, a[1], &h)) return answerNil(m);
    const char* name = stringArg(m, a[2]);
    if (!name) return answerNil(m);
    h.object->SetName(name);
    return answerInt(m, 0);
}
