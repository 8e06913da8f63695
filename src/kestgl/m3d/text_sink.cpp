#include "m3d/text_sink.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "host/log.h"

namespace {

// ---- the lengths of numbers as printf writes them

int hexDigits(unsigned v) { return v ? (32 - __builtin_clz(v) + 3) / 4 : 1; }

// ---- the pieces

// A number of `length` bytes, which `write` writes into [at, end) when the
// sink writes (a std::to_chars_result): -1 when it is not the length that
// was measured.
template <class Write>
int putNumber(M3dTextSink* sink, int length, Write write) {
    char* at = nullptr;
    if (!M3DtakeText(sink, static_cast<std::size_t>(length), &at)) return -1;
    if (!at) return 0;
    const std::to_chars_result r = write(at, at + length);
    return r.ec == std::errc() && r.ptr == at + length ? 0 : -1;
}

// Answers 0, or -1 at the first piece that does not fit or the first
// conversion the writer's formatting does not know.
int formatPiece(M3dTextSink* sink, const char* f, va_list args) {
    for (;;) {
        const char* run = f;
        while (*f && *f != '%') f++;
        if (f != run && M3DputBytes(sink, run, static_cast<std::size_t>(f - run))) return -1;
        if (!*f) return 0;
        int st = 0;
        switch (f[1]) {
            case 'd': st = M3DputInt(sink, va_arg(args, int)); break;
            case 'x': st = M3DputHex(sink, va_arg(args, unsigned)); break;
            case 's': st = M3DputText(sink, va_arg(args, const char*)); break;
            case '%': st = M3DputBytes(sink, "%", 1); break;
            default: return -1;
        }
        if (st) return -1;
        f += 2;
    }
}

}  // namespace

int M3DputHex(M3dTextSink* sink, std::uint32_t v) {
    return putNumber(sink, hexDigits(v),
                     [v](char* at, char* end) { return std::to_chars(at, end, v, 16); });
}

namespace {

int putFormatted(M3dTextSink* sink, const char* text, int length, bool unheld) {
    if (unheld && !sink->out && !sink->numberUnheld) {
        // Logged by the measuring run only (M3DsaveText).
        sink->numberUnheld = true;
        hostLog(kLogError, "number the text cannot hold written as %.*s - M3save\n", length, text);
    }
    return M3DputBytes(sink, text, static_cast<std::size_t>(length));
}

}  // namespace

int M3DputNumber(M3dTextSink* sink, float v, M3dReading reading, M3dLayout layout) {
    char text[kM3dLongestNumber];
    bool unheld = false;
    const int n = M3DformatNumber(text, v, reading, layout, &unheld);
    return putFormatted(sink, text, n, unheld);
}

int M3DputLength(M3dTextSink* sink, float v, float scale, M3dLayout layout) {
    char text[kM3dLongestNumber];
    bool unheld = false;
    const int n = M3DformatLength(text, v, scale, layout, &unheld);
    return putFormatted(sink, text, n, unheld);
}

int M3DwriteText(Session*, M3dTextSink* sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int status = formatPiece(sink, format, args);
    va_end(args);
    return status;
}
