#include "host/args.h"

using tark::HandleOf;
using tark::IsRef;

void takeArgs(Machine* m, Word* args, int count) {
    for (int i = count - 1; i >= 1; i--) args[i] = Host().HostPop(m);
    if (count > 0) args[0] = Host().HostGetStack(m, 0);
}

void takeAllArgs(Machine* m, Word* args, int count) {
    for (int i = count - 1; i >= 0; i--) args[i] = Host().HostPop(m);
}

const char* stringArg(Machine* m, Word value) {
    auto& h = Host();
    if (value == NIL_VALUE || !IsRef(value)) return nullptr;
    const BlockHandle b = HandleOf(value);
    // A host string is a raw block of n / 4 + 2 words whose field 0 is n.
    const int words = h.HostBlockSize(m, b);
    if (words < 2) return nullptr;
    const Word length = h.HostFetchField(m, b, 0);
    if (length > 0x7FFFFFF0u || static_cast<int>(length / 4 + 2) != words) return nullptr;
    return h.HostStringBytes(m, b);
}

bool checkedIntArg(Word w, long long* out) {
    if (IsRef(w) || w == NIL_VALUE) return false;
    *out = tark::IntOf(w);
    return true;
}

int answerWord(Machine* m, Word w) {
    Host().HostSetStack(m, 0, w);
    return 0;
}

int answerNil(Machine* m) { return answerWord(m, NIL_VALUE); }

int answerInt(Machine* m, std::int32_t v) { return answerWord(m, scriptIntWord(v)); }

int pushAnswer(Machine* m, Word w) { return Host().HostPush(m, w); }

int attachReflex(Machine* m, int type, int index, Word function, Word user) {
    auto& h = Host();
    if (h.HostPush(m, function) != 0) return -1;
    if (h.HostPush(m, user) != 0) {
        h.HostPop(m);
        return -1;
    }
    const int attached = h.HostSetReflex(m, type, index);
    if (attached != 0) {
        h.HostPop(m);
        h.HostPop(m);
    }
    return attached;
}
