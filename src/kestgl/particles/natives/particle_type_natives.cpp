/*
 * Implements the script natives that make, change, read, name and delete particle types, and the
 * two that pack and unpack key colours. A native resolves the session, then the handle against
 * that session, and refuses bad arguments before it touches the type. The key setters share
 * setTrack, which has keyPairs check the whole list before a track is replaced; the key getters
 * share answerTrack, which folds a track back into a list. Sizes, spins and the other particle
 * values are scaled between script hundredths and engine units on the way, while key times stay in
 * percent.
 */
#include <cmath>
#include <exception>
#include <new>
#include <vector>

#include "handles/handle_table.h"
#include "host/float_int.h"
#include "host/native_table.h"
#include "particles/natives/particle_args.h"
#include "particles/natives/particle_natives.h"
#include "particles/particle_session.h"
#include "particles/particle_type.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace {

using tark::FloatValue;
using tark::IntValue;

// The particle type of a (session, type, ...) native.
ParticleType* particleTypeOf(const NativeArgs& a) {
    // The handle is looked up against the resolved session, so a refused session gives null here
    // as well and callers need to test only the type.
    return a.object(1, particleTypesOf(a.object(0, kSessions)));
}

// A shape argument: a topology in the session's node table, or null.
Topology* shapeArg(const NativeArgs& a, int i, const SessionArg& s) {
    // The kind asked for is wider than a topology, so the type is tested afterwards.
    // M3createParticle refuses the null this gives, while M3setParticle takes it as "keep the
    // current shape".
    NamedObject* object = a.object(i, nodesOrTopologiesOf(s));
    return object && object->type == kObjTopology ? static_cast<Topology*>(object) : nullptr;
}

// Key times are percent of the life: above 100, or no number, gives 100.
float keyTime(Word w) {
    const float t = rawFloat(w);
    // Written as a negation so that a NaN, which fails every such comparison, ends here too: 250.0
    // and NaN give 100, -5.0 gives 0 and 40.0 stays.
    if (!(t <= 100.0f)) return 100.0f;
    return t < 0.0f ? 0.0f : t;
}

// The [value, time] pairs of a key list, each checked before any is used;
// false for a nil or malformed list, or an element that is no pair of
// numbers: the value an integer (a colour) or a number, the time a number.
// A block of another shape is refused whole, so the words of a session or
// a handle never become a key that reads back.
bool keyPairs(Machine* m, Word list, bool integerValues, std::vector<Word>* pairs) {
    // Nil is also the empty list, so no setter can empty a track: past this test a good list holds
    // at least one pair.
    if (list == NIL_VALUE) return false;
    std::vector<Word> elements;
    if (!listElements(m, list, &elements)) return false;
    pairs->clear();
    for (Word e : elements) {
        Word pair[2];
        std::int32_t i = 0;
        float f = 0.0f;
        // A colour must pass checkInt, a size or spin checkFloat. One bad element fails the whole
        // list, leaving pairs partly filled, which setTrack then drops.
        if (!checkTuple(m, e, 2, pair) ||
            !(integerValues ? checkInt(pair[0], &i) : checkFloat(pair[0], &f)) ||
            !checkFloat(pair[1], &f))
            return false;
        // Values and times alternate in one flat vector, so three keys take six words and setTrack
        // walks them by twos.
        pairs->push_back(pair[0]);
        pairs->push_back(pair[1]);
    }
    return true;
}

// Replaces one track from a key list; answers the number of keys, or nil.
template <class Key, class Make>
int setTrack(NativeArgs& a, std::vector<Key> ParticleType::*track, Make make, bool sort,
             bool integerValues = false) {
    // Up to the swap the type is only read: a bad handle, a bad list or a failed reservation
    // leaves the old track whole.
    ParticleType* t = particleTypeOf(a);
    if (!t) return a.refuse();
    std::vector<Word> pairs;
    if (!keyPairs(a.machine(), a.word(2), integerValues, &pairs)) return a.refuse();
    std::vector<Key> keys;
    try {
        // This one reservation covers every key pushed below, so the vector cannot fail to grow
        // halfway through. A shortage of memory answers nil rather than letting the exception out
        // into the script machine.
        keys.reserve(pairs.size() / 2);
    } catch (const std::exception&) {
        return a.answerNil();
    }
    for (std::size_t i = 0; i < pairs.size(); i += 2) keys.push_back(make(pairs[i], pairs[i + 1]));
    (t->*track).swap(keys);
    // SortKeys works on the type's own tracks, so it must follow the swap. Only M3setParticleSizes
    // asks for it; colours or spins set after the sizes therefore stay in list order until the
    // sizes are set again.
    if (sort) t->SortKeys();
    return a.answerInt(static_cast<std::int32_t>((t->*track).size()));
}

