// How a native takes its arguments and leaves its answer: one reader over
// the machine's stack, typed checks, and the answers.
//
// The form. A native's row (host/native_table.h) makes its one NativeArgs,
// with the row's argument count, and hands it to the native's body. The
// calling protocol leaves one word where the arguments were, in one of two
// forms, and the reader takes the arguments off accordingly:
//   AnswerForm::InSlot  (the default) the last n - 1 are popped and the first
//                       stays as the result slot. Natives whose first
//                       argument is a channel need it: the new object takes
//                       the channel's place.
//   AnswerForm::Pushed  all n are popped and the answer is pushed; natives
//                       without arguments always answer so.
// A native's form is part of what its callers see: the words answered are
// the same in both, but only a pushed answer can fail, on a full stack.
//
// Reading. Arguments are read by index, 0 the first, as often as needed; a
// read changes nothing. Each typed read answers false (or null, or an empty
// value) for a word that is not of its type, and the free check of the same
// name does the same for one word, a tuple's field say. Host objects, and
// the handles of a session's tables, are read with object(i, kind): a kind
// is any object with `R Of(Machine*, Word) const` whose R tests false when
// the word is refused (HostObjectKind, and the kinds each folder declares
// beside its natives, such as treeNodesOf in handles/session_args.h).
//
// Nil. Two tests, and which one a native uses is part of what its callers
// may pass: isNil, the word nil itself (tark::IsNil), and isNilOrMinusOne,
// which also takes the integer -1 for nil (tark::IsNilOrMinusOne). They
// differ for that integer alone.
//
// Refusing. A refused argument is answered with refuse(): nil, status 0,
// nothing changed. A native whose row answers something else then (0, -1,
// its first argument) answers that instead.
//
// The stack. The reader and the answer helpers make every stack move; a
// native does not call the service table. Answer exactly once, through one
// of the answer methods, and return what it returns: 0, or the status of
// the machine's service that failed. Words built on the stack before the
// answer (a nested tuple, a list) go through TupleAnswer or
// ScriptListBuilder, made after the reader and answered through it. A value
// the answer is made from and that must outlive the allocations (the S3d
// whose tables are read, an argument already popped) is held with hold()
// until the answer takes its place; outside natives, blocks are kept alive
// with KeepAlive.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "host/args.h"
#include "host/host.h"
#include "host/host_object.h"
#include "host/log.h"
#include "host/script_lists.h"
#include "host/tuple_args.h"
#include "host/units.h"

// ---- checks of one word

// An integer: neither nil nor a reference.
bool checkInt(Word w, std::int32_t* out);
// The same, the integer -1 refused too.
bool checkIntNotMinusOne(Word w, std::int32_t* out);
// Reads with a default, one for each way an integer is read: nil gives
// `fallback` in all three, and they differ in what a reference gives, which
// is part of what a native's callers may pass:
//   optInt    refuses it (false), as checkInt does;
//   intOr     gives `fallback` too;
//   rawIntOr  reads it as it is, as rawInt does (NativeArgs only).
bool optInt(Word w, std::int32_t fallback, std::int32_t* out);
inline std::int32_t intOr(Word w, std::int32_t fallback) {
    std::int32_t v = 0;
    return optInt(w, fallback, &v) ? v : fallback;
}
// A float: neither nil nor a reference (an integer is read as its bits).
bool checkFloat(Word w, float* out);
// The word as an integer or a float, whatever it holds: nil reads as -1 or
// as a NaN, an integer as a float of its bits.
inline std::int32_t rawInt(Word w) { return tark::IntOf(w); }
inline float rawFloat(Word w) { return tark::FloatOf(w); }
// The bytes of a host string (NUL-terminated); null for anything else.
const char* checkString(Machine* m, Word w);
// The bytes and length of a host string, zeros in it allowed.
bool checkByteString(Machine* m, Word w, const std::uint8_t** bytes, std::uint32_t* length);
// The n fields of a tuple of exactly n fields, a script's structure: the
// block of a session, a handle or another engine object is refused
// (isScriptAddress, host/host_object.h), whatever its shape.
bool checkTuple(Machine* m, Word w, int n, Word* fields);
// The first n fields of a tuple of at least n, refused as above.
bool checkTupleAtLeast(Machine* m, Word w, int n, Word* fields);
// The number of fields of the block a reference names; -1 for a word that
// is no reference.
int fieldCount(Machine* m, Word w);
// A script vector [x y z] (host/units.h), of integers or of floats: the
// first three fields of a tuple of exactly three (checkVector) or of at least
// three (checkVectorAtLeast), refused as checkTuple refuses. Its fields are
// read as they are (a nil field reads as -1, or as a NaN), or, with
// VectorFields::Numbers, a nil field or a reference refuses the vector.
enum class VectorFields { AsTheyAre, Numbers };
bool checkVector(Machine* m, Word w, ScriptVector* out,
                 VectorFields fields = VectorFields::AsTheyAre);
