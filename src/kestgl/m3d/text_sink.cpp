#include "m3d/text_sink.h"

#include <locale.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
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

// Blocks grow from a small first one (a material's text) to this size, so
// that what is left unused at the end is small beside a large text.
inline constexpr std::size_t kFirstBlock = std::size_t{4} << 10;
inline constexpr std::size_t kLargestBlock = std::size_t{64} << 10;

int gather(TextChunkCollector* c, const char* piece, std::size_t n) {
    if (n > kMaxSavedText - c->size) return -1;
    while (n > 0) {
        if (c->blocks.empty() || c->blocks.back().used == c->blocks.back().size) {
            const std::size_t size = c->blocks.empty()
                                         ? kFirstBlock
                                         : std::min(2 * c->blocks.back().size, kLargestBlock);
            TextChunkCollector::Block block;
            block.bytes.reset(new (std::nothrow) char[size]);
            if (!block.bytes) return -1;
            block.size = size;
            c->blocks.push_back(std::move(block));
        }
        TextChunkCollector::Block& last = c->blocks.back();
        const std::size_t part = std::min(n, last.size - last.used);
        std::memcpy(last.bytes.get() + last.used, piece, part);
        last.used += part;
        c->size += part;
        piece += part;
        n -= part;
    }
    return 0;
}

// The whole text as one new string.
int handOver(TextChunkCollector* c) {
    const BlockHandle b = newByteString(c->machine, nullptr, static_cast<std::uint32_t>(c->size));
    if (b == -1) return -1;
    Word* words = Host().HostBlockWords(c->machine, b);
    if (!words) return -1;
    char* out = reinterpret_cast<char*>(words + 1);
    for (const TextChunkCollector::Block& block : c->blocks) {
        std::memcpy(out, block.bytes.get(), block.used);
        out += block.used;
    }
    c->text = b;
    return 0;
}

}  // namespace

int CollectTextChunk(const char* piece, void* user) {
    auto* c = static_cast<TextChunkCollector*>(user);
    if (!piece) return handOver(c);
    try {
        return gather(c, piece, std::strlen(piece));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