// The colour integer of a key: red in the top byte of its word, alpha in
// bits 1 to 7.
Word colourWord(const float* rgba) {
    // A channel given as 128 is kept as 128 / 255, and multiplying back may land just below 128;
    // rounding restores it where a plain cast could give 127. The masks wrap and do not clamp:
    // 1.01 would round to 258 and come out as 2.
    const std::uint32_t r = static_cast<std::uint32_t>(RoundHalfUp(rgba[0] * 255.0f)) & 255u;
    const std::uint32_t g = static_cast<std::uint32_t>(RoundHalfUp(rgba[1] * 255.0f)) & 255u;
    const std::uint32_t b = static_cast<std::uint32_t>(RoundHalfUp(rgba[2] * 255.0f)) & 255u;
    const std::uint32_t alpha = static_cast<std::uint32_t>(RoundHalfUp(rgba[3] * 127.0f)) & 127u;
    // Alpha 126 shifted by one gives 252, the same low byte that make_rgba builds as 63 << 2. An
    // alpha of 1.0 gives 127 and so 254, with a bit that make_rgba does not set.
    return r << 24 | g << 16 | b << 8 | alpha << 1;
}

// Answers a track as a list of two-element tuples, in key order.
template <class Key, class Add>
int answerTrack(NativeArgs& a, const std::vector<Key> ParticleType::*track, Add add) {
    const ParticleType* t = particleTypeOf(a);
    if (!t) return a.refuse();
    TupleAnswer answer(a.machine());
    for (const Key& k : t->*track) {
        add(answer, k);
        // Folds the two words that add has just put in, so that after the loop one word per key is
        // waiting.
        answer.Close(2);
    }
    const int n = static_cast<int>((t->*track).size());
    // Nil must go in last, as the rest of the final cell. Keys A and B then fold to [B nil] and to
    // [A [B nil]], which puts the first key first; an empty track answers plain nil.
    answer.Add(NIL_VALUE);
    for (int i = 0; i < n; i++) answer.Close(2);  // a list of n: n folds of [element, rest]
    return a.answer(answer);
}

int make_rgba(NativeArgs& a) {
    for (int i = 0; i < 4; i++) {
        if (a.isNil(i)) return a.refuse();
    }
    // Channels wrap instead of being refused: 256 becomes 0 and -1 becomes 255.
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(a.rawInt(i)) & 255u; };
    // The lowest alpha bit does not survive.
    const std::uint32_t alpha = (static_cast<std::uint32_t>(a.rawInt(3)) >> 1) & 63u;
    // For 255, 128, 0 and 127 the alpha is halved to 63 and stored as 252, which makes the word
    // 0xFF8000FC. An alpha of 128 halves to 64, and the mask turns that into 0.
    return a.answer(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | alpha << 2);
}

int get_rgba(NativeArgs& a) {
    if (a.isNil(0)) return a.refuse();
    // The shifts below count bits of the whole word, so it is taken raw and not through rawInt.
    // 0xFF8000FC gives 255, 128, 0 and 126: an alpha of 127 comes back as 126.
    const Word w = a.word(0);
    return a.answerTuple({IntValue(static_cast<std::int32_t>(w >> 24)),
                          IntValue(static_cast<std::int32_t>(w >> 16 & 255u)),
                          IntValue(static_cast<std::int32_t>(w >> 8 & 255u)),
                          IntValue(static_cast<std::int32_t>(w >> 1 & 126u))});
}

