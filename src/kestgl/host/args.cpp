#include "host/args.h"

#include "host/native_args.h"

void takeArgs(Machine* m, Word* args, int count) {
    for (int i = count - 1; i >= 1; i--) args[i] = Host().HostPop(m);
    if (count > 0) args[0] = Host().HostGetStack(m, 0);
}

void takeAllArgs(Machine* m, Word* args, int count) {
    for (int i = count - 1; i >= 0; i--) args[i] = Host().HostPop(m);
}

const char* stringArg(Machine* m, Word value) { return checkString(m, value); }

bool checkedIntArg(Word w, long long* out) {
    std::int32_t v = 0;
    if (!checkInt(w, &v)) return false;
    *out = v;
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
