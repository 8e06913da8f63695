/*
 * Turns raw machine words into checked C++ values and puts a native's answer back on the stack.
 * The check functions only report a refusal; answering it is left to the caller. NativeArgs takes
 * the arguments off the stack when constructed and may then push words to hold them there. An
 * answer drops the held words first, then is either pushed or written over the first argument's
 * slot, depending on the form. KeepAlive holds words in the same way under its own count; both pop
 * by count alone, so anything pushed later must be gone before they release.
 */
#include "host/native_args.h"

#include <cassert>

using tark::HandleOf;
using tark::IsRef;

bool checkInt(Word w, std::int32_t* out) {
    if (IsRef(w) || w == NIL_VALUE) return false;
    *out = tark::IntOf(w);
    return true;
}

// Refuses nil and -1 before the plain integer check, for arguments where -1 means no value.
bool checkIntNotMinusOne(Word w, std::int32_t* out) {
    return !tark::IsNilOrMinusOne(w) && checkInt(w, out);
}

// Only nil selects the fallback; a reference is still refused.
bool optInt(Word w, std::int32_t fallback, std::int32_t* out) {
    if (w == NIL_VALUE) {
        *out = fallback;
        return true;
    }
    return checkInt(w, out);
}

bool checkFloat(Word w, float* out) {
    if (w == NIL_VALUE || IsRef(w)) return false;
    *out = tark::FloatOf(w);
    return true;
}

const char* checkString(Machine* m, Word w) {
    auto& h = Host();
    if (!IsRef(w)) return nullptr;
    const BlockHandle b = HandleOf(w);
    // A host string is a raw block of n / 4 + 2 words whose field 0 is n.
    const int words = h.HostBlockSize(m, b);
    if (words < 2) return nullptr;
    const Word length = h.HostFetchField(m, b, 0);
    // The size must agree with the length: length 5 needs 5 / 4 + 2 = 3 words, so a 4-word block
    // holding 5 in field 0 is refused.
    if (length > 0x7FFFFFF0u || static_cast<int>(length / 4 + 2) != words) return nullptr;
    return h.HostStringBytes(m, b);
}

// Both outputs are written only after the checks pass, so a refusal leaves them untouched.
bool checkByteString(Machine* m, Word w, const std::uint8_t** bytes, std::uint32_t* length) {
    const char* text = checkString(m, w);
    if (!text) return false;
    const int n = Host().HostStringLength(m, HandleOf(w));
    if (n < 0) return false;
    *bytes = reinterpret_cast<const std::uint8_t*>(text);
    *length = static_cast<std::uint32_t>(n);
    return true;
}

namespace {

bool tupleFieldsOf(Machine* m, Word w, int n, bool exact, Word* fields) {
    auto& h = Host();
    if (!IsRef(w)) return false;
    const BlockHandle b = HandleOf(w);
    const int size = h.HostBlockSize(m, b);
    // With n = 3, a block of 4 fields fails the exact form and passes the other, which reads just
    // the first 3.
    if (exact ? size != n : size < n) return false;
    for (int i = 0; i < n; i++) fields[i] = h.HostFetchField(m, b, i);
    // A block of an engine object (host/host_object.h) is no script data.
    return n == 0 || !isScriptAddress(fields[0]);
}

}  // namespace

bool checkTuple(Machine* m, Word w, int n, Word* fields) {
    return tupleFieldsOf(m, w, n, true, fields);
}

bool checkTupleAtLeast(Machine* m, Word w, int n, Word* fields) {
    return tupleFieldsOf(m, w, n, false, fields);
}

namespace {

// The unused pointer only selects the overload, so vectorOf can serve integer and float vectors
// with one body.
std::int32_t fieldValue(Word w, std::int32_t*) { return rawInt(w); }
float fieldValue(Word w, float*) { return rawFloat(w); }

template <class Vector>
bool vectorOf(Machine* m, Word w, bool exact, VectorFields rule, Vector* out) {
    Word f[3];
    if (!tupleFieldsOf(m, w, 3, exact, f)) return false;
    // Under any other rule, nil and references pass through to the raw conversions unchecked.
    if (rule == VectorFields::Numbers) {
        for (Word field : f)
            if (field == NIL_VALUE || IsRef(field)) return false;
    }
    out->x = fieldValue(f[0], &out->x);
    out->y = fieldValue(f[1], &out->y);
    out->z = fieldValue(f[2], &out->z);
    return true;
}

}  // namespace

bool checkVector(Machine* m, Word w, ScriptVector* out, VectorFields fields) {
    return vectorOf(m, w, true, fields, out);
}
bool checkVector(Machine* m, Word w, ScriptVectorF* out, VectorFields fields) {
    return vectorOf(m, w, true, fields, out);
}
bool checkVectorAtLeast(Machine* m, Word w, ScriptVector* out, VectorFields fields) {
    return vectorOf(m, w, false, fields, out);
}
bool checkVectorAtLeast(Machine* m, Word w, ScriptVectorF* out, VectorFields fields) {
    return vectorOf(m, w, false, fields, out);
}

int fieldCount(Machine* m, Word w) { return IsRef(w) ? Host().HostBlockSize(m, HandleOf(w)) : -1; }