int M3createParticle(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    // A released shape is refused before its kind is looked at.
    Topology* shape = shapeArg(a, 1, s);
    if (!shape) return a.refuse();
    // From here on nil means a default and no longer a refusal. A nil life becomes 100.0f, which a
    // script would write as 10000.0, and a nil size 1.0f, written as 100.0.
    const int flags = a.rawIntOr(2, 0);
    // Defaults are engine values, not hundredths.
    auto* t = new (std::nothrow)
        ParticleType(shape, flags, hundredthsOr(a, 3, 100.0f), hundredthsOr(a, 4, 100.0f),
                     hundredthsOr(a, 5, 0.0f), hundredthsOr(a, 6, 1.0f), hundredthsOr(a, 7, 0.0f),
                     hundredthsOr(a, 8, 0.0f));
    if (!t) return a.answerNil();
    // Until this succeeds the type belongs to this function, which is why a failed add deletes it.
    // The handle is made only afterwards, so none is ever bound to a type that the session did not
    // take.
    if (!AddParticleType(*s.session, t)) {
        delete t;
        return a.answerNil();
    }
    return answerNewHandle(a, newNodeHandle(a.machine(), t, s.nodes));
}

int M3setParticle(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    ParticleType* t = a.object(1, particleTypesOf(s));
    if (!t) return a.refuse();
    // A shape that is nil, released or no topology keeps the current one.
    Topology* shape = shapeArg(a, 2, s);
    // Argument numbers run one past those of M3createParticle, because the type's handle takes
    // place 1. The fallbacks are the type's own engine values and skip the scaling, so a nil
    // argument adds no rounding.
    t->Set(shape ? shape : t->shape, a.rawIntOr(3, t->flags), hundredthsOr(a, 4, t->life),
           hundredthsOr(a, 5, t->rate), hundredthsOr(a, 6, t->weight),
           hundredthsOr(a, 7, t->FirstSize()), hundredthsOr(a, 8, t->FirstSpin()),
           hundredthsOr(a, 9, t->polarity));
    return a.answerInt(0);
}

int M3getParticle(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const ParticleType* t = a.object(1, particleTypesOf(s));
    if (!t) return a.refuse();
    // The eight fields stand in the order in which M3setParticle takes them from argument 2 on. Of
    // a track with several keys only the first shows here; M3getParticleSizes and
    // M3getParticleSpins answer them all.
    return a.answerTuple(
        {handleWordOf(a.machine(), s.nodes, t->shape), IntValue(t->flags),
         FloatValue(toHundredths(t->life)), FloatValue(toHundredths(t->rate)),
         FloatValue(toHundredths(t->weight)), FloatValue(toHundredths(t->FirstSize())),
         FloatValue(toHundredths(t->FirstSpin())), FloatValue(toHundredths(t->polarity))});
}

int M3setParticleColors(NativeArgs& a) {
    // Of the two flags at the end, false keeps the keys in the order of the list and true makes
    // keyPairs insist on integer colours.
    return setTrack(
        a, &ParticleType::colourKeys,
        [](Word colour, Word time) {
            const std::int32_t c = rawInt(colour);
            ParticleColorKey k;
            k.time = keyTime(time);
            // These shifts are one less than those of colourWord, since rawInt gives the integer
            // and colourWord builds the word around it. The mask also removes any sign bits that
            // the shift of a negative integer brings in.
            k.rgba[0] = static_cast<float>((c >> 23) & 255) / 255.0f;
            k.rgba[1] = static_cast<float>((c >> 15) & 255) / 255.0f;
            k.rgba[2] = static_cast<float>((c >> 7) & 255) / 255.0f;
            // The mask 126 keeps bits 1 to 6, so alpha moves in even steps: 127 given to make_rgba
            // arrives as 126 / 127, about 0.992.
            k.rgba[3] = static_cast<float>(c & 126) / 127.0f;
            return k;
        },
        false, true);
}

int M3setParticleSizes(NativeArgs& a) {
    // Sizes sort all three tracks.
    return setTrack(
        a, &ParticleType::sizeKeys,
        [](Word size, Word time) {
            // A script size of 150.0 is kept as 1.5, one and a half times the shape's own size.
            return ParticleKey{keyTime(time), hundredths(size)};
        },
        true);
}

int M3setParticleSpins(NativeArgs& a) {
    // Script spins are whole hundredths of a radian per update.
    return setTrack(
        a, &ParticleType::spinKeys,
        [](Word spin, Word time) {
            // The cut comes before the scaling and goes toward zero: 150.7 becomes 150 and then
            // 1.5 radians, -150.7 becomes -1.5. Cutting after the scaling would leave whole
            // radians only.
            return ParticleKey{keyTime(time), hundredthsToEngine(std::trunc(rawFloat(spin)))};
        },
        false);
}

