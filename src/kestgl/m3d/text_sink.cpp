#include "m3d/text_sink.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The writer's numbers use the C locale's decimal point, whatever locale
// the host process chose.
class CLocale {
public:
    CLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (c) previous_ = uselocale(c);
    }
    ~CLocale() {
        if (previous_) uselocale(previous_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

int M3DwriteText(Session*, M3dTextSink* sink, const char* format, ...) {
    CLocale c;
    char buffer[16384];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    int status;
    if (length < 0) {
        status = sink->callback("", sink->user);
    } else if (static_cast<std::size_t>(length) < sizeof buffer) {
        status = sink->callback(buffer, sink->user);
    } else {
        // A long name: the piece is formatted again at its full length.
        std::string whole(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(whole.data(), whole.size(), format, again);
        status = sink->callback(whole.c_str(), sink->user);
    }
    va_end(again);
    return status;
}

namespace {

// Folds the pending pieces into one list, last first, and replaces the
// list by the concatenation of its strings.
int join(TextChunkCollector* c) {
    auto& h = Host();
    if (h.HostPush(c->machine, NIL_VALUE) != 0) return -1;
    c->stackWords++;
    for (int i = 0; i < c->pendingPieces; i++) {
        if (h.HostPush(c->machine, tark::IntValue(2)) != 0) return -1;
        c->stackWords++;
        if (const int s = h.HostMakeTuple(c->machine); s != 0) return s;
        c->stackWords -= 2;
    }
    if (const int s = h.HostConcatStrings(c->machine); s != 0) return s;
    c->pendingPieces = 1;
    return 0;
}

}  // namespace

int CollectTextChunk(const char* piece, void* user) {
    auto* c = static_cast<TextChunkCollector*>(user);
    if (piece) {
        if (const int s = Host().HostPushString(c->machine, piece); s != 0) return s;
        c->stackWords++;
        c->pendingPieces++;
        if (c->pendingPieces < kMaxPendingPieces) return 0;
    }
    return join(c);
}

void DropCollectedText(TextChunkCollector* c) {
    for (; c->stackWords > 0; c->stackWords--) Host().HostPop(c->machine);
    c->pendingPieces = 0;
}