// With no arguments there is no slot to answer in, so the form becomes Pushed whatever was asked
// for.
NativeArgs::NativeArgs(Machine* m, int count, AnswerForm form)
    : m_(m), count_(count), form_(count > 0 ? form : AnswerForm::Pushed) {
    assert(count >= 0 && count <= kMaxArgs);
    if (count_ < 0 || count_ > kMaxArgs) count_ = 0;
    auto& h = Host();
    const int kept = form_ == AnswerForm::InSlot ? 1 : 0;
    // The last argument is on top, so popping fills the words from the end. In the slot form the
    // loop stops at 1: the first argument stays on the stack as the place of the answer and is
    // only read.
    for (int i = count_ - 1; i >= kept; i--) words_[i] = h.HostPop(m_);
    if (kept) words_[0] = h.HostGetStack(m_, 0);
}

// Counts the word only if the push succeeded, so dropHeld pops exactly what was held.
int NativeArgs::hold(Word w) {
    const int status = Host().HostPush(m_, w);
    if (status == 0) held_++;
    return status;
}

void NativeArgs::dropHeld() {
    for (; held_ > 0; held_--) Host().HostPop(m_);
}

int NativeArgs::answer(Word w) {
    // Held words lie above the result slot; left there, depth 0 would be a held word and the
    // answer would overwrite it.
    dropHeld();
    if (form_ == AnswerForm::Pushed) return Host().HostPush(m_, w);
    Host().HostSetStack(m_, 0, w);
    return 0;
}

// Lifts the finished word off first, because the held words to be dropped lie beneath it.
int NativeArgs::answerTop() {
    // Room for the word is there: it and the held words were just popped.
    return answer(Host().HostPop(m_));
}

int NativeArgs::answerFirst() {
    dropHeld();
    // In the slot form the word is already in its place, so dropping the held words is enough.
    return form_ == AnswerForm::Pushed ? answer(word(0)) : 0;
}

int NativeArgs::answerString(const char* text) {
    const int status = Host().HostPushString(m_, text);
    if (status != 0) {
        answerNil();  // the held words go too
        return status;
    }
    // Otherwise the string lies above held words or above the slot and has to be moved down.
    if (form_ == AnswerForm::Pushed && held_ == 0) return 0;  // it is where the answer goes
    return answerTop();
}

int NativeArgs::answerTuple(std::initializer_list<Word> fields) {
    TupleAnswer t(m_);
    for (Word w : fields) t.Add(w);
    t.Close(static_cast<int>(fields.size()));
    return answer(t);
}

int NativeArgs::answerTuple(const Word* fields, int n) {
    const BlockHandle tuple = newFilledTuple(m_, fields, n);
    if (tuple == -1) {
        answerNil();
        return -1;
    }
    return answer(tark::BlockRef(tuple));
}

int NativeArgs::answer(TupleAnswer& built) {
    if (held_ == 0) {
        return form_ == AnswerForm::Pushed ? built.AnswerPushed() : built.AnswerInSlot();
    }
    // On failure the builder pushed nil above the held words: answered too.
    const int status = built.AnswerPushed();
    // Moves the built tuple, or the nil of a failure, from above the held words to the answer's
    // place.
    const int answered = answerTop();
    // The builder's failure takes precedence over the status of placing the answer.
    return status != 0 ? status : answered;
}

int NativeArgs::answer(ScriptListBuilder& list) {
    const int status = list.Close();
    if (status != 0) return status;
    if (form_ == AnswerForm::Pushed && held_ == 0) return 0;  // it is where the answer goes
    return answerTop();
}

int NativeArgs::answerCall(Word function, std::initializer_list<Word> arguments) {
    assert(form_ == AnswerForm::Pushed);
    dropHeld();
    auto& h = Host();
    // Arguments go on in order and the function last, so it is on top when the call is made.
    for (Word w : arguments) {
        if (const int status = h.HostPush(m_, w)) return status;
    }
    if (const int status = h.HostPush(m_, function)) return status;
    return h.HostCallFunction(m_);
}

int NativeArgs::answerNewObject(int type, Word handle, Word value, int parentType,
                                Word parentHandle) {
    assert(form_ == AnswerForm::InSlot);
    // The creation pushes the value over the channel, so the channel's slot must be at depth 0
    // first.
    dropHeld();
    return ::answerNewObject(m_, type, handle, value, parentType, parentHandle);
}

Word NativeArgs::useCurrentChannel() {
    assert(form_ == AnswerForm::InSlot);
    auto& h = Host();
    const Word channel = h.HostCurrentChannel(m_, 0);
    // Replaces the first argument in the slot, so that a following answerNewObject creates on the
    // current channel. The word read at construction is unchanged.
    h.HostSetStack(m_, 0, channel);
    return channel;
}

int KeepAlive::hold(Word w) {
    const int status = Host().HostPush(m_, w);
    if (status == 0) held_++;
    return status;
}

// Leaves the count at 0, so a repeated release pops nothing.
void KeepAlive::release() {
    for (; held_ > 0; held_--) Host().HostPop(m_);
}