int M3getParticleColors(NativeArgs& a) {
    return answerTrack(a, &ParticleType::colourKeys, [](TupleAnswer& t, const ParticleColorKey& k) {
        // colourWord already gives a finished script word, so it is added bare, while the time has
        // to be wrapped by FloatValue.
        t.Add(colourWord(k.rgba));
        t.Add(FloatValue(k.time));
    });
}

int M3getParticleSizes(NativeArgs& a) {
    return answerTrack(a, &ParticleType::sizeKeys, [](TupleAnswer& t, const ParticleKey& k) {
        // Only the size is scaled back. The time was stored as a percentage by keyTime and is
        // answered as such, so a time given as 250.0 reads back as 100.0.
        t.Add(FloatValue(toHundredths(k.value)));
        t.Add(FloatValue(k.time));
    });
}

int M3getParticleSpins(NativeArgs& a) {
    return answerTrack(a, &ParticleType::spinKeys, [](TupleAnswer& t, const ParticleKey& k) {
        // The fraction that M3setParticleSpins cut off is gone for good: 150.7 reads back as 150.
        t.Add(FloatValue(toHundredths(k.value)));
        t.Add(FloatValue(k.time));
    });
}

int M3delPart3d(NativeArgs& a) {
    // The lambda captures nothing, so it converts to the plain function pointer that deleteHandled
    // takes. Its cast holds because deleteHandled has compared the object's kind before calling
    // it.
    return deleteHandled(a, kObjParticleType, [](Session& session, NamedObject* object) {
        DeleteParticleType(session, static_cast<ParticleType*>(object));
    });
}

int M3getHPart3d(NativeArgs& a) {
    // The search sees only particle types, so an effect of the same name is not found here.
    return answerHandleNamed(a, &SessionArg::nodes, [](Session& session, const char* name) {
        return NewestParticleTypeNamed(session, name);
    });
}

int M3HPart3dName(NativeArgs& a) {
    // No kind is tested, because M3HEffect3dName runs this same function; asking for
    // particleTypesOf here would make it refuse every effect.
    const HandleArg h = a.object(1, nodeHandlesOf(a.object(0, kSessions)));
    if (!h) return a.refuse();
    return a.answerString(h.object->name.c_str());
}

int M3renameHPart3d(NativeArgs& a) {
    // Shared with M3renameHEffect3d in the same way, so it must go on accepting effects. The new
    // name is checked before SetName, and a refused string leaves the old name in place.
    const HandleArg h = a.object(1, nodeHandlesOf(a.object(0, kSessions)));
    if (!h) return a.refuse();
    const char* name = a.checkString(2);
    if (!name) return a.refuse();
    h.object->SetName(name);
    return a.answerInt(0);
}