bool checkVector(Machine* m, Word w, ScriptVectorF* out,
                 VectorFields fields = VectorFields::AsTheyAre);
bool checkVectorAtLeast(Machine* m, Word w, ScriptVector* out,
                        VectorFields fields = VectorFields::AsTheyAre);
bool checkVectorAtLeast(Machine* m, Word w, ScriptVectorF* out,
                        VectorFields fields = VectorFields::AsTheyAre);

// ---- the reader

enum class AnswerForm { InSlot, Pushed };

class NativeArgs {
public:
    static constexpr int kMaxArgs = 10;  // the most any native takes

    NativeArgs(Machine* m, int count, AnswerForm form = AnswerForm::InSlot);
    NativeArgs(const NativeArgs&) = delete;
    NativeArgs& operator=(const NativeArgs&) = delete;

    Machine* machine() const { return m_; }
    int count() const { return count_; }

    // The argument as it came (nil past the count).
    Word word(int i) const { return i >= 0 && i < count_ ? words_[i] : NIL_VALUE; }
    bool isNil(int i) const { return tark::IsNil(word(i)); }
    bool isNilOrMinusOne(int i) const { return tark::IsNilOrMinusOne(word(i)); }

    bool checkInt(int i, std::int32_t* out) const { return ::checkInt(word(i), out); }
    bool checkIntNotMinusOne(int i, std::int32_t* out) const {
        return ::checkIntNotMinusOne(word(i), out);
    }
    bool optInt(int i, std::int32_t fallback, std::int32_t* out) const {
        return ::optInt(word(i), fallback, out);
    }
    std::int32_t intOr(int i, std::int32_t fallback) const { return ::intOr(word(i), fallback); }
    std::int32_t rawIntOr(int i, std::int32_t fallback) const {
        return isNil(i) ? fallback : rawInt(i);
    }
    bool checkFloat(int i, float* out) const { return ::checkFloat(word(i), out); }
    std::int32_t rawInt(int i) const { return ::rawInt(word(i)); }
    float rawFloat(int i) const { return ::rawFloat(word(i)); }
    const char* checkString(int i) const { return ::checkString(m_, word(i)); }
    bool checkByteString(int i, const std::uint8_t** bytes, std::uint32_t* length) const {
        return ::checkByteString(m_, word(i), bytes, length);
    }
    bool checkTuple(int i, int n, Word* fields) const {
        return ::checkTuple(m_, word(i), n, fields);
    }
    bool checkTupleAtLeast(int i, int n, Word* fields) const {
        return ::checkTupleAtLeast(m_, word(i), n, fields);
    }
    // A vector argument, ScriptVector or ScriptVectorF: as checkVector.
    template <class Vector>
    bool vector(int i, Vector* out, VectorFields fields = VectorFields::AsTheyAre) const {
        return ::checkVector(m_, word(i), out, fields);
    }
    template <class Vector>
    bool vectorAtLeast(int i, Vector* out, VectorFields fields = VectorFields::AsTheyAre) const {
        return ::checkVectorAtLeast(m_, word(i), out, fields);
    }
    // A script list (host/script_lists.h), walked cell by cell.
    ScriptListWalk list(int i) const { return ScriptListWalk(m_, word(i)); }
    // The object of a kind the argument names, or what tests false.
    template <class Kind>
    auto object(int i, const Kind& kind) const {
        return kind.Of(m_, word(i));
    }