// Three texts hold a TAB before the result type, as scripts know them.
const NativeRow kParticleTypeNativeRows[] = {
    native<make_rgba, 4>(
        "make_rgba", "fun [I I I I] I",
        "Answers the colour integer of the particle colour keys for red, green and blue "
        "(0 to 255) and alpha (0 to 127, 127 opaque; its lowest bit is dropped). It is not "
        "0xRRGGBB: take it apart with get_rgba."),
    native<get_rgba, 1, AnswerForm::Pushed>(
        "get_rgba", "fun [I] [I I I I]",
        "Answers [red green blue alpha] of a colour integer of make_rgba, the alpha's "
        "lowest bit cleared."),
    native<M3createParticle, 9>(
        "M3createParticle", "fun [S3d H3d I F F F F F F] HPart3d",
        "Makes a particle type and answers its handle. Arguments: the shape, a topology (not "
        "a mesh); flags (PCL_BILLBOARD, PCL_RAINBOW, PCL_JITTER); then, all in hundredths: "
        "the life in time units (a particle ages by its emitter's step each frame: 100.0 "
        "lasts 100 frames at the step 0.01), the rate (particles a frame), weight, size "
        "(100.0 = the shape's own), spin (radians a frame) and polarity. A nil float takes an "
        "engine default: life and rate as 10000.0, size as 100.0, the others 0. A new type "
        "has the colour keys opaque white at 0 and opaque black at 100, which show only on "
        "faces of a transparent material (M3setParticleColors): drawn in the material's "
        "colour, a shape of an opaque one does not fade."),
    native<M3setParticle, 10>(
        "M3setParticle", "fun [S3d HPart3d H3d I F F F F F F] I",
        "Changes a particle type's shape, flags, life, rate, weight, size, spin and "
        "polarity, as M3createParticle takes them, and answers 0; nil (or a shape that is no "
        "topology) keeps a value. Size and spin reach their keys only where one key is set."),
    native<M3getParticle, 2, AnswerForm::Pushed>(
        "M3getParticle", "fun [S3d HPart3d] [H3d I F F F F F F] I",
        "Answers a particle type as [shape flags life rate weight size spin polarity], in "
        "M3createParticle's units; size and spin are those of the first key."),
    native<M3setParticleColors, 3>(
        "M3setParticleColors", "fun [S3d HPart3d [[I F] r1]] I",
        "Replaces a particle type's colour keys by a list of [colour time], the colour of "
        "make_rgba and the time in percent of the life (kept within 0 to 100). Answers the "
        "number of keys; nil for a nil list. Give them in time order: they are not sorted "
        "(M3setParticleSizes sorts all keys). The keys colour only the faces of the shape "
        "whose material is transparent (MAT_TRANSP with a transparency above 0), each drawn "
        "in its particle's colour and alpha; faces of any other material (a type of 0, "
        "MAT_LIGHT, MAT_COLOR1, MAT_TRANSP with transparency 0) keep the material's own "
        "colour on every particle."),
    native<M3getParticleColors, 2, AnswerForm::Pushed>(
        "M3getParticleColors", "fun [S3d HPart3d]\t[[I F] r1]",
        "Answers a particle type's colour keys as a list of [colour time], colours as "
        "make_rgba makes them, times in percent of the life."),
    native<M3setParticleSizes, 3>(
        "M3setParticleSizes", "fun [S3d HPart3d [[F F] r1]] I",
        "Replaces a particle type's size keys by a list of [size time], sizes in hundredths "
        "(100.0 = the shape's own) and times in percent of the life, then sorts the size, "
        "spin and colour keys by time. Answers the number of keys."),
    native<M3getParticleSizes, 2, AnswerForm::Pushed>(
        "M3getParticleSizes", "fun [S3d HPart3d]\t[[F F] r1]",
        "Answers a particle type's size keys as a list of [size time], sizes in hundredths."),
    native<M3setParticleSpins, 3>(
        "M3setParticleSpins", "fun [S3d HPart3d [[F F] r1]] I",
        "Replaces a particle type's spin keys by a list of [spin time]: the turn each frame "
        "in whole hundredths of a radian (150.7 is 150), the time in percent of the life; "
        "not sorted. Answers the number of keys."),
    native<M3getParticleSpins, 2, AnswerForm::Pushed>(
        "M3getParticleSpins", "fun [S3d HPart3d]\t[[F F] r1]",
        "Answers a particle type's spin keys as a list of [spin time], spins in hundredths "
        "of a radian a frame."),
    native<M3HPart3dName, 2, AnswerForm::Pushed>("M3HPart3dName", "fun [S3d HPart3d] S",
                                                 "Answers a particle type's name; \"\" for "
                                                 "none."),
    native<M3renameHPart3d, 3>("M3renameHPart3d", "fun [S3d HPart3d S] I",
                               "Renames a particle type and answers 0."),
    native<M3delPart3d, 2>("M3delPart3d", "fun [S3d HPart3d] I",
                           "Unlinks a particle type from every emitter, its particles going, "
                           "deletes it and answers 0; its handle reads as released."),
    native<M3getHPart3d, 2>("M3getHPart3d", "fun [S3d S] HPart3d",
                            "Answers the particle type of that name (the newest of several); "
                            "nil for none."),
    native<M3HPart3dName, 2, AnswerForm::Pushed>("M3HEffect3dName", "fun [S3d HEffect3d] S",
                                                 "Answers an effect's name; \"\" for none."),
    native<M3renameHPart3d, 3>("M3renameHEffect3d", "fun [S3d HEffect3d S] I",
                               "Renames an effect and answers 0."),
};

}  // namespace

// Each row's count must cover the highest argument its native reads: M3setParticle reads up to 9
// and is entered with 10. Natives that answer a tuple, a list or a string carry
// AnswerForm::Pushed, those that answer one integer or handle do not; a native whose kind of
// answer changes needs its row changed with it.
NativeRows particleTypeNativeRows() { return kParticleTypeNativeRows; }