    // Keeps `w` on the stack, where the collector sees it, until the answer:
    // 0, or the failing push's status.
    int hold(Word w);

    // ---- answers: each returns the native's status
    int answer(Word w);
    int answerNil() { return answer(NIL_VALUE); }
    int refuse() { return answerNil(); }
    // The first argument, as it came, is the answer.
    int answerFirst();
    // Through scriptIntWord: kNoScriptInt answers nil.
    int answerInt(std::int32_t v) { return answer(scriptIntWord(v)); }
    int answerFloat(float f) { return answer(tark::FloatValue(f)); }
    // A new string of the text (null reads as empty); the failing service's
    // status when it cannot be had.
    int answerString(const char* text);
    // A flat tuple built on the stack; nil when a service fails.
    int answerTuple(std::initializer_list<Word> fields);
    // A flat tuple of words the collector already reaches (integers,
    // handles a session's tables hold), allocated and filled: nil and -1
    // when it cannot be had.
    int answerTuple(const Word* fields, int n);
    // What the builder made; nil when one of its services failed.
    int answer(TupleAnswer& built);
    // The list, closed; the failing service's status when it cannot be.
    int answer(ScriptListBuilder& list);
    // What the script function answers, called with the words (Pushed
    // only): the call leaves it where the arguments were. The function's
    // own status when it fails.
    int answerCall(Word function, std::initializer_list<Word> arguments);
    // A new object on the channel that is the first argument (InSlot only):
    // `value`, a block nothing has seen since it was allocated, becomes an
    // object of `type` with the system handle `handle`, and the answer.
    // Otherwise nil, and the failing service's status.
    int answerNewObject(int type, Word handle, Word value, int parentType = -1,
                        Word parentHandle = NIL_VALUE);
    // For the natives that make their object without a channel argument
    // (InSlot only): the machine's current channel takes the result slot,
    // where answerNew and answerNewObject make the object, and is returned
    // (nil when the machine has none). The first argument, read when the
    // reader was made, stays word(0).
    Word useCurrentChannel();
    // The same for an engine object of a kind (host/host_object.h): on
    // success the host object owns it, otherwise `object` still does.
    template <class T>
    int answerNew(const HostObjectKind<T>& kind, std::unique_ptr<T>& object, int parentType = -1,
                  Word parentHandle = NIL_VALUE) {
        dropHeld();
        return kind.AnswerNew(m_, object, parentType, parentHandle);
    }
    // Attaches [function, user] as reflex `index` of the object of `type`
    // that is the first argument, which stays the answer (InSlot only): the
    // machine's status, the stack as it was on failure.
    int attachReflex(int type, int index, Word function, Word user) {
        dropHeld();
        return ::attachReflex(m_, type, index, function, user);
    }
    // A second object, on `channel`, made after the answer while it waits in
    // the result slot (host/host_object.h): 0, or the failing service's
    // status.
    int newObjectBeside(Word channel, int type, Word handle, Word value, int parentType,
                        Word parentHandle) {
        return ::newObjectBeside(m_, channel, type, handle, value, parentType, parentHandle);
    }

private:
    // Pops what hold() pushed; the native's answer then takes its place.
    void dropHeld();
    // The word a builder left on top becomes the answer.
    int answerTop();

    Machine* m_;
    int count_;
    AnswerForm form_;
    int held_ = 0;
    Word words_[kMaxArgs] = {};
};

// ---- blocks kept alive

// A block is reachable from nothing until it is stored in one that is, or
// answered: while others are allocated it is held on the stack, where the
// collector sees it. What is held is popped again, last first, when the
// holder goes, above whatever the native keeps below.
class KeepAlive {
public:
    explicit KeepAlive(Machine* m) : m_(m) {}
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;
    ~KeepAlive() { release(); }

    // 0, or the failing push's status (nothing is then held).
    int hold(Word w);
    void release();

private:
    Machine* m_;
    int held_ = 0;
};
